#include "sales/Codes.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndSteps.h"
#include "sale/SaleClose.h"
#include "sale/SaleRecovery.h"
#include "sale/SaleStart.h"
#include "tender/Tenders.h"
#include "TestHelpers.h"
#include "TillKillFixture.h"

#include <sys/wait.h>
#include <unistd.h>

namespace br::test {
namespace {

// Two tills on one data folder, each its own process: till 2 runs a day-end
// and waits at its final question while till 1 sells; then till 1 holds the
// database while till 2's operator answers.
class DayEndTwoTillsTest : public TillKillTest
{
protected:
    void SetUp() override
    {
        makeTemplate([](Database &db) {
            addSmallRegister(db);
            db.Execute("UPDATE Options SET NextReceiptNo = 1001, StockNo = 1, NextDayEndNo = 7, NextVoucherNo = 100, "
                       "VoTp = 88, SalesAccount = 3000, CashAccount = 1900");
            // The day to settle, and till 1's open sale of the same day.
            for (int id = 1; id <= 3; ++id) {
                db.Execute("INSERT INTO Sales (ID, RevID, SalesType, SalesStatus, PointID, SalesDate) "
                           "VALUES (?, ?, 1, 0, 'K2', 20261214)",
                           std::vector<Value>{id, id});
                db.Execute("INSERT INTO SalesLines (SalesID, LineNo, TransType, ProductID, Description, Qty, Price, "
                           "Amount, VATCode, SalesAccount, SalesDate) "
                           "VALUES (?, 1, 1, 'P95', 'Vare', 1, 95, 95, 3, 3000, 20261214)",
                           std::vector<Value>{id});
                db.Execute("INSERT INTO SalesLines (SalesID, LineNo, TransType, Description, Qty, Amount, SalesDate) "
                           "VALUES (?, 2, 10, 'Kontanter', -1, -95, 20261214)",
                           std::vector<Value>{id});
                db.Execute("INSERT INTO SalesLines (SalesID, LineNo, TransType, ProductID, Amount, SalesDate) "
                           "VALUES (?, 3, 0, 'TOTAL', 95, 20261214)",
                           std::vector<Value>{id});
            }
            db.Execute("INSERT INTO Sales (ID, RevID, SalesType, SalesStatus, PointID, SalesDate) "
                       "VALUES (1000, 1000, 0, 0, ' ', 20261214)");
            db.Execute("INSERT INTO SalesLines (SalesID, LineNo, TransType, ProductID, Description, Qty, Factor, Price, "
                       "Amount, VATCode, VATAmount, SalesDate) "
                       "VALUES (1000, 1, 1, 'P95', 'Vare', 1, 1, 95, 95, 3, 19, 20261214)");
        });
    }

    // A signal between the two processes: one byte through a pipe.
    struct Pipe
    {
        int fd[2] = {-1, -1};
        Pipe() { EXPECT_EQ(::pipe(fd), 0); }
        ~Pipe()
        {
            ::close(fd[0]);
            ::close(fd[1]);
        }
        void send(char c) const { EXPECT_EQ(::write(fd[1], &c, 1), 1); }
        char receive() const
        {
            char c = 0;
            return ::read(fd[0], &c, 1) == 1 ? c : 0;
        }
    };

