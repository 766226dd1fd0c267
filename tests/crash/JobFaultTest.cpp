#include "TillKillFixture.h"
#include "core/Schema.h"
#include "db/DatabaseFileLock.h"

#include <cerrno>
#include <iostream>
#include <stdexcept>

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
            for (int id = 1; id <= 18; ++id)
                db.Execute(QStringLiteral("INSERT INTO Sales (ID, SalesType, SalesDate, SalesStatus) VALUES (?, 1, "
                                          "20240120, 1)"),
                           {Value(id)});
            // Not one of the till's own: a rebuild that ran takes it away.
            db.AppendIndex(QStringLiteral("Products"), IndexSpec{QStringLiteral("Extra"), {QStringLiteral("Price")}});
            // Free pages, which a repair that ran has compacted away.
            db.Execute(QStringLiteral("CREATE TABLE Scratch (Data TEXT)"));
            db.Execute(QStringLiteral("INSERT INTO Scratch VALUES (zeroblob(100000))"));
            db.Execute(QStringLiteral("DROP TABLE Scratch"));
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
        QString sales; // the numbers, in order
        bool compacted = false;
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
        s.sales = scalar(QStringLiteral("SELECT group_concat(ID) FROM (SELECT ID FROM Sales ORDER BY ID)")).toText();
        s.compacted = scalar(QStringLiteral("PRAGMA freelist_count")).toInteger() == 0;
        closeTill();
        return s;
    }

    // Every row of the template, each once.
    static bool allRows(const Seen &s)
    {
        return s.whole && s.products == 41 && s.sales == allSales();
    }

    static QString allSales()
    {
        QStringList ids;
        for (int id = 1; id <= 18; ++id)
            ids << QString::number(id);
        return ids.join(u',');
    }

    using Job = std::function<bool(QString *error)>;
    // Whether the job's work shows in what the run left.
    using Done = std::function<bool(const Seen &)>;

    // A folder that cannot be written: every write refused from a point on.
    static constexpr FaultMode ReadOnly{"a folder that cannot be written", EACCES, true};

    static void tell(FaultPrompt &op, const QString &text)
    {
        op.messageBox(text, MsgButtons::OK, MsgIcon::Critical, QStringLiteral("Kasse 1"));
    }

    // The job as the program runs it: the file held for it alone and
    // opened, the job, and everything closed again at the program's end; a
    // failure on the way is told.
    static void runWholeJob(const QString &folder, const Job &job, FaultPrompt &op)
    {
        try {
            gs().Datapath = folder;
            ExclusiveFileUse hold(DatabasePath());
            openTill(folder);
            QString error;
            if (!job(&error))
                tell(op, error);
            closeTill();
        } catch (const DbError &e) {
            closeTill();
            tell(op, QStringLiteral("%1 - %2").arg(e.number()).arg(e.description()));
        }
    }

    // Which points fail: `kinds` (PointKind), each `every`-th of them, and
    // whether the run takes in the job's open and the program's end.
    struct Points
    {
        unsigned kinds = AllPoints;
        int every = 10; // of all points: the jobs pass some 400
        int onwardEvery = 20;
        bool withOpen = false;
    };

    void sweep(const char *name, const Job &job, const Done &done) { sweep(name, job, done, Points()); }

    void sweep(const char *name, const Job &job, const Done &done, const Points &points)
    {
        FaultSweep sweep;
        sweep.prepare = [&] { return freshFolder(); };
        if (points.withOpen) {
            sweep.scenario = [job](const QString &folder, FaultPrompt &op) {
                runWholeJob(folder, job, op);
                return 0;
            };
        } else {
            sweep.open = [](const QString &folder) { openForJob(folder); };
            sweep.scenario = [job](const QString &, FaultPrompt &op) {
                QString error;
                if (!job(&error))
                    tell(op, error);
                return 0;
            };
        }
        // The same job again in the same process, the disk freed, and a row
        // written on its connection after it.
        sweep.goOn = [job, points](const QString &folder, FaultPrompt &op) {
            if (points.withOpen) {
                runWholeJob(folder, job, op);
                openTill(folder);
            } else {
                QString error;
                if (!job(&error))
                    tell(op, error);
            }
            if (!gs().db || !gs().db->isOpen())
                throw std::runtime_error("the till's database is not open after the job");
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
            return s.whole && s.products == 42 && s.sales == allSales() && done(s) && run.toldAfter.isEmpty();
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
        sweep.every = points.every;
        sweep.kinds = points.kinds;
        expectEveryFaultMode(QString::fromLatin1(name), sweep, points.onwardEvery, {ReadOnly});
    }

    static KillOutcome judge(const QString &folder, const FaultRun &run, const Job &job, const Done &done, QString *why)
    {
        const Seen s = see(folder);
        *why = QStringLiteral("whole %1, %2 products, sales [%3], extra index %4, missing [%5]; told [%6]")
                   .arg(s.whole)
                   .arg(s.products)
                   .arg(s.sales)
                   .arg(s.extra)
                   .arg(s.missing.join(QStringLiteral(", ")), run.told.join(QStringLiteral(" | ")));
        // Stopped or not, each table has its indexes whole, the old or the
        // new: what the message says is kept, is.
        if (!allRows(s) || !s.allIndexes)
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
        if (!allRows(again) || !again.allIndexes) {
            *why += QStringLiteral("; after the job again: whole %1, %2 products, sales [%3], all indexes %4")
                        .arg(again.whole)
                        .arg(again.products)
                        .arg(again.sales)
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
        *why = QStringLiteral("whole %1, %2 products, sales [%3], extra index %4, missing [%5]")
                   .arg(s.whole)
                   .arg(s.products)
                   .arg(s.sales)
                   .arg(s.extra)
                   .arg(s.missing.join(QStringLiteral(", ")));
        if (!allRows(s) || !s.allIndexes || (!killed && s.extra))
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

// The removals and creations of files are few beside the writes, and the
// sweeps above reach only some of them: here each fails in turn, from the
// job's open (the lock file, the logs) to the program's end, a journal's
// removal at a commit among them.
TEST_F(JobFaultTest, EachRemovalOrCreationOfAFileFailedInTheJobsSaysWhyOrIsDone)
{
    const Points each{UnlinkPoints | CreatePoints, 1, 3, true};
    sweep(
        "index rebuild, removals and creations", [](QString *error) { return ReindexDatabase(error); },
        [](const Seen &s) { return !s.extra && s.allIndexes; }, each);
    sweep(
        "repair, removals and creations", [](QString *error) { return RepairDatabase(error); },
        [](const Seen &s) { return s.allIndexes; }, each);
}

// Killed at each point of the repair, the next start opens the database
// (the old file or the repaired one, a journal the kill left rolled back)
// with every sale once, and the next repair runs to its end.
TEST_F(JobFaultTest, TheRepairKilledAtAnyPointLeavesEverySaleAndTheNextStartOpens)
{
    KillSweep sweep;
    sweep.prepare = [&] { return freshFolder(); };
    sweep.scenario = [](const QString &folder) {
        openForJob(folder);
        QString error;
        return RepairDatabase(&error) ? 0 : 1;
    };
    sweep.judge = [](const QString &folder, bool killed, QString *why) {
        const Seen s = see(folder);
        *why = QStringLiteral("whole %1, %2 products, sales [%3], missing [%4]")
                   .arg(s.whole)
                   .arg(s.products)
                   .arg(s.sales)
                   .arg(s.missing.join(QStringLiteral(", ")));
        if (!allRows(s) || !s.allIndexes || (!killed && !s.compacted))
            return KillOutcome::Broken;
        gs().Datapath = folder;
        {
            ExclusiveFileUse hold(DatabasePath());
            openTill(folder);
            QString error;
            const bool repaired = RepairDatabase(&error);
            closeTill();
            if (!repaired) {
                *why += QStringLiteral("; the repair again: ") + error;
                return KillOutcome::Broken;
            }
        }
        const Seen again = see(folder);
        if (!allRows(again) || !again.compacted) {
            *why += QStringLiteral("; after the repair again: whole %1, sales [%2]").arg(again.whole).arg(again.sales);
            return KillOutcome::Broken;
        }
        return s.compacted ? KillOutcome::Whole : KillOutcome::RolledBack;
    };
    const KillTally tally = runKillSweep(sweep);
    std::cout << "repair, killed: " << tally.summary().toStdString() << "\n";
    EXPECT_EQ(tally.broken, 0) << tally.faults.join('\n').toStdString();
    EXPECT_GT(tally.rolledBack, 0);
    EXPECT_GT(tally.whole, 0);
}

} // namespace
} // namespace br::test
