/*
 * Pays an open sale in cash with the real close running, and checks that the tender's row and the
 * close are either both stored or both absent. The fixture leaves sale 1000 open with one article
 * at 95, payCash() scripts the operator's answers and starts the tender, and state() and
 * expectClosedOnce() describe the two permitted outcomes. One test makes the stock update fail
 * through a trigger; the others let a second connection hold the database. A failed attempt is
 * followed by a normal payment, to show that the sale can still be paid.
 */
#include "sales/Codes.h"
#include "db/DbConnection.h"
#include "salemodel/OpenSale.h"
#include "sale/SaleClose.h"
#include "SaleScreenFixture.h"
#include "tender/Tenders.h"
#include "salemodel/SaleModel.h"

#include <sqlite3.h>

namespace br {
namespace {

// A cash tender that pays the sale, with the close run for real: the tender's
// row and the close are one step of the sale.
class SaleStepTest : public test::SaleScreenTest
{
protected:
    SaleStepTest()
    {
        product("P95", "Vare", 95.0);
        recorder.replace(routines::CloseSale, &br::CloseSale);
        // A known balance of 10 makes the stock change visible: one sold article must leave 9, and
        // a failed close must leave 10.
        till.db().Execute("UPDATE Products SET StockBalance = 10, StockStatus = 0");
        till.setOption("StockNo", 1);
        scan("P95");
    }

    // `then` scripts what the operator is asked after the amount.
    void payCash(const char *amount, const std::function<void()> &then = {})
    {
        // The script has to be complete before EditCash() runs, since the questions come up inside
        // that call, the amount first.
        script.expectInput("Kontanter (NOK):", QString::fromLatin1(amount));
        if (then)
            then();
        EditCash();
    }

    QStringList grid()
    {
        QStringList rows;
        for (int r = 0; r < w().GridReceipt.rows(); ++r)
            rows << w().GridReceipt.rowTexts(r).join('|');
        return rows;
    }

    // What the screen and the database show of the open sale.
    QStringList state()
    {
        // Stored rows, grid, totals, line counter, sales type and stock are compared as one list,
        // so a failed tender that is undone in the database but not on the screen, or the reverse,
        // is noticed.
        return storedLines() + grid()
               + QStringList{w().tbTotalAmount.text(), QString::number(openSale().paidTotal()),
                             QString::number(openSale().amountDue()), QString::number(gs().CurrentLineNo),
                             till.scalar("SELECT SalesType FROM Sales WHERE ID = 1000").toText(),
                             till.scalar("SELECT StockBalance FROM Products WHERE ID = 'P95'").toText()};
    }

    void expectClosedOnce()
    {
        EXPECT_EQ(till.scalar("SELECT SalesType FROM Sales WHERE ID = 1000").toInteger(), code(SalesTypeCode::Completed));
        // The first row, the article, is skipped. Cash of 100 against 95 gives 5 back, and 19 is
        // the tax within 95, that is 76 plus 25 percent. A row left over from a failed attempt
        // would make the list longer.
        EXPECT_EQ(storedLines().mid(1), (QStringList{"Kontant|Kontant|-1|-100|10", "TOTAL|TOTAL|1|95|0",
                                                     "Herav MVA|Herav MVA|1|19|0", "Tilbake|Tilbake|-1|5|11"}));
        EXPECT_EQ(recorder.calls.filter("PrintReceipt").size(), 1);
        EXPECT_DOUBLE_EQ(till.scalar("SELECT StockBalance FROM Products WHERE ID = 'P95'").toDouble(), 9);
    }
};

TEST_F(SaleStepTest, TheTenderAndTheCloseItPaysStandOrFallTogether)
{
    sqlite3 *db = till.db().connection()->handle();
    // RAISE(ABORT) undoes only the statement that hit the trigger and leaves the transaction open,
    // so taking back the tender's row is up to the code under test.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER FailStock BEFORE UPDATE ON Products "
                           "BEGIN SELECT RAISE(ABORT, 'lageret er sperret'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const QStringList before = state();
    recorder.take();
    payCash("100", [&] { script.expectMessage(TenderNotStored, MsgResult::OK).withIcon(MsgIcon::Critical); });
    script.verify();
    EXPECT_EQ(state(), before) << "no tender row, no closing line, the screen as before the tender";
    EXPECT_TRUE(recorder.calls.filter("PrintReceipt").isEmpty());

    // With the trigger gone the same payment must go through, with one tender row and one receipt
    // in spite of the earlier attempt.
    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER FailStock", nullptr, nullptr, nullptr), SQLITE_OK);
    payCash("100");
    expectClosedOnce();
}

// Another till holds the write lock while the tender is stored.
class BusyTenderTest : public SaleStepTest
{
protected:
    BusyTenderTest()
    {
        // A short wait lets each attempt against the lock give up quickly. The base constructor
        // has already scanned the article, so only the payment meets the lock.
        till.db().setBusyTimeout(20);
        other.open(till.path);
        other.standForAnotherProgram();
        other.BeginTrans();
    }
    ~BusyTenderTest() override
    {
        // A test may have released the lock itself, so the rollback depends on a transaction still
        // being open.
        if (other.transactionLevel() > 0)
            other.Rollback();
    }

    Database other;
};

TEST_F(BusyTenderTest, TryingAgainStoresTheTenderAndTheClose)
{
    payCash("100", [&] {
        script.expectMessage("Databasen er opptatt", MsgResult::Retry)
            .withButtons(MsgButtons::RetryCancel)
            .withTitle("Kasse 1");
        // The first Retry meets the lock again. The second message releases it while still on the
        // screen, so the attempt after it succeeds.
        script.expectMessage("Databasen er opptatt", MsgResult::Retry).whileShown([&] { other.Rollback(); });
    });
    script.verify();
    expectClosedOnce();
}

TEST_F(BusyTenderTest, GivingUpStoresNothingAndKeepsTheSaleOpen)
{
    const QStringList before = state();
    payCash("100", [&] {
        // Cancel ends the attempts, and the operator is then told that the tender was not stored.
        script.expectMessage("Databasen er opptatt", MsgResult::Cancel);
        script.expectMessage(TenderNotStored, MsgResult::OK);
    });
    script.verify();
    EXPECT_EQ(state(), before);

    other.Rollback();
    payCash("100");
    expectClosedOnce();
}

} // namespace
} // namespace br
