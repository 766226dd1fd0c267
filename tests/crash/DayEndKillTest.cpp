#include "sales/Codes.h"
#include "TillTexts.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndSteps.h"
#include "dayendfiles/PendingDayEndFiles.h"
#include "TestHelpers.h"
#include "TillKillFixture.h"

#include <QDir>

#include <iostream>
#include <map>

namespace br::test {
namespace {

const QByteArray OldOrders = "7;6;\r\nH;gammel\r\n";
const QByteArray OldVouchers = "gammel\r\n";

// A day of six sales (completed, credit and a loan) with a changed customer
// and a new product, the order file and the voucher file from before, and a
// whole day-end run (orders, master data and vouchers) killed at every
// write, rename, fsync and commit below the data folder; then the till
// starts again, and a second run takes the day's next sale.
class DayEndKillTest : public TillKillTest
{
protected:
    void SetUp() override
    {
        makeTemplate([](Database &db) {
            db.Execute("INSERT INTO Tax (TaxCode, Rate) VALUES (3, 25)");
            db.Execute("UPDATE Options SET NextDayEndNo = 7, NextVoucherNo = 100, DeptNo = '2', StockNo = 1, "
                       "VoTp = 88, SalesAccount = 3000, CashAccount = 1900, Long1 = 7790, CashBalance = 0");
            db.Execute("INSERT INTO Customers (ID, Name, Status) VALUES (10001, 'Kunde AS', 2)");
            db.Execute("INSERT INTO Products (ID, Description, Price, VATCode, Status) VALUES ('P1', 'Vare', 100, 3, 1)");
            for (int id = 1; id <= 6; ++id)
                addSale(db, id, id == 5 ? SalesTypeCode::Credit : id == 6 ? SalesTypeCode::Loan : SalesTypeCode::Completed);
        });
    }

    static void addSale(Database &db, int id, SalesTypeCode type)
    {
        db.Execute("INSERT INTO Sales (ID, SalesType, SalesStatus, SalesDate, CustomerID, CustomerName, PointID) "
                   "VALUES (?, ?, 0, 20240201, 10001, 'Kunde AS', ' ')",
                   std::vector<Value>{id, code(type)});
        db.Execute("INSERT INTO SalesLines (SalesID, LineNo, TransType, ProductID, Description, Qty, Price, Amount, "
                   "VATCode, SalesAccount, SalesDate) VALUES (?, 1, 1, 'P1', 'Vare', 1, 100, 100, 3, 3000, 20240201)",
                   std::vector<Value>{id});
        const int tender = type == SalesTypeCode::Completed ? 10 : 13;
        db.Execute("INSERT INTO SalesLines (SalesID, LineNo, TransType, Description, Qty, Amount, SalesDate) "
                   "VALUES (?, 2, ?, 'Betalt', -1, -100, 20240201)",
                   std::vector<Value>{id, tender});
        db.Execute("INSERT INTO SalesLines (SalesID, LineNo, TransType, ProductID, Amount, SalesDate) "
                   "VALUES (?, 3, 0, 'TOTAL', 100, 20240201)",
                   std::vector<Value>{id});
    }

    // A data folder with the files from before.
    QString prepared()
    {
        const QString folder = freshFolder();
        writeBytes(folder + "/ordre.edi", OldOrders);
        writeBytes(folder + "/bilag.txt", OldVouchers);
        return folder;
    }

    // A day-end run of the folder's till, answered as the operator would:
    // from the script, or by `op` under a failing disk.
    static void runDayEnd(const QString &folder, MsgResult overwrite, FaultPrompt *op = nullptr)
    {
        GlobalState &g = gs();
        g.VoucherFileName = folder + "/bilag.txt";
        g.EDIFileName = folder + "/ordre.edi";
        g.Overwrite = "0";
        DayEndSections sections = defaultDayEndSections();
        sections.firmNumber = [](DayEndContext &ctx) { ctx.firmNo = "12"; };
        DayEndInput in;
        in.firstDate = in.lastDate = QDate(2024, 2, 1);
        in.orders = in.vouchers = in.productsAndCustomers = true;
        if (op) {
            op->answer(FirstQuestion, MsgResult::Yes).answer(OverwriteQuestion, overwrite).answer(FinalQuestion, MsgResult::Yes);
            RunDayEnd(in, sections);
            return;
        }
        ScriptedPrompt script;
        ScopedPrompt prompts(script);
        script.expectMessage(FirstQuestion, MsgResult::Yes);
        script.expectMessage(OverwriteQuestion, overwrite);
        script.expectMessage(FinalQuestion, MsgResult::Yes);
        RunDayEnd(in, sections);
        script.verify();
    }

