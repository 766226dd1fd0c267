#include "import/ImportSource.h"

#include "AccountingQueries.h"
#include "AccountingServer.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

// The accounting database's product register serves the import's fixed
// queries and the shops' sample queries as the accounting system's server
// would: the T-SQL they use runs, and the rows the import's edge cases need
// come back as the import will read them.
namespace br {
namespace {

using test::AccountingServer;
using test::T;
using Rows = std::vector<std::vector<QString>>;

// Every row of the query's result as texts of the named columns (numbers
// with a decimal comma), Null as "<null>".
Rows fixtureRowsOf(const QString &query, const std::vector<QString> &columns)
{
    auto source = openSourceQuery(AccountingServer::instance().connectString(), query, 30);
    Rows rows;
    for (; !source->Eof(); source->MoveNext()) {
        std::vector<QString> row;
        for (const QString &c : columns) {
            const Value v = source->value(c);
            row.push_back(v.isNull() ? T("<null>") : v.toText());
        }
        rows.push_back(row);
    }
    return rows;
}

Rows sorted(Rows rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST(AccountingFixture, FixedQueriesGiveTheEdgeCases)
{
    // A Null quantity stays Null; a padded number comes as it is stored.
    EXPECT_EQ(sorted(fixtureRowsOf(test::subProductQuery, {T("ProdNo"), T("SubProd"), T("NoPerStr")})),
              (Rows{{T("1001"), T("  1003 "), T("<null>")}, {T("1001"), T("1002"), T("2")}, {T("1002"), T("1001"), T("0,5")}}));

    // A Null rate gives 0; the description is cut at 50 characters, not
    // bytes; a code whose rate is missing is left out.
    const Rows tax = sorted(fixtureRowsOf(test::taxQuery, {T("TaxCode"), T("Description"), T("Rate"), T("LinkedTaxCode")}));
    const Rows expected = {
        {T("14"), T("Inngående mva, høy sats, på tjenester kjøpt fra ut"), T("25"), T("0")},
        {T("3"), T("Utgående mva, høy sats"), T("25"), T("0")},
        {T("31"), T("Utgående mva, middels sats (næringsmidler)"), T("15"), T("0")},
        {T("5"), T("Fritatt for mva"), T("0"), T("0")},
        {T("7"), T("Uten sats"), T("0"), T("0")},
    };
    EXPECT_EQ(tax, expected);
    EXPECT_EQ(tax[0][1].size(), 50);
}

TEST(AccountingFixture, SampleQueriesDeliverTheImportsColumns)
{
    const std::vector<QString> productColumns = {
        T("ID"), T("BarCode"), T("Description"), T("VATCode"), T("Price"), T("ProdPrGr"), T("ProdPrG2"),
        T("CostPrice"), T("Factor"), T("DefaultQty"), T("DefaultDiscount"), T("UseSN"), T("SalesAccount"),
        T("DebitCostAccount"), T("CreditCostAccount"), T("StockBalance"), T("ExcDisc")};
    const Rows products = {
        {T("  1003 "), T(""), T("Ål i gelé"), T("3"), T("<null>"), T("0"), T("0"), T("<null>"), T("1"), T("1"),
         T("0"), T("0"), T("0"), T("0"), T("0"), T("0"), T("0")},
        {T("1001"), T("7038010000010"), T("Kaffe, hele bønner 500 g"), T("3"), T("79,2"), T("10"), T("0"), T("40"),
         T("1"), T("1"), T("0"), T("0"), T("3000"), T("4300"), T("1460"), T("12"), T("0")},
        {T("1002"), T("70380\"(2)@;'9"), T("Blåbærsyltetøy \"Mor's\" (450 g) @ 2;"), T("31"), T("44"), T("20"),
         T("21"), T("21"), T("1"), T("1"), T("0"), T("1"), T("3010"), T("4310"), T("1461"), T("7,5"), T("0")},
    };
    EXPECT_EQ(fixtureRowsOf(test::productImportQuery, productColumns), products);
    const Rows withNull = fixtureRowsOf(test::productImportQueryWithNullDescription, {T("ID"), T("Description")});
    ASSERT_EQ(withNull.size(), 5u);
    EXPECT_EQ(withNull[3], (std::vector<QString>{T("1004"), T("<null>")}));
    EXPECT_EQ(withNull[4], (std::vector<QString>{T("3601"), T("<null>")}));

    EXPECT_EQ(fixtureRowsOf(test::scanCodeImportQuery, {T("SCd"), T("ProdNo")}),
              (Rows{{T("  2200001 "), T("1002")}, {T("7038010000027"), T("1001")}}));

    // Rule 5 has no product, 6 selects on R2 and R3, 7 has no customer
    // number; 8, with a Null customer price group, only in the second query.
    const std::vector<QString> priceColumns = {T("ProdNo"), T("CustNo"), T("CustPrGr"), T("FrDt"), T("R2"),
                                               T("R3"), T("SalePr"), T("SaleDcP"), T("Fixed")};
    const Rows prices = fixtureRowsOf(test::priceImportQuery, priceColumns);
    ASSERT_EQ(prices.size(), 7u);
    EXPECT_EQ(prices[4], (std::vector<QString>{T(""), T("0"), T("3"), T("20260101"), T("0"), T("0"), T("0"), T("5"), T("0")}));
    EXPECT_EQ(prices[5], (std::vector<QString>{T("1001"), T("0"), T("0"), T("0"), T("4"), T("7"), T("75"), T("0"), T("1")}));
    EXPECT_EQ(prices[6][1], T("<null>"));
    const Rows all = fixtureRowsOf(test::priceImportQueryWithNullGroup, priceColumns);
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[7][2], T("<null>"));
}

TEST(AccountingFixture, SingleProductFetchFindsAProductOfAGroupWithTaxInformation)
{
    const std::vector<QString> columns = {T("ID"), T("Price"), T("CostPrice"), T("VATCode"), T("UseSN"),
                                          T("SalesAccount"), T("StockBalance")};
    EXPECT_EQ(fixtureRowsOf(test::productFetchQuery(T(" 1002 ")), columns),
              (Rows{{T("1002"), T("44"), T("21"), T("31"), T("1"), T("3010"), T("7,5")}}));
    EXPECT_TRUE(fixtureRowsOf(test::productFetchQuery(T("1005")), columns).empty());
    EXPECT_TRUE(fixtureRowsOf(test::productFetchQuery(T("9999")), columns).empty());
}

} // namespace
} // namespace br
