/*
 * Checks the sale routines that work on stored records: stock balances, the seller lookup, receipt
 * numbers and the discount field. Each test fills a till database through the fixture's helpers,
 * calls the routine directly, then reads the result back from the table or from the main form.
 * Form and sale state is shared between tests, so the fixture resets it before and after each one.
 * Where a message box is expected, it must be scripted before the call and verified after it.
 */
#include "sales/Codes.h"
#include "db/DbConnection.h"
#include "sale/FrmMain.h"
#include "sale/SaleRecords.h"
#include "ScriptedPrompt.h"
#include "TillDatabase.h"
#include "salemodel/SaleModel.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace br {
namespace {

using enum TransTypeCode;

class SaleRecordsTest : public ::testing::Test
{
protected:
    // The body runs once the members are built, and the destructor's body before they are
    // destroyed, so both resets happen while the till database and the prompt script exist.
    SaleRecordsTest() : prompts(script) { resetFrmMain(); }
    ~SaleRecordsTest() override { resetFrmMain(); }

    void product(const QString &id, double balance, qint64 stockStatus)
    {
        till.insert("Products", {{"ID", id}, {"StockBalance", balance}, {"StockStatus", stockStatus}});
    }
    void line(qint64 salesID, qint64 lineNo, const QString &productID, double qty, TransTypeCode transType)
    {
        till.insert("SalesLines", {{"SalesID", salesID}, {"LineNo", lineNo}, {"ProductID", productID}, {"Qty", qty},
                                   {"TransType", code(transType)}});
    }
    double balance(const QString &id)
    {
        return till.scalar("SELECT StockBalance FROM Products WHERE ID = ?", {Value(id)}).toDouble();
    }

