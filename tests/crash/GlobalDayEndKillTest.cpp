/*
 * Checks that a GLOBAL day-end run, stopped at any point, ends up either fully done or fully
 * undone. sweep() first makes undisturbed runs to record the exact voucher files to expect, then
 * hands callbacks to the kill sweep or, through faultSweep(), to the failing-write sweep. For each
 * stopped run, judge() reopens the folder, lets restart() finish what was left, sorts the result
 * by marks, day-end number and file bytes, and runs another day-end to show that no sale is lost
 * or posted twice. The helpers reach the database through the shared gs(), so a till must be open
 * before see(), restart() or runDayEnd() is called.
 */
#include "dayend/DayEndRun.h"
#include "TillTexts.h"
#include "dayendfiles/PendingDayEndFiles.h"
#include "export/GlobalDayEndRun.h"
#include "sales/Codes.h"
#include "TestHelpers.h"
#include "TillKillFixture.h"

#include <QDir>

#include <iostream>

namespace br::test {
namespace {

// The exact bytes matter: judge() accepts a run as rolled back only if the voucher file still
// equals this row.
const QByteArray OldGlobalVouchers = "1,311223,54,311223,25,\"Salg\",0,0,0,3000,0,0,0,0,10,0,0,0,0,\"\"\r\n";

// A GLOBAL day of two completed sales, a credit sale and a loan, the voucher
// file from before, and a whole GLOBAL day-end run killed at every write,
// rename, fsync and commit below the data folder; then the till starts
// again, and a second run takes the day's next sale.
class GlobalDayEndKillTest : public TillKillTest
{
protected:
    void SetUp() override
    {
        makeTemplate([](Database &db) {
            // The checks count from this 7: a rolled-back run leaves 7, one whole run 8, and a
            // second run after it 9.
            db.Execute("UPDATE Options SET NextDayEndNo = 7, NextVoucherNo = 100, SalesAccount = 3000, "
                       "CashAccount = 1900, Long1 = 7790, DetailedCustomerTransactionsAccount = 1500");
            addSale(db, 1, SalesTypeCode::Completed);
            addSale(db, 2, SalesTypeCode::Completed);
            addSale(db, 3, SalesTypeCode::Credit);
            addSale(db, 4, SalesTypeCode::Loan);
        });
    }

    // Amounts follow the ID, so sale 1 is 101 and sale 4 is 104, and the tender line carries the
    // same amount negated. The sale starts with status 0, which the checks count as not yet
    // settled.
    static void addSale(Database &db, int id, SalesTypeCode type)
    {
        db.Execute("INSERT INTO Sales (ID, SalesType, SalesStatus, SalesDate, CustomerID, CustomerName, PointID) "
                   "VALUES (?, ?, 0, 20240201, 0, 'Kontant', ' ')",
                   std::vector<Value>{id, code(type)});
        db.Execute("INSERT INTO SalesLines (SalesID, LineNo, TransType, ProductID, Amount, VATCode, SalesAccount, "
                   "SalesDate) VALUES (?, 1, 1, 'P1', ?, 3, 3000, 20240201)",
                   std::vector<Value>{id, 100.0 + id});
        // Only the credit sale gets 13. The loan is paid with 10 like a completed sale, and that
        // is the cash the run asks about.
        const int tender = type == SalesTypeCode::Credit ? 13 : 10;
        db.Execute("INSERT INTO SalesLines (SalesID, LineNo, TransType, Amount, SalesDate) "
                   "VALUES (?, 2, ?, ?, 20240201)",
                   std::vector<Value>{id, tender, -100.0 - id});
        db.Execute("INSERT INTO SalesLines (SalesID, LineNo, TransType, ProductID, Amount, SalesDate) "
                   "VALUES (?, 3, 0, 'TOTAL', ?, 20240201)",
                   std::vector<Value>{id, 100.0 + id});
    }

    QString prepared()
    {
        const QString folder = freshFolder();
        writeBytes(folder + "/global.txt", OldGlobalVouchers);
        return folder;
    }

