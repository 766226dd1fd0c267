#include "import/Import.h"

#include "base/EndProgram.h"
#include "core/Connections.h"
#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "db/Recordset.h"
#include "AccountingQueries.h"
#include "AccountingServer.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <QStringList>

#include <gtest/gtest.h>

// The product update reading every section over the connection to the
// accounting database of tests/fixtures/accounting/, with the shop's sample
// queries in Options, into a till that holds rows of its own.
namespace br {
namespace {

using test::AccountingServer;
using test::T;

const QString subProducts = T("SELECT ProductID, SubProductID, Factor, DefaultQty, Description FROM SubProducts "
                              "ORDER BY rowid");
const QString scanCodes = T("SELECT ScanCode, ProductID FROM ScanCode ORDER BY rowid");
const QString priceRules = T("SELECT ProdNo, CustNo, CustPrGr, CustPrG2, ProdPrGr, ProdPrG2, FrDt, ToDt, R1, R2, R3, "
                             "R6, SalePr, CstPr, SaleDcP, SaleDcAm, Fixed, Status FROM PriceMatrix ORDER BY rowid");
const QString products = T("SELECT ID, BarCode, Description, Price, VATCode, UseSN, SalesAccount, StockBalance, "
                           "ExcDisc, Status FROM Products ORDER BY rowid");

class UpdateOdbcTill
{
public:
    UpdateOdbcTill()
    {
        till.setOption(T("ConnectStringOLEDB"), AccountingServer::instance().connectString());
        till.setOption(T("ProductImportQuery"), test::productImportQuery);
        till.setOption(T("ScanCodeImportQuery"), test::scanCodeImportQuery);
        till.setOption(T("PriceImportQuery"), test::priceImportQuery);
        till.setOption(T("GrossPrices"), 0);
        till.setOption(T("RoundOffPrice"), 0);
        gs().SubProducts = T("1");
        till.insert(T("Tax"), {{T("TaxCode"), 3}, {T("Description"), T("Høy")}, {T("Rate"), 25.0}});
        till.insert(T("Tax"), {{T("TaxCode"), 31}, {T("Description"), T("Middels")}, {T("Rate"), 15.0}});
        // A product the accounting system has, changed in the till.
        till.insert(T("Products"), {{T("ID"), T("1001")}, {T("Description"), T("Gammel")}, {T("Price"), 10.0},
                                    {T("ExcDisc"), 1}, {T("Status"), 2}});
        till.insert(T("Products"), {{T("ID"), T("9001")}, {T("Description"), T("Bare i kassen")}});
        // 1001 > 1002 with another factor and quantity and a description of
        // its own; 1002 > 1001 twice; 9001 > 9002 only in the till.
        till.insert(T("SubProducts"), {{T("ProductID"), T("1001")}, {T("SubProductID"), T("1002")},
                                       {T("Factor"), 3.0}, {T("DefaultQty"), 9.0}, {T("Description"), T("Beholdt")}});
        till.insert(T("SubProducts"), {{T("ProductID"), T("1002")}, {T("SubProductID"), T("1001")},
                                       {T("Factor"), 4.0}, {T("DefaultQty"), 8.0}});
        till.insert(T("SubProducts"), {{T("ProductID"), T("1002")}, {T("SubProductID"), T("1001")},
                                       {T("Factor"), 5.0}, {T("DefaultQty"), 7.0}});
        till.insert(T("SubProducts"), {{T("ProductID"), T("9001")}, {T("SubProductID"), T("9002")}});
        // The scan code of 1001 as the accounting system has it; that of
        // 1002 held for another product.
        till.insert(T("ScanCode"), {{T("ScanCode"), T("7038010000027")}, {T("ProductID"), T("1001")}});
        till.insert(T("ScanCode"), {{T("ScanCode"), T("2200001 ")}, {T("ProductID"), T("9001")}});
        // The accounting system's base price of 1001, made in the till and not yet sent.
        till.insert(T("PriceMatrix"),
                    {{T("ProdNo"), T("1001")}, {T("CustNo"), 0}, {T("CustPrGr"), 0}, {T("CustPrG2"), 0},
                     {T("ProdPrGr"), 0}, {T("ProdPrG2"), 0}, {T("FrDt"), 0}, {T("ToDt"), 0}, {T("R1"), 0},
                     {T("R2"), 0}, {T("R3"), 0}, {T("R4"), 0}, {T("R5"), 0}, {T("R6"), 0}, {T("SalePr"), 1.0},
                     {T("Status"), 1}});
        CloseTables();
        OpenTables();
        routines::AmountDue.bind([] { return 0.0; });
    }
    ~UpdateOdbcTill() { routines::AmountDue.unbind(); }
    UpdateOdbcTill(const UpdateOdbcTill &) = delete;
    UpdateOdbcTill &operator=(const UpdateOdbcTill &) = delete;

    void setOption(const char *column, const Value &value) { till.setOption(T(column), value); }
    void insert(const char *table, const test::Fields &fields) { till.insert(T(table), fields); }

    QStringList rows(const QString &sql)
    {
        QStringList out;
        auto rs = gs().db->OpenRecordset(sql, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            QStringList row;
            for (int i = 0; i < rs->fieldCount(); ++i)
                row << (rs->value(i).isNull() ? T("<null>") : rs->value(i).toText());
            out << row.join(T("|"));
        }
        return out;
    }

