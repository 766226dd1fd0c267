#include "TillKillFixture.h"
#include "core/Schema.h"
#include "db/DatabaseFileLock.h"

#include <cerrno>
#include <iostream>

namespace br::test {
namespace {

// The command-line jobs that work on the database file itself, index rebuild
// and repair, on a disk that fails a write at each point of the job in turn:
// the job either did its work or says why not, in Norwegian, and the
// database is whole with every row; once the fault is gone the job runs
// to its end.
class JobFaultTest : public TillKillTest
{
protected:
    void SetUp() override
    {
        makeTemplate([](Database &db) {
            addSmallRegister(db);
            for (int i = 0; i < 40; ++i)
                db.Execute(
                    QStringLiteral("INSERT INTO Products (ID, Description, "
                                   "Price, VATCode) VALUES (?, ?, ?, 3)"),
                    {Value(QStringLiteral("P%1").arg(i)), Value(QStringLiteral("Vare %1").arg(i)), Value(10 + i)});
            // Not one of the till's own: a rebuild that ran takes it away.
            db.AppendIndex(QStringLiteral("Products"), IndexSpec{QStringLiteral("Extra"), {QStringLiteral("Price")}});
        });
    }

    // As the job starts: the file held for this program alone, then opened.
    static void openForJob(const QString &folder)
    {
        gs().Datapath = folder;
        new ExclusiveFileUse(DatabasePath()); // held as long as the child lives
        openTill(folder);
    }

    struct Seen
    {
        bool whole = false;
        qint64 products = 0;
        bool extra = false;
        bool allIndexes = false;
        QStringList missing; // "Table.Index"
    };

    // The indexes as the run left them: looked at before the till opens the
    // file, whose start makes a missing cursor index anew.
    static Seen see(const QString &folder)
    {
        Seen s;
        {
            gs().Datapath = folder;
            Database db;
            db.open(DatabasePath());
            s.extra = db.indexExists(QStringLiteral("Products"), QStringLiteral("Extra"));
            s.allIndexes = true;
            for (const TableIndexSet &set : rebuiltIndexes()) {
                for (const IndexSpec &index : set.indexes) {
                    if (!db.indexExists(set.table, index.name))
                        s.missing << set.table + QLatin1Char('.') + index.name;
                }
            }
            s.allIndexes = s.missing.isEmpty();
            db.Close();
        }
        openTill(folder);
        s.whole = scalar(QStringLiteral("PRAGMA integrity_check")).toText() == QLatin1String("ok");
        s.products = scalar(QStringLiteral("SELECT COUNT(*) FROM Products")).toInteger();
        closeTill();
        return s;
    }

    using Job = std::function<bool(QString *error)>;
    // Whether the job's work shows in what the run left.
    using Done = std::function<bool(const Seen &)>;

    // A folder that cannot be written: every write refused from a point on.
    static constexpr FaultMode ReadOnly{"a folder that cannot be written", EACCES, true};

    void sweep(const char *name, const Job &job, const Done &done)
    {
        FaultSweep sweep;
        sweep.prepare = [&] { return freshFolder(); };
        sweep.open = [](const QString &folder) { openForJob(folder); };
        sweep.scenario = [job](const QString &, FaultPrompt &op) {
            QString error;
            if (!job(&error))
                op.messageBox(error, MsgButtons::OK, MsgIcon::Critical, QStringLiteral("Kasse 1"));
            return 0;
        };
        // The same job again in the same process, the disk freed, and a row
        // written on its connection after it.
        sweep.goOn = [job](const QString &, FaultPrompt &op) {
            QString error;
            if (!job(&error))
                op.messageBox(error, MsgButtons::OK, MsgIcon::Critical, QStringLiteral("Kasse 1"));
            gs().db->Execute(QStringLiteral("INSERT INTO Products (ID, Description, Price, VATCode) "
                                            "VALUES ('AFTER', 'Etterpå', 1, 3)"));
        };
        sweep.judgeAfter = [done](const QString &folder, const FaultRun &run, QString *why) {
            const Seen s = see(folder);
            *why = QStringLiteral("whole %1, %2 products, all indexes %3, told [%4]")
                       .arg(s.whole)
                       .arg(s.products)
                       .arg(s.allIndexes)
                       .arg(run.toldAfter.join(QStringLiteral(" | ")));
            return s.whole && s.products == 42 && done(s) && run.toldAfter.isEmpty();
        };
        sweep.judge = [job, done](const QString &folder, const FaultRun &run, QString *why) {
            try {
                return judge(folder, run, job, done, why);
            } catch (const std::exception &e) {
                *why += QStringLiteral("; the judge met: ") + QString::fromLocal8Bit(e.what());
                closeTill();
                return KillOutcome::Broken;
            }
        };
        // Every tenth point: the jobs pass some 400.
        sweep.every = 10;
        expectEveryFaultMode(QString::fromLatin1(name), sweep, 20, {ReadOnly});
    }

