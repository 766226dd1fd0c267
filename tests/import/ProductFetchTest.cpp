#include "import/Import.h"
#include "TillTexts.h"

#include "base/EndProgram.h"
#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "import/ImportSource.h"
#include "import/ProductFetch.h"
#include "AccountingQueries.h"
#include "AccountingServer.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// The single product fetch over the connection to the accounting database of
// tests/fixtures/accounting/.
namespace br {
namespace {

using br::test::EndImportQuestion;

using test::AccountingServer;
using test::T;
using FetchRows = std::vector<std::string>;

const QString productNotFound = T("Finner ikke produkt med det nummeret.");

// The Products columns the fetch writes, and some it leaves to a new row's
// defaults.
const QString rowQuery = T(
    "SELECT ID, BarCode, Description, Price, ProdPrGr, ProdPrG2, CostPrice, DefaultQty, VATCode, DefaultDiscount, "
    "UseSN, SalesAccount, DebitCostAccount, CreditCostAccount, StockBalance, ExcDisc, Factor, Status, Bool1, "
    "String1, LinkedProductID FROM Products ORDER BY ID, Price");

// The till's rows as they are before a fetch: 1002 with values in the
// columns the fetch does not fill, and a product the accounting system
// does not have.
const FetchRows oldRows = {
    "1002|gammel|Gammel beskrivelse|10|1|1|5|2|3|1|0|1|1|1|100|1|3|1|True|x|1001",
    "9001| |Gammel vare|20|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|"
    "<null>|<null>|<null>|<null>|<null>",
};

// A till whose prices come without VAT from the accounting system, rounded
// to the øre, with the rates of tax codes 3 and 31.
class ProductFetch : public ::testing::Test
{
protected:
    ProductFetch()
    {
        till.setOption(T("ConnectStringOLEDB"), AccountingServer::instance().connectString());
        till.setOption(T("GrossPrices"), 0);
        till.setOption(T("RoundOffPrice"), 0);
        till.insert(T("Tax"), {{T("TaxCode"), 3}, {T("Description"), T("Høy")}, {T("Rate"), 25.0}});
        till.insert(T("Tax"), {{T("TaxCode"), 31}, {T("Description"), T("Middels")}, {T("Rate"), 15.0}});
        putOldRows();
        EXPECT_EQ(rows(), oldRows);
        previousEnd = setEndProgramHandler(throwProgramEnded);
    }
    ~ProductFetch() override { setEndProgramHandler(previousEnd); }

    void putOldRows()
    {
        till.db().Execute(T("DELETE FROM Products"));
        till.insert(T("Products"),
                    {{T("ID"), T("1002")}, {T("BarCode"), T("gammel")}, {T("Description"), T("Gammel beskrivelse")},
                     {T("Price"), 10.0}, {T("ProdPrGr"), 1}, {T("ProdPrG2"), 1}, {T("CostPrice"), 5.0},
                     {T("DefaultQty"), 2.0}, {T("VATCode"), 3}, {T("DefaultDiscount"), 1.0}, {T("UseSN"), 0},
                     {T("SalesAccount"), 1}, {T("DebitCostAccount"), 1}, {T("CreditCostAccount"), 1},
                     {T("StockBalance"), 100.0}, {T("ExcDisc"), 1}, {T("Factor"), 3.0}, {T("Status"), 1},
                     {T("Bool1"), -1}, {T("String1"), T("x")}, {T("LinkedProductID"), T("1001")}});
        till.insert(T("Products"), {{T("ID"), T("9001")}, {T("BarCode"), T(" ")}, {T("Description"), T("Gammel vare")},
                                    {T("Price"), 20.0}});
    }

    FetchRows rows()
    {
        FetchRows out;
        auto rs = till.db().OpenRecordset(rowQuery, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            QStringList row;
            for (int i = 0; i < rs->fieldCount(); ++i)
                row << (rs->value(i).isNull() ? T("<null>") : rs->value(i).toText());
            out.push_back(row.join(u'|').toStdString());
        }
        return out;
    }

    // Runs the fetch with the shared product cursor on another index, so
    // that the reopen shows as PrimaryKey again.
    void fetch(const QString &number)
    {
        gs().rsProducts->setIndex(T("DescriptionIndex"));
        GetSpecificProductVBus(number);
        script.verify();
        EXPECT_EQ(gs().rsProducts->Index(), T("PrimaryKey")) << "the cursors were not reopened";
    }