    // What the run left, as the next start sees it.
    struct Seen
    {
        qint64 marked = 0;
        qint64 pending = 0;
        qint64 dayEndNo = 0;
        qint64 voucherNo = 0;
        qint64 customerStatus = 0;
        QByteArray orders;
        QByteArray vouchers;
        QStringList leftovers; // files of the folder but the database's and the two targets

        QString text() const
        {
            return QStringLiteral("%1 marked, %2 records, next numbers %3/%4, customer status %5, leftovers [%6], "
                                  "orders %7 bytes, vouchers %8 bytes")
                .arg(marked).arg(pending).arg(dayEndNo).arg(voucherNo).arg(customerStatus)
                .arg(leftovers.join(", ")).arg(orders.size()).arg(vouchers.size());
        }
    };

    static Seen see(const QString &folder)
    {
        Seen s;
        s.marked = scalar("SELECT COUNT(*) FROM Sales WHERE SalesStatus = 1").toInteger();
        s.pending = scalar("SELECT COUNT(*) FROM PendingFiles").toInteger();
        s.dayEndNo = scalar("SELECT NextDayEndNo FROM Options").toInteger();
        s.voucherNo = scalar("SELECT NextVoucherNo FROM Options").toInteger();
        s.customerStatus = scalar("SELECT Status FROM Customers WHERE ID = 10001").toInteger();
        s.orders = fileBytes(folder + "/ordre.edi");
        s.vouchers = fileBytes(folder + "/bilag.txt");
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot))
            if (!name.startsWith("BrastelPOS.mdb") && name != "ordre.edi" && name != "bilag.txt")
                s.leftovers << name;
        return s;
    }

