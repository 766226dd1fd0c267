#include "dayendfiles/PendingDayEndFiles.h"
#include "TillTexts.h"
#include "export/XmlDayEnd.h"
#include "recordset/PersistedRecordset.h"
#include "TestHelpers.h"
#include "TillKillFixture.h"

#include <QDir>

#include <iostream>
#include <map>

namespace br::test {
namespace {

const QStringList DataSet{"K1_DayEndNewCustomers.XML", "K1_DayEndSales.XML", "K1_DayEndSalesLines.XML"};

// A day of six completed and credit sales and a new customer, and a whole XML
// day-end (marking and master data) killed at every write, rename, fsync and
// commit below the data folder; then the till starts again, and a second run
// under another prefix takes the day's next sale. The server must find each
// sale in exactly one data set, and a data set only for sales that are marked.
class XmlDayEndKillTest : public TillKillTest
{
protected:
    void SetUp() override
    {
        makeTemplate([](Database &db) {
            db.Execute("UPDATE Options SET NextDayEndNo = 7");
            db.Execute("INSERT INTO Customers (ID, Name, Status) VALUES (10001, 'Kunde AS', 1)");
            for (int id = 1; id <= 6; ++id)
                addSale(db, id);
        });
    }

    static void addSale(Database &db, int id)
    {
        db.Execute("INSERT INTO Sales (ID, SalesType, SalesStatus, SalesDate, CustomerID) VALUES (?, ?, 0, 20240201, 10001)",
                   std::vector<Value>{id, id == 5 ? 2 : 1});
        db.Execute("INSERT INTO SalesLines (SalesID, LineNo, TransType, ProductID, Qty, Amount, SalesDate) "
                   "VALUES (?, 1, 1, 'P1', 1, 100, 20240201)",
                   std::vector<Value>{id});
        db.Execute("INSERT INTO SalesLines (SalesID, LineNo, TransType, Qty, Amount, SalesDate) "
                   "VALUES (?, 2, ?, -1, -100, 20240201)",
                   std::vector<Value>{id, id == 5 ? 13 : 10});
        db.Execute("INSERT INTO SalesLines (SalesID, LineNo, TransType, ProductID, Amount, SalesDate) "
                   "VALUES (?, 3, 0, 'TOTAL', 100, 20240201)",
                   std::vector<Value>{id});
    }

    static void runDayEnd(const QString &prefix, FaultPrompt *op = nullptr)
    {
        gs().XMLPrefix = prefix;
        XmlDayEndInput in;
        in.day.firstDate = in.day.lastDate = QDate(2024, 2, 1);
        in.day.orders = in.day.productsAndCustomers = true;
        if (op) {
            op->answer(FirstQuestion, MsgResult::Yes).answer(FinalQuestion, MsgResult::Yes);
            RunXmlDayEnd(in);
            return;
        }
        ScriptedPrompt script;
        ScopedPrompt prompts(script);
        script.expectMessage(FirstQuestion, MsgResult::Yes);
        script.expectMessage(FinalQuestion, MsgResult::Yes);
        RunXmlDayEnd(in);
        script.verify();
    }

    struct Seen
    {
        qint64 marked = 0;
        qint64 pending = 0;
        qint64 dayEndNo = 0;
        std::map<QString, QByteArray> files; // of the folder, but the database's

        QString text() const
        {
            QStringList names;
            for (const auto &[name, bytes] : files)
                names << name;
            return QStringLiteral("%1 marked, %2 records, next number %3, files [%4]")
                .arg(marked).arg(pending).arg(dayEndNo).arg(names.join(", "));
        }
    };

    static Seen see(const QString &folder)
    {
        Seen s;
        s.marked = scalar("SELECT COUNT(*) FROM Sales WHERE SalesStatus = 1").toInteger();
        s.pending = scalar("SELECT COUNT(*) FROM PendingFiles").toInteger();
        s.dayEndNo = scalar("SELECT NextDayEndNo FROM Options").toInteger();
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot))
            if (!name.startsWith("BrastelPOS.mdb"))
                s.files[name] = fileBytes(folder + "/" + name);
        return s;
    }

    static QStringList names(const Seen &s)
    {
        QStringList out;
        for (const auto &[name, bytes] : s.files)
            out << name;
        return out;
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
        const bool done = FinishDayEndFiles(*gs().db, gs().PointID, gs().AppTitle, false);
        script.verify();
        return done && (failedBefore || !::testing::Test::HasFailure());
    }