    // Without `op` the script expects exactly these questions, and verify() checks it at the end.
    // With `op` the answers are only registered by question and nothing is verified here, since a
    // failing write may end the run before the later questions come.
    static void runDayEnd(const QString &folder, MsgResult overwrite, FaultPrompt *op = nullptr)
    {
        GlobalState &g = gs();
        // gs() is shared by all runs in the process, so the file must be pointed at this run's
        // folder each time.
        g.VoucherFileName = folder + "/global.txt";
        g.Overwrite = "0";
        DayEndInput in;
        in.firstDate = in.lastDate = QDate(2024, 2, 1);
        in.vouchers = true;
        if (op) {
            op->answer(FirstQuestion, MsgResult::Yes)
                .answer(OverwriteQuestion, overwrite)
                .answer(QString::fromUtf8("Pengene på disse salgene"), MsgResult::Yes)
                .answer(FinalQuestion, MsgResult::Yes);
            RunGlobalDayEnd(in);
            return;
        }
        ScriptedPrompt script;
        ScopedPrompt prompts(script);
        script.expectMessage(FirstQuestion, MsgResult::Yes);
        // Sale 4 was given 100 + 4, hence 104,00. The loan is never marked, so a second run on the
        // same folder asks this question again.
        script.expectMessage(OverwriteQuestion, overwrite);
        // The loan's cash, which the run does not take, is named.
        script.expectMessage(QString::fromUtf8("Pengene på disse salgene er ikke med i dagsoppgjøret:\n"
                                               "Bong nr. 4: lån kunde Kontant 104,00\nSkal dagsoppgjøret fortsette?"),
                             MsgResult::Yes);
        script.expectMessage(FinalQuestion, MsgResult::Yes);
        RunGlobalDayEnd(in);
        script.verify();
    }

    struct Seen
    {
        qint64 marked = 0;
        qint64 pending = 0;
        qint64 dayEndNo = 0;
        QByteArray vouchers;
        QStringList leftovers;

        QString text() const
        {
            return QStringLiteral("%1 marked, %2 records, next day-end %3, leftovers [%4], vouchers %5 bytes")
                .arg(marked).arg(pending).arg(dayEndNo).arg(leftovers.join(", ")).arg(vouchers.size());
        }
    };

    // The counts come from the database open in gs() and the files from `folder`, so the two must
    // belong to the same till.
    static Seen see(const QString &folder)
    {
        Seen s;
        s.marked = scalar("SELECT COUNT(*) FROM Sales WHERE SalesStatus = 1").toInteger();
        s.pending = scalar("SELECT COUNT(*) FROM PendingFiles").toInteger();
        s.dayEndNo = scalar("SELECT NextDayEndNo FROM Options").toInteger();
        s.vouchers = fileBytes(folder + "/global.txt");
        // Hidden entries and directories are listed too, so that no kind of leftover goes unseen.
        // The prefix test also passes over files whose names extend the database's, such as a
        // journal beside it.
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot))
            if (!name.startsWith("BrastelPOS.mdb") && name != "global.txt")
                s.leftovers << name;
        return s;
    }