    // The start: what an earlier run left is finished.
    static bool restart()
    {
        const bool failedBefore = ::testing::Test::HasFailure();
        bool toDeliver = false;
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

    // The orders of each sale in the order file: sale ID to the number of its heads.
    static std::map<QString, int> ordersBySale(const QByteArray &file)
    {
        std::map<QString, int> heads;
        for (const QByteArray &line : file.split('\n')) {
            if (!line.startsWith("H;"))
                continue;
            const QList<QByteArray> fields = line.trimmed().split(';');
            heads[QString::fromLatin1(fields.size() > 34 ? fields[34].trimmed() : line.trimmed())]++;
        }
        return heads;
    }

    // What a stopped run left, after the next start, and the next run.
    static KillOutcome judge(const QString &folder, const Seen &whole, QString *why)
    {
        // Only a check of this run fails it, not one of a run before.
        const bool failedBefore = ::testing::Test::HasFailure();
        openTill(folder);
        const qint64 markedAtKill = scalar("SELECT COUNT(*) FROM Sales WHERE SalesStatus = 1").toInteger();
        const bool started = restart();
        const Seen s = see(folder);
        *why = QStringLiteral("%1 marked at the kill; after the start %2").arg(markedAtKill).arg(s.text());
        KillOutcome outcome = KillOutcome::Broken;
        if (!started || s.pending != 0 || !s.leftovers.isEmpty())
            outcome = KillOutcome::Broken;
        else if (s.marked == 6 && s.orders == whole.orders && s.vouchers == whole.vouchers && s.dayEndNo == 8
                 && s.voucherNo == 101 && s.customerStatus == 0)
            outcome = KillOutcome::Whole;
        else if (s.marked == 0 && s.orders == OldOrders && s.vouchers == OldVouchers && s.dayEndNo == 7
                 && s.voucherNo == 100 && s.customerStatus == 2)
            outcome = KillOutcome::RolledBack;
        if (outcome == KillOutcome::Broken) {
            closeTill();
            return outcome;
        }

        // The next run takes the day's next sale and what this one left.
        addSale(*gs().db, 7, SalesTypeCode::Completed);
        runDayEnd(folder, MsgResult::No);
        const Seen after = see(folder);
        const std::map<QString, int> orders = ordersBySale(after.orders);
        std::map<QString, int> once{{"H;gammel", 1}};
        for (int id = 1; id <= 7; ++id)
            once[QString::number(id)] = 1;
        const int batches = after.vouchers.count("@WaBnd");
        // The second run keeps the file: one batch of each run that stands.
        const int expectedBatches = outcome == KillOutcome::Whole ? 2 : 1;
        if (after.marked != 7 || orders != once || batches != expectedBatches || after.pending != 0
            || !after.leftovers.isEmpty() || after.dayEndNo != s.dayEndNo + 1) {
            *why += QStringLiteral("; after the next run %1, %2 batches, %3 order heads")
                        .arg(after.text())
                        .arg(batches)
                        .arg(after.orders.count("\nH;"));
            outcome = KillOutcome::Broken;
        }
        closeTill();
        return !failedBefore && ::testing::Test::HasFailure() ? KillOutcome::Broken : outcome;
    }

    // The run with a failing write at each point in turn, for each kind of
    // failure; a run that did not finish names the cause and never says the
    // sales were marked when none were.
    void faultSweep(const Seen &whole, MsgResult overwrite)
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
            addSale(*gs().db, 7, SalesTypeCode::Completed);
            runDayEnd(folder, MsgResult::No, &op);
        };
        sweep.judgeAfter = [](const QString &folder, const FaultRun &, QString *why) {
            openTill(folder);
            const Seen after = see(folder);
            closeTill();
            std::map<QString, int> once{{"H;gammel", 1}};
            for (int id = 1; id <= 7; ++id)
                once[QString::number(id)] = 1;
            // One batch and one day-end number for each run that stands.
            const int batches = after.vouchers.count("@WaBnd");
            *why = QStringLiteral("after the second run %1, %2 batches").arg(after.text()).arg(batches);
            return after.marked == 7 && ordersBySale(after.orders) == once && after.pending == 0
                   && after.leftovers.isEmpty() && (batches == 1 || batches == 2) && after.dayEndNo == 7 + batches
                   && after.customerStatus == 0;
        };
        sweep.judge = [&](const QString &folder, const FaultRun &run, QString *why) {
            openTill(folder);
            const Seen s = see(folder);
            closeTill();
            // A record left for a work file that is gone is dropped at the
            // next start: the run is done all the same.
            const bool done = s.marked == 6 && s.leftovers.isEmpty() && s.orders == whole.orders
                              && s.vouchers == whole.vouchers;
            if (toldDoneWithNothingMarked(s.marked, run, why))
                return KillOutcome::Broken;
            const KillOutcome outcome = judge(folder, whole, why);
            *why += QStringLiteral("; told [%1]").arg(run.told.join(" | "));
            if (outcome == KillOutcome::Broken)
                return outcome;
            return done ? KillOutcome::Whole : KillOutcome::RolledBack;
        };
        expectEveryFaultMode(QStringLiteral("day-end run"), sweep);
    }

    void sweep(const char *name, MsgResult overwrite, bool faults = false)
    {
        // The run that nothing stops, for the files a whole run leaves.
        const QString reference = prepared();
        openTill(reference);
        runDayEnd(reference, overwrite);
        const Seen whole = see(reference);
        closeTill();
        ASSERT_EQ(whole.marked, 6) << whole.text().toStdString();
        ASSERT_TRUE(whole.leftovers.isEmpty()) << whole.text().toStdString();
        if (faults) {
            faultSweep(whole, overwrite);
            return;
        }

        KillSweep sweep;
        sweep.prepare = [&] { return prepared(); };
        sweep.scenario = [overwrite](const QString &folder) {
            openTill(folder);
            runDayEnd(folder, overwrite);
            return ::testing::Test::HasFailure() ? 1 : 0;
        };
        sweep.judge = [&](const QString &folder, bool, QString *why) { return judge(folder, whole, why); };
        const KillTally tally = runKillSweep(sweep);
        std::cout << "day-end run, " << name << ": " << tally.summary().toStdString() << "\n";
        EXPECT_EQ(tally.broken, 0) << tally.faults.join('\n').toStdString();
        if (!tally.sampled) {
            EXPECT_GT(tally.whole, 0);
            EXPECT_GT(tally.rolledBack, 0);
        }
    }
};

TEST_F(DayEndKillTest, ADayEndPostsEachSaleOnceAcrossAKillAtAnyPointWithTheFilesKept)
{
    sweep("files kept", MsgResult::No);
}

TEST_F(DayEndKillTest, ADayEndPostsEachSaleOnceAcrossAKillAtAnyPointWithTheVoucherFileReplaced)
{
    sweep("voucher file replaced", MsgResult::Yes);
}

// A failing write at each point of the run: each table whole, the operator
// told the cause, and the run done once after.
TEST_F(DayEndKillTest, ADayEndStoppedByAFailingDiskAtAnyPointIsToldAndDoneOnceAfter)
{
    sweep("failing disk", MsgResult::No, true);
}

} // namespace
} // namespace br::test
