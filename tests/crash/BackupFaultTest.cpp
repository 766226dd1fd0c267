#include "TillKillFixture.h"
#include "backoffice/BackOfficeMenu.h"
#include "core/CoreRoutines.h"
#include "salemodel/SaleRoutines.h"

#include <QDir>

#include <iostream>

namespace br::test {
namespace {

// Backup and restore from the back office on a disk that fails a write at
// each point in turn: the operator is told the cause, the till goes on
// (its database and the old copy as they were, or the work done whole),
// and in the same process, the disk freed, the next sale is stored and the
// command done again works.
class BackupFaultTest : public TillKillTest
{
protected:
    void SetUp() override
    {
        makeTemplate([](Database &db) {
            addSmallRegister(db);
            for (int id = 1; id <= 3; ++id)
                db.Execute(QStringLiteral("INSERT INTO Sales (ID, SalesType, SalesDate, SalesStatus) VALUES (?, 1, "
                                          "20240120, 1)"),
                           {Value(id)});
        });
    }

    // The sale numbers in a database file, or a word for what the file is.
    static QString salesIn(const QString &path)
    {
        if (!QFile::exists(path))
            return QStringLiteral("(none)");
        try {
            Database db;
            db.open(path, Database::OpenMode::ReadOnly);
            auto check = db.OpenRecordset(QStringLiteral("PRAGMA integrity_check"), dbOpenSnapshot);
            if (check->value(0).toText() != QLatin1String("ok"))
                return QStringLiteral("(damaged)");
            QStringList ids;
            for (auto rs = db.OpenRecordset(QStringLiteral("SELECT ID FROM Sales ORDER BY ID"), dbOpenSnapshot);
                 !rs->Eof(); rs->MoveNext())
                ids << rs->value(0).toText();
            return ids.join(u',');
        } catch (const DbError &e) {
            return QStringLiteral("(no database: %1)").arg(e.description());
        }
    }

    // The till as a start leaves it, the operator an administrator.
    static void openLoggedIn(const QString &folder)
    {
        openTill(folder);
        static RoutineRecorder *recorder = new RoutineRecorder; // lives as long as the child
        recorder->replace(routines::ShowLogin, [] { gs().IsAdministrator = true; });
        recorder->replace(routines::LogOut, [] { gs().IsAdministrator = gs().IsSuperuser = false; });
        recorder->replace(routines::SaleReset, [] {});
        gs().IsAdministrator = true;
    }

    // A sale stored on the till's own connection, as the sale screen stores one.
    static void storeSale(int id)
    {
        Database &db = *gs().db;
        db.BeginTrans();
        db.Execute(QStringLiteral("INSERT INTO Sales (ID, SalesType, SalesDate, SalesStatus) VALUES (?, 1, 20240121, 1)"),
                   {Value(id)});
        db.CommitTrans();
    }