    // The start: what an earlier run left is finished.
    static bool restart()
    {
        // HasFailure() stays true for the rest of the test once anything has failed, so an earlier
        // failure must not be counted against this start.
        const bool failedBefore = ::testing::Test::HasFailure();
        bool toDeliver = false;
        // The notice is expected only if a record in state Delivering still has its work file on
        // disk. This must be read before FinishDayEndFiles(), which works on those same records
        // and files.
        auto rs = gs().db->OpenRecordset("SELECT WorkFile FROM PendingFiles WHERE State = ?",
                                         std::vector<Value>{int(PendingFileState::Delivering)}, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            toDeliver = toDeliver || QFile::exists(rs->value(0).toText());
        ScriptedPrompt script;
        ScopedPrompt prompts(script);
        if (toDeliver)
            script.expectMessage("Et dagsoppgjør ble avbrutt", MsgResult::OK);
        const bool done = FinishDayEndFiles(false);
        script.verify();
        return done && (failedBefore || !::testing::Test::HasFailure());
    }

    // The voucher file after one run, or after a run and the next one.
    QByteArray reference(MsgResult overwrite, bool secondRun)
    {
        const QString folder = prepared();
        openTill(folder);
        runDayEnd(folder, overwrite);
        if (secondRun) {
            addSale(*gs().db, 5, SalesTypeCode::Completed);
            // The second run always answers No, whatever the first one did, because replacing the
            // file here would drop the first run's rows.
            runDayEnd(folder, MsgResult::No);
        }
        const Seen s = see(folder);
        closeTill();
        EXPECT_TRUE(s.leftovers.isEmpty()) << s.text().toStdString();
        return s.vouchers;
    }

    // What a stopped run left, after the next start, and the next run.
    static KillOutcome judge(const QString &folder, const QByteArray &whole, const QByteArray &wholeThenNext,
                         const QByteArray &nextAlone, QString *why)
    {
        // Only a check of this run fails it, not one of a run before.
        const bool failedBefore = ::testing::Test::HasFailure();
        openTill(folder);
        // Records and work files may rightly remain right after a kill, so the state is judged
        // only once the start has dealt with them.
        const bool started = restart();
        const Seen s = see(folder);
        *why = s.text();
        // Anything but the two exact states stays Broken. Three marked sales with the day-end
        // number still at 7, for example, match neither branch.
        KillOutcome outcome = KillOutcome::Broken;
        if (!started || s.pending != 0 || !s.leftovers.isEmpty())
            outcome = KillOutcome::Broken;
        else if (s.marked == 3 && s.dayEndNo == 8 && s.vouchers == whole)
            outcome = KillOutcome::Whole;
        else if (s.marked == 0 && s.dayEndNo == 7 && s.vouchers == OldGlobalVouchers)
            outcome = KillOutcome::RolledBack;
        if (outcome == KillOutcome::Broken) {
            // Each way out closes the till, since the next folder is opened through the same gs().
            closeTill();
            return outcome;
        }

        // The next run posts what this one left, once.
        addSale(*gs().db, 5, SalesTypeCode::Completed);
        runDayEnd(folder, MsgResult::No);
        const Seen after = see(folder);
        // Four sales are marked on either path, the loan being left out: 3 + 1 after a whole run,
        // or 1, 2, 3 and 5 together after a rollback. Only the file bytes and the day-end number,
        // 9 or 8, tell the two apart.
        const QByteArray expected = outcome == KillOutcome::Whole ? wholeThenNext : nextAlone;
        if (after.marked != 4 || after.vouchers != expected || after.pending != 0 || !after.leftovers.isEmpty()
            || after.dayEndNo != s.dayEndNo + 1) {
            *why += QStringLiteral("; after the next run %1").arg(after.text());
            outcome = KillOutcome::Broken;
        }
        closeTill();
        // A failed expectation inside restart() or runDayEnd() does not show in `outcome`, so a
        // failure that is new since the start of this call turns it into Broken.
        return !failedBefore && ::testing::Test::HasFailure() ? KillOutcome::Broken : outcome;
    }

    // The run with a failing write at each point in turn, for each kind of
    // failure.
    void faultSweep(const QByteArray &whole, const QByteArray &wholeThenNext, const QByteArray &nextAlone,
                    MsgResult overwrite)
    {
        FaultSweep sweep;
        sweep.prepare = [&] { return prepared(); };
        sweep.open = [](const QString &folder) { openTill(folder); };
        sweep.scenario = [overwrite](const QString &folder, FaultPrompt &op) {
            runDayEnd(folder, overwrite, &op);
            return 0;
        };
        // The day's next sale and a second run in the same process.
        sweep.goOn = [](const QString &folder, FaultPrompt &op) {
            addSale(*gs().db, 5, SalesTypeCode::Completed);
            runDayEnd(folder, MsgResult::No, &op);
        };
        sweep.judgeAfter = [&](const QString &folder, const FaultRun &, QString *why) {
            openTill(folder);
            const Seen after = see(folder);
            closeTill();
            *why = QStringLiteral("after the second run %1").arg(after.text());
            // The number and the file must agree: 9 goes with two batches, 8 with the second run
            // alone. A number used up without its batch fits neither.
            const bool firstStood = after.dayEndNo == 9 && after.vouchers == wholeThenNext;
            const bool secondAlone = after.dayEndNo == 8 && after.vouchers == nextAlone;
            return after.marked == 4 && after.pending == 0 && after.leftovers.isEmpty() && (firstStood || secondAlone);
        };
        sweep.judge = [&](const QString &folder, const FaultRun &run, QString *why) {
            openTill(folder);
            const Seen s = see(folder);
            closeTill();
            // Taken before judge() is called, because its restart and extra run change the folder.
            const bool done = s.marked == 3 && s.leftovers.isEmpty() && s.vouchers == whole;
            if (toldDoneWithNothingMarked(s.marked, run, why))
                return KillOutcome::Broken;
            // judge() assigns *why afresh, so what the operator was told can only be appended
            // after it.
            const KillOutcome outcome = judge(folder, whole, wholeThenNext, nextAlone, why);
            *why += QStringLiteral("; told [%1]").arg(run.told.join(" | "));
            if (outcome == KillOutcome::Broken)
                return outcome;
            // `done` describes the folder as the failing run left it. A run that restart() had to
            // finish is Whole to judge() but is returned as RolledBack here.
            return done ? KillOutcome::Whole : KillOutcome::RolledBack;
        };
        expectEveryFaultMode(QStringLiteral("GLOBAL day-end run"), sweep);
    }

    void sweep(const char *name, MsgResult overwrite, bool faults = false)
    {
        // All three reference files are made before any sweep, and the callbacks hold them by
        // reference, which works because the sweeps run before this function returns.
        const QByteArray whole = reference(overwrite, false);
        const QByteArray wholeThenNext = reference(overwrite, true);
        // Rolled back, the next run takes the day's five sales at once.
        QByteArray nextAlone;
        {
            const QString folder = prepared();
            openTill(folder);
            addSale(*gs().db, 5, SalesTypeCode::Completed);
            runDayEnd(folder, MsgResult::No);
            nextAlone = see(folder).vouchers;
            closeTill();
        }
        ASSERT_TRUE(whole.contains("\"Salg\"")) << whole.toStdString();
        // If these two were equal, judge() could not tell a day posted in two runs from one posted
        // in a single run.
        ASSERT_NE(wholeThenNext, nextAlone);
        if (faults) {
            faultSweep(whole, wholeThenNext, nextAlone, overwrite);
            return;
        }

        KillSweep sweep;
        sweep.prepare = [&] { return prepared(); };
        sweep.scenario = [overwrite](const QString &folder) {
            openTill(folder);
            runDayEnd(folder, overwrite);
            return ::testing::Test::HasFailure() ? 1 : 0;
        };
        sweep.judge = [&](const QString &folder, bool, QString *why) {
            return judge(folder, whole, wholeThenNext, nextAlone, why);
        };
        const KillTally tally = runKillSweep(sweep);
        std::cout << "GLOBAL day-end run, " << name << ": " << tally.summary().toStdString() << "\n";
        EXPECT_EQ(tally.broken, 0) << tally.faults.join('\n').toStdString();
        // A sampled sweep skips points and may miss one of the outcomes. A full one must see both,
        // or the kills did not fall on both sides of the point where the run takes effect.
        if (!tally.sampled) {
            EXPECT_GT(tally.whole, 0);
            EXPECT_GT(tally.rolledBack, 0);
        }
    }
};

TEST_F(GlobalDayEndKillTest, AGlobalDayEndPostsEachSaleOnceAcrossAKillAtAnyPointWithTheFileContinued)
{
    sweep("file continued", MsgResult::No);
}

TEST_F(GlobalDayEndKillTest, AGlobalDayEndPostsEachSaleOnceAcrossAKillAtAnyPointWithTheFileReplaced)
{
    // Here a whole run replaces the old row, yet a rolled-back one must still show it byte for
    // byte, so the old file may not be lost before the run stands.
    sweep("file replaced", MsgResult::Yes);
}

// A failing write at each point of the run: each table whole, the operator
// told the cause, and the run done once after.
TEST_F(GlobalDayEndKillTest, AGlobalDayEndStoppedByAFailingDiskAtAnyPointIsToldAndDoneOnceAfter)
{
    sweep("failing disk", MsgResult::No, true);
}

} // namespace
} // namespace br::test