    // Till 2: a day-end of the vouchers. The operator reads the final
    // question until till 1 says so (`toTill2` 'a'); with `busy` till 1
    // holds the database when the answer comes, and lets go when told.
    static int till2(const QString &folder, const Pipe &toTill1, const Pipe &toTill2, bool busy)
    {
        openTill(folder);
        GlobalState &g = gs();
        g.PointID = "K2";
        g.VoucherFileName = folder + "/bilag.txt";
        g.Overwrite = "1";
        g.db->setBusyTimeout(100);
        DayEndSections sections = defaultDayEndSections();
        sections.firmNumber = [](DayEndContext &ctx) { ctx.firmNo = "0"; };
        DayEndInput in;
        in.firstDate = in.lastDate = QDate(2026, 12, 14);
        in.vouchers = true;
        ScriptedPrompt script;
        ScopedPrompt prompts(script);
        script.expectMessage(QString::fromUtf8("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
        script.expectMessage("Transaksjonene vil bli oppdatert", MsgResult::OK);
        script.expectMessage("Skal transaksjonene merkes som overført?", MsgResult::Yes).whileShown([&] {
            toTill1.send('w');
            EXPECT_EQ(toTill2.receive(), 'a');
        });
        if (busy)
            script.expectMessage("Databasen er opptatt", MsgResult::Retry).whileShown([&] {
                toTill1.send('b');
                EXPECT_EQ(toTill2.receive(), 'r');
            });
        RunDayEnd(in, sections);
        script.verify();
        return ::testing::Test::HasFailure() ? 1 : 0;
    }

    static qint64 value(const char *sql) { return scalar(QString::fromLatin1(sql)).toInteger(); }
};

TEST_F(DayEndTwoTillsTest, ATillSellsWhileTheOtherWaitsAtItsFinalQuestion)
{
    const QString folder = freshFolder();
    Pipe toTill1, toTill2;
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(till2(folder, toTill1, toTill2, false));
    ASSERT_EQ(toTill1.receive(), 'w');

    // Till 1 starts, shows its open sale and pays it while till 2's operator
    // reads: no question but the amount, and the sale is closed.
    openTill(folder);
    {
        ScriptedPrompt script;
        ScopedPrompt prompts(script);
        RoutineRecorder recorder;
        recorder.replace(routines::CloseSale, &br::CloseSale);
        recorder.replace(routines::SaleReset, &br::SaleReset);
        script.expectMessage("Bong nr. 1000 ble ikke avsluttet.", MsgResult::OK);
        script.expectMessage("Skal salget avbrytes?", MsgResult::No);
        RecoverOpenSales();
        script.expectInput("Kontanter (NOK):", QStringLiteral("100"));
        EditCash();
        script.verify();
    }
    EXPECT_EQ(value("SELECT SalesType FROM Sales WHERE ID = 1000"), code(SalesTypeCode::Completed));
    toTill2.send('a');

    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Till 2 settled what it read; till 1's sale waits for the next day-end.
    EXPECT_EQ(value("SELECT COUNT(*) FROM Sales WHERE SalesStatus = 1 AND DayEndNo = 7"), 3);
    EXPECT_EQ(value("SELECT SalesStatus FROM Sales WHERE ID = 1000"), 0);
    EXPECT_EQ(value("SELECT NextDayEndNo FROM Options"), 8);
    EXPECT_EQ(fileBytes(folder + "/bilag.txt").count("\"Salg\""), 1);
    closeTill();
}

TEST_F(DayEndTwoTillsTest, ADayEndThatFindsTheDatabaseHeldOffersToTryAgain)
{
    const QString folder = freshFolder();
    Pipe toTill1, toTill2;
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(till2(folder, toTill1, toTill2, true));
    ASSERT_EQ(toTill1.receive(), 'w');

    // Till 1 writes (a long transaction of its own) when till 2's operator answers.
    openTill(folder);
    Database &db = *gs().db;
    db.BeginTrans();
    db.Execute("UPDATE Products SET StockBalance = 9 WHERE ID = 'P95'");
    toTill2.send('a');
    EXPECT_EQ(toTill1.receive(), 'b'); // till 2 asks "Prøv igjen" and waits
    db.CommitTrans();
    toTill2.send('r');

    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(value("SELECT COUNT(*) FROM Sales WHERE SalesStatus = 1 AND DayEndNo = 7"), 3);
    EXPECT_EQ(value("SELECT StockBalance FROM Products WHERE ID = 'P95'"), 9);
    closeTill();
}

} // namespace
} // namespace br::test