    // What a stopped run left, after the next start, and the next run under
    // a prefix of its own.
    static KillOutcome judge(const QString &folder, const Seen &whole, QString *why)
    {
        // Only a check of this run fails it, not one of a run before.
        const bool failedBefore = ::testing::Test::HasFailure();
        // The server lists a data set by its sales file: once that is in
        // place, so is every other file of the data set, whole.
        if (QFile::exists(folder + "/K1_DayEndSales.XML")) {
            for (const QString &name : DataSet)
                if (fileBytes(folder + "/" + name) != whole.files.at(name)) {
                    *why = QStringLiteral("the sales file is listed without %1 whole").arg(name);
                    return KillOutcome::Broken;
                }
        }
        openTill(folder);
        const qint64 markedAtKill = scalar("SELECT COUNT(*) FROM Sales WHERE SalesStatus = 1").toInteger();
        const bool started = restart();
        const Seen s = see(folder);
        *why = QStringLiteral("%1 marked at the kill; after the start %2").arg(markedAtKill).arg(s.text());
        KillOutcome outcome = KillOutcome::Broken;
        if (!started || s.pending != 0)
            outcome = KillOutcome::Broken;
        else if (s.marked == 6 && s.files == whole.files && s.dayEndNo == 8)
            outcome = KillOutcome::Whole;
        else if (s.marked == 0 && s.files.empty() && s.dayEndNo == 7)
            outcome = KillOutcome::RolledBack;
        if (outcome == KillOutcome::Broken) {
            closeTill();
            return outcome;
        }

        // The next run, under a prefix of its own, takes the next sale and
        // whatever this one did not settle.
        addSale(*gs().db, 7);
        runDayEnd("K2_");
        const Seen after = see(folder);
        std::map<qint64, int> once;
        for (qint64 id = 1; id <= 7; ++id)
            once[id] = 1;
        if (after.marked != 7 || salesInDataSets(folder) != once || after.pending != 0 || after.dayEndNo != s.dayEndNo + 1) {
            *why += QStringLiteral("; after the next run %1").arg(after.text());
            outcome = KillOutcome::Broken;
        }
        closeTill();
        return !failedBefore && ::testing::Test::HasFailure() ? KillOutcome::Broken : outcome;
    }

    // How many times each sale stands in the sales files of the folder.
    static std::map<qint64, int> salesInDataSets(const QString &folder)
    {
        std::map<qint64, int> count;
        for (const QString &name : QDir(folder).entryList({"*DayEndSales.XML"}, QDir::Files)) {
            PersistedRecordset rs = PersistedRecordset::open(folder + "/" + name);
            for (; !rs.Eof(); rs.MoveNext())
                count[rs.value("ID").toInteger()]++;
        }
        return count;
    }
};

TEST_F(XmlDayEndKillTest, EachSaleIsInOneDataSetAndMarkedAcrossAKillAtAnyPoint)
{
    const QString reference = freshFolder();
    openTill(reference);
    runDayEnd("K1_");
    const Seen whole = see(reference);
    closeTill();
    ASSERT_EQ(whole.marked, 6) << whole.text().toStdString();
    ASSERT_EQ(names(whole), DataSet) << whole.text().toStdString();

    KillSweep sweep;
    sweep.prepare = [&] { return freshFolder(); };
    sweep.scenario = [](const QString &folder) {
        openTill(folder);
        runDayEnd("K1_");
        return ::testing::Test::HasFailure() ? 1 : 0;
    };
    sweep.judge = [&](const QString &folder, bool, QString *why) { return judge(folder, whole, why); };
    const KillTally tally = runKillSweep(sweep);
    std::cout << "XML day-end: " << tally.summary().toStdString() << "\n";
    EXPECT_EQ(tally.broken, 0) << tally.faults.join('\n').toStdString();
    if (!tally.sampled) {
        EXPECT_GT(tally.whole, 0);
        EXPECT_GT(tally.rolledBack, 0);
    }
}

// A failing write at each point of the run: the data set whole or absent,
// the operator told the cause, and each sale in one data set after the
// next run.
TEST_F(XmlDayEndKillTest, AnXmlDayEndStoppedByAFailingDiskAtAnyPointIsToldAndDoneOnceAfter)
{
    const QString reference = freshFolder();
    openTill(reference);
    runDayEnd("K1_");
    const Seen whole = see(reference);
    closeTill();
    ASSERT_EQ(names(whole), DataSet) << whole.text().toStdString();

    FaultSweep sweep;
    sweep.prepare = [&] { return freshFolder(); };
    sweep.open = [](const QString &folder) { openTill(folder); };
    sweep.scenario = [](const QString &, FaultPrompt &op) {
        runDayEnd("K1_", &op);
        return 0;
    };
    // The day's next sale and a second run in the same process, under a
    // prefix of its own.
    sweep.goOn = [](const QString &, FaultPrompt &op) {
        addSale(*gs().db, 7);
        runDayEnd("K2_", &op);
    };
    sweep.judgeAfter = [](const QString &folder, const FaultRun &, QString *why) {
        openTill(folder);
        const Seen after = see(folder);
        closeTill();
        std::map<qint64, int> once;
        for (qint64 id = 1; id <= 7; ++id)
            once[id] = 1;
        *why = QStringLiteral("after the second run %1").arg(after.text());
        // A day-end number for each data set that stands.
        const bool firstStood = QFile::exists(folder + "/K1_DayEndSales.XML");
        return after.marked == 7 && salesInDataSets(folder) == once && after.pending == 0
               && after.dayEndNo == (firstStood ? 9 : 8);
    };
    sweep.judge = [&](const QString &folder, const FaultRun &run, QString *why) {
        openTill(folder);
        const Seen s = see(folder);
        closeTill();
        const bool done = s.marked == 6 && s.files == whole.files;
        if (toldDoneWithNothingMarked(s.marked, run, why))
            return KillOutcome::Broken;
        const KillOutcome outcome = judge(folder, whole, why);
        *why += QStringLiteral("; told [%1]").arg(run.told.join(" | "));
        if (outcome == KillOutcome::Broken)
            return outcome;
        return done ? KillOutcome::Whole : KillOutcome::RolledBack;
    };
    expectEveryFaultMode(QStringLiteral("XML day-end"), sweep);
}

} // namespace
} // namespace br::test