    static KillOutcome judge(const QString &folder, const FaultRun &run, const Job &job, const Done &done, QString *why)
    {
        const Seen s = see(folder);
        *why = QStringLiteral("whole %1, %2 products, extra index %3, missing [%4]; told [%5]")
                   .arg(s.whole)
                   .arg(s.products)
                   .arg(s.extra)
                   .arg(s.missing.join(QStringLiteral(", ")), run.told.join(QStringLiteral(" | ")));
        // Stopped or not, each table has its indexes whole, the old or the
        // new: what the message says is kept, is.
        if (!s.whole || s.products != 41 || !s.allIndexes)
            return KillOutcome::Broken;
        const bool told = !run.told.isEmpty();
        // Silent means done: the job's work stands.
        if (!told && !done(s))
            return KillOutcome::Broken;
        // With the fault gone the job runs to its end.
        gs().Datapath = folder;
        {
            ExclusiveFileUse hold(DatabasePath());
            openTill(folder);
            gs().Datapath = folder;
            QString error;
            if (!job(&error)) {
                *why += QStringLiteral("; the job again: ") + error;
                closeTill();
                return KillOutcome::Broken;
            }
            closeTill();
        }
        const Seen again = see(folder);
        if (!again.whole || again.products != 41 || !again.allIndexes) {
            *why += QStringLiteral("; after the job again: whole %1, %2 products, all indexes %3")
                        .arg(again.whole)
                        .arg(again.products)
                        .arg(again.allIndexes);
            return KillOutcome::Broken;
        }
        return told ? KillOutcome::RolledBack : KillOutcome::Whole;
    }
};

TEST_F(JobFaultTest, TheIndexRebuildOnAFailingDiskSaysWhyOrIsDone)
{
    sweep(
        "index rebuild", [](QString *error) { return ReindexDatabase(error); },
        [](const Seen &s) { return !s.extra && s.allIndexes; });
}

// Killed at each point of the rebuild, the job leaves every table with its
// indexes, the old or the new; the next run rebuilds them all.
TEST_F(JobFaultTest, TheIndexRebuildKilledAtAnyPointLeavesEveryIndex)
{
    KillSweep sweep;
    sweep.prepare = [&] { return freshFolder(); };
    sweep.scenario = [](const QString &folder) {
        openForJob(folder);
        QString error;
        return ReindexDatabase(&error) ? 0 : 1;
    };
    sweep.judge = [](const QString &folder, bool killed, QString *why) {
        const Seen s = see(folder);
        *why = QStringLiteral("whole %1, %2 products, extra index %3, missing [%4]")
                   .arg(s.whole)
                   .arg(s.products)
                   .arg(s.extra)
                   .arg(s.missing.join(QStringLiteral(", ")));
        if (!s.whole || s.products != 41 || !s.allIndexes || (!killed && s.extra))
            return KillOutcome::Broken;
        return s.extra ? KillOutcome::RolledBack : KillOutcome::Whole;
    };
    const KillTally tally = runKillSweep(sweep);
    std::cout << "index rebuild, killed: " << tally.summary().toStdString() << "\n";
    EXPECT_EQ(tally.broken, 0) << tally.faults.join('\n').toStdString();
    EXPECT_GT(tally.rolledBack, 0);
}

TEST_F(JobFaultTest, TheRepairOnAFailingDiskSaysWhyOrIsDone)
{
    sweep(
        "repair", [](QString *error) { return RepairDatabase(error); }, [](const Seen &s) { return s.allIndexes; });
}

} // namespace
} // namespace br::test