    // Writes what a step saw to a file of the run's folder for the judge.
    static void note(const QString &folder, const char *name, const QString &text)
    {
        QFile file(QDir(folder).filePath(QLatin1String(name)));
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }
    static QString noted(const QString &folder, const char *name)
    {
        QFile file(QDir(folder).filePath(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(not noted)");
    }

    // The hidden work files a copy leaves while it writes.
    static QStringList workFilesIn(const QString &folder)
    {
        QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.removeIf([](const QString &f) {
            // The databases, with the engine's own files beside them.
            const QString base = f.section(u'-', 0, 0);
            return base == QLatin1String("BrastelPOS.mdb") || base == QLatin1String("BrastelPOS.BKK")
                || base == QLatin1String("BrastelPOS.bk~") || f.endsWith(QLatin1String(".txt"));
        });
        return left;
    }

    struct Command
    {
        const char *name;
        void (*run)();
        const char *done;   // the text that says it was done
        const char *failed; // the text that says it was not
    };

    void sweep(const Command &c)
    {
        FaultSweep sweep;
        sweep.prepare = [this] {
            const QString folder = freshFolder();
            // The copy to restore: sale 50 beside the template's.
            QFile::copy(folder + QStringLiteral("/BrastelPOS.mdb"), folder + QStringLiteral("/BrastelPOS.BKK"));
            Database db;
            db.open(folder + QStringLiteral("/BrastelPOS.BKK"));
            db.Execute(QStringLiteral("INSERT INTO Sales (ID, SalesType, SalesDate, SalesStatus) VALUES (50, 1, "
                                      "20240101, 1)"));
            db.Close();
            return folder;
        };
        sweep.open = [](const QString &folder) { openLoggedIn(folder); };
        sweep.scenario = [c](const QString &folder, FaultPrompt &op) {
            op.answer(QStringLiteral("Er du helt sikker"), MsgResult::Yes);
            c.run();
            // The disk freed: the same till goes on.
            disarmKillPoints();
            note(folder, "first.txt",
                 salesIn(QDir(folder).filePath(QStringLiteral("BrastelPOS.mdb"))) + QLatin1Char('/')
                     + salesIn(RepairBackupPath()));
            FaultPrompt after;
            after.answer(QStringLiteral("Er du helt sikker"), MsgResult::Yes);
            const OperatorPrompt *before = setPrompt(&after);
            gs().IsAdministrator = true;
            QString seen;
            try {
                storeSale(100);
                c.run();
                storeSale(101);
            } catch (const std::exception &e) {
                seen = QStringLiteral("(raised: %1) ").arg(QString::fromLocal8Bit(e.what()));
            }
            setPrompt(const_cast<OperatorPrompt *>(before));
            note(folder, "after.txt", seen + after.told.join(QStringLiteral(" | ")));
            return 0;
        };
        sweep.judge = [c](const QString &folder, const FaultRun &run, QString *why) {
            const QString told = run.told.join(QStringLiteral(" | "));
            const QString first = noted(folder, "first.txt");
            const QString after = noted(folder, "after.txt");
            const QString db = salesIn(QDir(folder).filePath(QStringLiteral("BrastelPOS.mdb")));
            const QString copy = salesIn(QDir(folder).filePath(QStringLiteral("BrastelPOS.BKK")));
            const QStringList work = workFilesIn(folder);
            *why = QStringLiteral("after the run %1; at the end database %2, copy %3, work files [%4]; told [%5]; "
                                  "afterwards told [%6]")
                       .arg(first, db, copy, work.join(u','), told, after);
            const bool backup = QLatin1String(c.name) == QLatin1String("backup");
            // Ended on a disk that stayed full, after saying why: each file
            // whole, the old or the new; the next run clears its work files.
            if (run.endedProgram) {
                const bool dbWhole = db == QLatin1String("1,2,3") || (!backup && db == QLatin1String("1,2,3,50"));
                const bool copyWhole = copy == QLatin1String("1,2,3,50") || (backup && copy == QLatin1String("1,2,3"));
                return dbWhole && copyWhole ? KillOutcome::RolledBack : KillOutcome::Broken;
            }
            const bool done = told.contains(QString::fromUtf8(c.done));
            const bool refused = told.contains(QString::fromUtf8(c.failed));
            if (done == refused)
                return KillOutcome::Broken;
            // The files as the run left them: the work done whole or not at all.
            const QString expectedFirst = backup ? (done ? QStringLiteral("1,2,3/1,2,3") : QStringLiteral("1,2,3/1,2,3,50"))
                                                 : (done ? QStringLiteral("1,2,3,50/1,2,3,50") : QStringLiteral("1,2,3/1,2,3,50"));
            if (first != expectedFirst)
                return KillOutcome::Broken;
            // Afterwards the command and both sales are stored once.
            const QString expectedDb = backup ? QStringLiteral("1,2,3,100,101") : QStringLiteral("1,2,3,50,101");
            const QString expectedCopy = backup ? QStringLiteral("1,2,3,100") : QStringLiteral("1,2,3,50");
            if (db != expectedDb || copy != expectedCopy || !after.contains(QString::fromUtf8(c.done))
                || after.contains(QString::fromUtf8(c.failed)) || !work.isEmpty())
                return KillOutcome::Broken;
            return done ? KillOutcome::Whole : KillOutcome::RolledBack;
        };
        sweep.every = 3;
        for (const FaultMode &mode : faultModes()) {
            SCOPED_TRACE(mode.name);
            FaultSweep swept = withMode(sweep, mode, 6);
            // Reopening the database writes too. On a disk that failed once
            // the operator tries again; on one that stays full, the till
            // ends after saying why.
            if (mode.onward) {
                swept.mayEndProgram = true;
            } else {
                const auto scenario = swept.scenario;
                swept.scenario = [scenario](const QString &folder, FaultPrompt &op) {
                    op.answer(QStringLiteral("30"), MsgResult::Retry);
                    return scenario(folder, op);
                };
            }
            const FaultTally tally = runFaultSweep(swept);
            std::cout << c.name << ", " << mode.name << ": " << tally.summary().toStdString() << std::endl;
            EXPECT_EQ(tally.broken, 0) << tally.faults.join(QLatin1Char('\n')).toStdString();
            // A sample may hold no point where the disk stops the work; the
            // sweep of every point (the ordinary build) must.
            if (!tally.sampled) {
                EXPECT_GT(tally.stopped, 0);
            }
        }
    }
};

TEST_F(BackupFaultTest, ABackupStoppedByTheDiskSaysWhyAndTheTillGoesOnAndStoresTheNextSale)
{
    sweep({"backup", mnuSystemBackup_Click, "Backup er tatt", "Kan ikke ta backup"});
}

TEST_F(BackupFaultTest, ARestoreStoppedByTheDiskSaysWhyAndTheTillGoesOnAndStoresTheNextSale)
{
    sweep({"restore", mnuSystemRestore_Click, "Backup er lagt tilbake", "Kan ikke legge tilbake backup"});
}

} // namespace
} // namespace br::test