    test::TillDatabase till;
    // Must stay declared above prompts, which is constructed from it: members are built in this
    // order and destroyed in reverse.
    ScriptedPrompt script;
    ScopedPrompt prompts;
};

TEST_F(SaleRecordsTest, StockFallsBySoldAndRisesByReturnedProductLines)
{
    product("A", 10, 0);
    product("B", 10, 1);       // stock not kept in the till
    product("O'Neil", 5, 0);   // a quote in the number is no problem
    line(7, 1, "A", 2, Product);
    line(7, 2, "A ", 1.5, Product);     // trimmed before the update
    line(7, 3, "A", -1, ReturnToStock); // returned and put back
    line(7, 4, "B", 3, Product);
    line(7, 5, "A", 100, Text);         // a text line named like the product
    line(7, 6, "A", -1, Cash);
    line(7, 7, "O'Neil", 1, Product);
    line(8, 1, "A", 4, Product);        // another sale
    CalcStockBalance(7);
    // 10 - 2 - 1.5 + 1 = 7.5: the return has a negative quantity, so subtracting it adds to the
    // stock. The text, cash and other sale's lines count for nothing.
    EXPECT_DOUBLE_EQ(balance("A"), 7.5);
    EXPECT_DOUBLE_EQ(balance("B"), 10);
    EXPECT_DOUBLE_EQ(balance("O'Neil"), 4);
}

TEST_F(SaleRecordsTest, AFailingUpdateLeavesEveryBalanceAsItWas)
{
    product("A", 10, 0);
    product("X", 10, 0);
    line(7, 1, "A", 2, Product);
    line(7, 2, "X", 1, Product);
    // The trigger aborts the update of X alone, so A's balance can only stay at 10 if both updates
    // stand or fall together.
    ASSERT_EQ(sqlite3_exec(till.db().connection()->handle(),
                           "CREATE TRIGGER FailX BEFORE UPDATE ON Products WHEN OLD.ID = 'X' "
                           "BEGIN SELECT RAISE(ABORT, 'sperret'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_THROW(CalcStockBalance(7), DbError);
    EXPECT_DOUBLE_EQ(balance("A"), 10);
    // Level 0 shows that the failure left no transaction open.
    EXPECT_EQ(till.db().transactionLevel(), 0);
}

TEST_F(SaleRecordsTest, QuotesAndGoodsReceivedLeaveTheStockAlone)
{
    product("A", 10, 0);
    line(7, 1, "A", 2, Product);
    openSale().setKind(SaleKind::Quote, true);
    CalcStockBalance(7);
    // Cleared before the next kind is set, so each kind is tried by itself. A single check at the
    // end is enough, as either call would have taken 2 from the balance.
    openSale().setKind(SaleKind::Quote, false);
    openSale().setKind(SaleKind::GoodsReceived, true);
    CalcStockBalance(7);
    EXPECT_DOUBLE_EQ(balance("A"), 10);
}

TEST_F(SaleRecordsTest, FindSelBuyShowsTheNameOrEmptiesBothFields)
{
    till.insert("SelBuy", {{"ID", 7}, {"Name", "  Kari"}});
    till.insert("SelBuy", {{"ID", 8}, {"Name", Value::null()}});
    FrmMain &w = frmMain();
    FindSelBuy(7);
    EXPECT_EQ(w.tbSelBuyNm.text(), "  Kari");
    FindSelBuy(8);
    EXPECT_EQ(w.tbSelBuyNm.text(), "") << "no name is an empty box";

    // Filled in first so that the emptying of the number box can be seen.
    w.tbSelBuy.setText("0");
    script.expectMessage("Finner ikke selgernummeret i databasen.", MsgResult::OK)
        .withIcon(MsgIcon::Exclamation)
        .withButtons(MsgButtons::OK)
        .withTitle("Kasse 1");
    FindSelBuy(0);
    script.verify();
    EXPECT_EQ(w.tbSelBuy.text(), "");
    EXPECT_EQ(w.tbSelBuyNm.text(), "");
}

TEST_F(SaleRecordsTest, ReceiptNumbersFromTheSalesTable)
{
    EXPECT_EQ(LastSalesID(), 1);
    // With no sales, the last number is given as 1, but asking for the next one throws.
    EXPECT_THROW(NextSalesID(), DbError);
    for (qint64 id : {1005, 1003, 1009})
        till.insert("Sales", {{"ID", id}});
    gs().rsSales->setIndex("PrimaryKey");
    EXPECT_EQ(LastSalesID(), 1009);
    EXPECT_EQ(NextSalesID(), 1010);
    // The shared recordset is left standing on the highest receipt, not on a new one.
    EXPECT_EQ(gs().rsSales->value("ID").toInteger(), 1009);
}

// One text typed in the field, whether it is refused with a message, and what the field shows
// afterwards.
struct DiscountFieldCase
{
    const char *typed;
    bool warned;
    const char *shown;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace;
// failures then name the typed text instead of dumping bytes.
void PrintTo(const DiscountFieldCase &c, std::ostream *os)
{
    *os << '"' << c.typed << '"';
}

class TotalDiscountField : public SaleRecordsTest, public ::testing::WithParamInterface<DiscountFieldCase> {};

TEST_P(TotalDiscountField, IsANumberShownWithTwoDecimals)
{
    const DiscountFieldCase &c = GetParam();
    frmMain().tbTotDcP.setText(QString::fromUtf8(c.typed));
    if (c.warned)
        script.expectMessage("Rabatten må være et tall.", MsgResult::OK)
            .withIcon(MsgIcon::Exclamation)
            .withTitle("Kasse 1");
    bool cancel = false;
    tbTotDcP_Validate(cancel);
    script.verify();
    // A refused text cancels the validation and is still replaced: "abc" becomes "0,00". Empty or
    // blank text passes and stays as typed.
    EXPECT_EQ(cancel, c.warned);
    EXPECT_EQ(frmMain().tbTotDcP.text(), QString::fromUtf8(c.shown));
}

INSTANTIATE_TEST_SUITE_P(Texts, TotalDiscountField,
                         ::testing::Values(DiscountFieldCase{"abc", true, "0,00"},
                                           DiscountFieldCase{"12,5", false, "12,50"},
                                           DiscountFieldCase{"7", false, "7,00"},
                                           DiscountFieldCase{"", false, ""},
                                           DiscountFieldCase{"  ", false, "  "}));

} // namespace
} // namespace br