    ScriptedPrompt::Expectation &expectError(int number)
    {
        return script.expectMessage(QString::number(number) + T(" "), MsgResult::No)
            .withTitle(T("Feilmelding"))
            .withDefaultButton(MsgResult::No);
    }

    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    EndProgramHandler previousEnd = nullptr;
};

TEST(ProductFetchQuery, IsTheFixedQueryWithTheNumberAsItsParameter)
{
    QString expected = test::productFetchQuery(T("?"));
    expected.replace(T("'?'"), T("?"));
    EXPECT_EQ(productFetchQuery(), expected);
}

// Each row replaces the till's row of its number whole or is added; the
// other rows stay.
TEST_F(ProductFetch, BringsTheProductInByTheProductMap)
{
    struct Case
    {
        const char *name;
        const char *number;
        FetchRows after; // the till's rows afterwards
        QString shownID;
        bool nullDescription;
        bool heldTwice = false; // a second row of the number, which the index lets in
    };
    const FetchRows replaced1002 = {
        "1002|70380  2    9|Blåbærsyltetøy  Mor s   450 g    2 |50,6|20|21|21|1|31|0|1|3010|4310|1461|7,5|<null>|"
        "<null>|<null>|<null>|<null>|<null>",
        oldRows[1]};
    const Case cases[] = {
        // Several price rules: the highest price and cost. Serial numbers,
        // normal stock 2, the characters the till blanks. Typed with blanks.
        {"held by the till", " 1002 ", replaced1002, T("1002"), false},
        {"held twice by the till", "1002", replaced1002, T("1002"), false, true},
        {"new", "1001",
         {"1001|7038010000010|Kaffe, hele bønner 500 g|99|10|0|40|1|3|0|0|3000|4300|1460|12|<null>|<null>|<null>|<null>|"
          "<null>|<null>",
          oldRows[0], oldRows[1]},
         T("1001"), false},
        // Group 0: tax code 3 and no accounts. No price rule: price 0, cost
        // Null. Other processing flags than bit 15; no balance in its normal
        // stock. Its Null description is put to the operator; after No the
        // product comes without one.
        {"group 0 without price rules or stock", "3601",
         {oldRows[0],
          "3601|7038010036013|<null>|0|30|31|<null>|1|3|0|0|0|0|0|0|<null>|<null>|<null>|<null>|<null>|<null>", oldRows[1]},
         T("3601"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        putOldRows();
        if (c.heldTwice)
            till.insert(T("Products"), {{T("ID"), T("1002")}, {T("Description"), T("Dobbel")}});
        if (c.nullDescription)
            expectError(94);
        script.expectMessage(T("Produkt '") + c.shownID + T("' er hentet inn i BrastelPOS."), MsgResult::OK)
            .withTitle(T("Kasse 1"))
            .withIcon(MsgIcon::Information)
            .withButtons(MsgButtons::OK);
        fetch(T(c.number));
        EXPECT_EQ(rows(), c.after);
    }
}

// A number the accounting system does not have, a product whose group has
// no tax information, and numbers that would break or widen a query spliced
// from them: the message, and the till and the accounting system as they
// were.
TEST_F(ProductFetch, ANumberNotFoundChangesNothing)
{
    const auto products = [] {
        auto rs = openSourceQuery(AccountingServer::instance().connectString(), T("SELECT count(*) AS n FROM Prod"), 30);
        return rs->value(T("n")).toInteger();
    };
    const qint64 before = products();
    for (const char *number : {"9999", "1005", "1002'", "1' OR '1'='1", "1002'; DELETE FROM Prod; --"}) {
        SCOPED_TRACE(number);
        script.expectMessage(productNotFound, MsgResult::OK)
            .withTitle(T("BrastelPOS"))
            .withIcon(MsgIcon::None)
            .withButtons(MsgButtons::OK);
        fetch(T(number));
        EXPECT_EQ(rows(), oldRows);
    }
    EXPECT_EQ(products(), before);
}

// A connection that cannot be made is put to the operator; after No nothing
// is deleted and nothing more is said.
TEST_F(ProductFetch, AFailedConnectionKeepsTheRow)
{
    till.setOption(T("ConnectStringOLEDB"), AccountingServer::instance().connectString(0, T("Feil")));
    expectError(SourceErr::ConnectionFailed);
    fetch(T("1002"));
    EXPECT_EQ(rows(), oldRows);
}

// The till refuses the new row: the old one stays whole, the failure is put
// to the operator, and no success is reported.
TEST_F(ProductFetch, ARefusedSaveKeepsTheOldRow)
{
    till.db().Execute(T("CREATE TRIGGER refuseProducts BEFORE INSERT ON Products BEGIN "
                        "SELECT RAISE(ABORT, 'nektet'); END"));
    script.expectMessage(EndImportQuestion, MsgResult::No).withTitle(T("Feilmelding"));
    fetch(T("1002"));
    EXPECT_EQ(rows(), oldRows);
    EXPECT_EQ(till.db().transactionLevel(), 0);
}

// The fetch does not look for an open sale; afterwards rsSales stands on the
// sale's row again.
TEST_F(ProductFetch, RunsWithASaleOpenAndKeepsItsRow)
{
    for (qint64 id : {7, 8, 9})
        till.db().Execute(T("INSERT INTO Sales (ID, RevID) VALUES (?, ?)"), {Value(id), Value(id)}, dbFailOnError);
    routines::AmountDue.bind([] { return 12.5; });
    routines::OpenSaleID.bind([] { return std::optional<qint32>(8); });
    script.expectMessage(T("Produkt '1002' er hentet inn i BrastelPOS."), MsgResult::OK);
    fetch(T("1002"));
    EXPECT_EQ(gs().rsSales->value(T("ID")).toInteger(), 8);
    EXPECT_EQ(rows().at(0).substr(0, 18), "1002|70380  2    9");
    routines::AmountDue.unbind();
    routines::OpenSaleID.unbind();
}

} // namespace
} // namespace br