    void runSilent()
    {
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        script.expectForm(T("frmProgress"));
        EXPECT_TRUE(UpdateProductsVBus(true));
        script.verify();
    }

private:
    test::TillDatabase till;
};

// Every section rewrites the rows the till holds and adds the others; the
// till's own rows stay; a second run finds every row again and changes
// nothing.
TEST(ProductUpdateOverOdbc, EverySectionRewritesOrAddsAndASecondRunChangesNothing)
{
    UpdateOdbcTill till;
    till.runSilent();
    EXPECT_EQ(till.rows(products).join(T("\n")).toStdString(),
              T("1001|7038010000010|Kaffe, hele bønner 500 g|99|3|0|3000|12|1|2\n"
                "9001|<null>|Bare i kassen|<null>|<null>|<null>|<null>|<null>|<null>|<null>\n"
                "1003 | |Ål i gelé|0|3|0|0|0|<null>|<null>\n"
                "1002|70380  2    9|Blåbærsyltetøy  Mor s   450 g    2 |50,6|31|1|3010|7,5|<null>|<null>")
                  .toStdString());
    EXPECT_EQ(till.rows(subProducts).join(T("\n")).toStdString(),
              T("1001|1002|1|2|Beholdt\n"
                "1002|1001|1|0,5|<null>\n" // the first of two
                "1002|1001|5|7|<null>\n"
                "9001|9002|<null>|<null>|<null>\n"
                "1001|1003 |1|<null>|<null>")
                  .toStdString());
    // 2200001 is held for 9001 and added for 1002 beside it.
    EXPECT_EQ(till.rows(scanCodes), (QStringList{T("7038010000027|1001"), T("2200001 |9001"), T("2200001 |1002")}));
    EXPECT_EQ(till.rows(priceRules).join(T("\n")).toStdString(),
              T("1001|0|0|0|0|0|0|0|0|0|0|0|79,2|40|0|0|0|1\n" // rewritten, Status kept
                "1002|0|0|0|0|0|0|0|0|0|0|0|40|20|0|0|0|<null>\n"
                "1002|0|0|0|0|0|20270101|0|0|0|0|0|44|21|0|0|0|<null>\n"
                "1001|10001|0|0|0|0|0|0|0|0|0|0|0|0|10|0|0|<null>\n"
                " |0|3|0|10|0|20260101|20261231|0|0|0|0|0|0|5|0|0|<null>\n"
                "1001|0|0|0|0|0|0|0|0|4|7|0|75|40|0|0|1|<null>\n"
                "1002|<null>|2|1|20|21|0|0|1|0|0|9|0|0|0|2,5|0|<null>")
                  .toStdString());
    EXPECT_EQ(gs().rsPriceMatrix->RecordCount(), 7);

    const QStringList all[] = {till.rows(products), till.rows(subProducts), till.rows(scanCodes),
                               till.rows(priceRules)};
    till.runSilent();
    EXPECT_EQ(till.rows(products), all[0]);
    EXPECT_EQ(till.rows(subProducts), all[1]);
    EXPECT_EQ(till.rows(scanCodes), all[2]);
    EXPECT_EQ(till.rows(priceRules), all[3]);
}

// Where the full import asks about a value (a Null description, a Null
// price group), the update leaves the column unwritten without a word.
TEST(ProductUpdateOverOdbc, AValueTheFullImportAsksAboutIsLeftOutSilently)
{
    UpdateOdbcTill till;
    till.setOption("ProductImportQuery", test::productImportQueryWithNullDescription);
    till.setOption("PriceImportQuery", test::priceImportQueryWithNullGroup);
    till.insert("Products", {{T("ID"), T("1004")}, {T("Description"), T("Beskrevet i kassen")}});
    till.runSilent();
    EXPECT_EQ(till.rows(T("SELECT Description, BarCode FROM Products WHERE ID = '1004'")),
              QStringList{T("Beskrevet i kassen|7038010000041")});
    const QString rule8 = T("SELECT CustPrGr, SaleDcP FROM PriceMatrix WHERE SaleDcP = 3");
    EXPECT_EQ(till.rows(rule8), QStringList{T("<null>|3")});
    till.runSilent();
    EXPECT_EQ(till.rows(rule8), QStringList{T("<null>|3")});
}

// A blank scan-code query skips the scan codes and a price query of five
// characters the price rules; the run still ends as it does, the window
// unloaded and the indexes rebuilt after Yes.
TEST(ProductUpdateOverOdbc, SectionsAreSkippedByTheirQueries)
{
    struct Case { Value scanQuery; QString priceQuery; bool scanCodes; bool prices; };
    const Case cases[] = {
        {Value::null(), test::priceImportQuery, false, true},
        {T("   "), test::priceImportQuery, false, true},
        {test::scanCodeImportQuery, T("   SELEC"), true, false},
        {test::scanCodeImportQuery, T("SELE "), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scanQuery.toText().toStdString() + " / " + c.priceQuery.toStdString());
        UpdateOdbcTill till;
        const QStringList scanBefore = till.rows(scanCodes);
        const QStringList pricesBefore = till.rows(priceRules);
        till.setOption("ScanCodeImportQuery", c.scanQuery);
        till.setOption("PriceImportQuery", c.priceQuery);
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        script.expectMessage(T("Skal oppdatering av produkter og priser startes?"), MsgResult::Yes);
        script.expectForm(T("frmProgress"));
        gs().IsAdministrator = true;
        EXPECT_TRUE(UpdateProductsVBus(false));
        script.verify();
        EXPECT_TRUE(Form::loadedForms(T("frmProgress")).empty());
        EXPECT_FALSE(gs().IsAdministrator);
        EXPECT_EQ(gs().rsProducts->Index(), T("PrimaryKey"));
        EXPECT_EQ(till.rows(scanCodes) != scanBefore, c.scanCodes);
        EXPECT_EQ(till.rows(priceRules) != pricesBefore, c.prices);
    }
}

} // namespace
} // namespace br
