#include "TillKillFixture.h"
#include "ChildProcess.h"
#include "TestHelpers.h"
#include "db/DatabaseFileLock.h"
#include "db/DbConnection.h"

#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace br::test {
namespace {

constexpr int SaleCount = 18;

// A register of 18 sales whose last write was killed at its commit, at the
// removal of its rollback journal (as the switch to the log of a file the
// repair made is): the write, every sale deleted, stands in the file, and
// only rolling the journal back brings the sales back. Every open must do
// that, as SQLite does by itself, and never take the file for read-only.
class LeftJournalKillTest : public TillKillTest
{
protected:
    void SetUp() override
    {
        makeTemplate([](Database &db) {
            addSmallRegister(db);
            for (int id = 1; id <= SaleCount; ++id)
                db.Execute(QStringLiteral("INSERT INTO Sales (ID, SalesType, SalesDate, SalesStatus) VALUES (?, 1, "
                                          "20240120, 1)"),
                           {Value(id)});
        });
        leaveJournal(templateFolder());
    }

    static QString database(const QString &folder) { return folder + QStringLiteral("/BrastelPOS.mdb"); }
    static QString journal(const QString &folder) { return database(folder) + QStringLiteral("-journal"); }

    static void leaveJournal(const QString &folder)
    {
        const QString path = database(folder);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            sqlite3 *h = openHandle(path, SQLITE_OPEN_READWRITE);
            if (sqlite3_exec(h, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
                ::_exit(2);
            armKillPoints(folder, 1, UnlinkPoints);
            sqlite3_exec(h, "DELETE FROM Sales", nullptr, nullptr, nullptr);
            ::_exit(3);
        }
        int raw = 0;
        ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(raw)) << "status " << raw;
        ASSERT_TRUE(QFile::exists(journal(folder)));
    }

    static QString allSales()
    {
        QStringList ids;
        for (int id = 1; id <= SaleCount; ++id)
            ids << QString::number(id);
        return ids.join(u',');
    }

    // The sale numbers on the open connection, or what is wrong with the file.
    static QString salesOn(Database &db)
    {
        if (db.OpenRecordset(QStringLiteral("PRAGMA integrity_check"), dbOpenSnapshot)->value(0).toText()
            != QLatin1String("ok"))
            return QStringLiteral("(damaged)");
        QStringList ids;
        for (auto rs = db.OpenRecordset(QStringLiteral("SELECT ID FROM Sales ORDER BY ID"), dbOpenSnapshot); !rs->Eof();
             rs->MoveNext())
            ids << rs->value(0).toText();
        return ids.join(u',');
    }

    // The sales as the till's start finds them, or the error that stopped it.
    static QString salesAtStart(const QString &folder)
    {
        try {
            openTill(folder);
            const QString sales = salesOn(*gs().db);
            closeTill();
            return sales;
        } catch (const DbError &e) {
            closeTill();
            return QStringLiteral("(%1 - %2)").arg(e.number()).arg(e.description());
        }
    }
};

// The opens of every program and mode: the till's start, a job that works on
// the file (-REPAIR, -REINDEX), the day-end server's open of the till's
// database, and a connection that only reads.
TEST_F(LeftJournalKillTest, EveryOpenRollsALeftJournalBack)
{
    struct Case
    {
        const char *name;
        std::function<QString(const QString &folder)> open; // the sales it sees
    };
    const Case cases[] = {
        {"the till's start", [](const QString &folder) { return salesAtStart(folder); }},
        {"a job on the file",
         [](const QString &folder) {
             gs().Datapath = folder;
             ExclusiveFileUse hold(DatabasePath());
             return salesAtStart(folder);
         }},
        {"the day-end server",
         [](const QString &folder) {
             Database db;
             db.open(database(folder));
             return salesOn(db);
         }},
        {"a reader",
         [](const QString &folder) {
             Database db;
             db.open(database(folder), Database::OpenMode::ReadOnly);
             return salesOn(db);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = freshFolder();
        ASSERT_TRUE(QFile::exists(journal(folder)));
        QString sales;
        const int error = errorOf([&] { sales = c.open(folder); });
        EXPECT_EQ(error, 0);
        EXPECT_EQ(sales, allSales());
        EXPECT_FALSE(QFile::exists(journal(folder)));
    }
}

// A database that truly can only be read is still told so (3027), journal
// or not, and both are left as they are.
TEST_F(LeftJournalKillTest, AFileThatCanOnlyBeReadIsStillToldSo)
{
    const QString folder = freshFolder();
    ASSERT_TRUE(QFile::setPermissions(database(folder), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = fileBytes(database(folder));
    const int status = asOrdinaryUser(folder, [&] {
        int errors = 0;
        for (const auto mode : {Database::OpenMode::Existing, Database::OpenMode::ReadOnly}) {
            QString description;
            const int error = errorOf(
                [&] {
                    Database db;
                    db.open(database(folder), mode);
                },
                &description);
            if (error != DbErr::ReadOnly || !description.contains(QStringLiteral("kan bare leses"))) {
                std::fprintf(stderr, "%d - %s\n", error, qPrintable(description));
                ++errors;
            }
        }
        return errors;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fileBytes(database(folder)), before);
    EXPECT_TRUE(QFile::exists(journal(folder)));
}

// Taking the folder is a write: a lock file that cannot be made stops the
// start and a job by the cause (a folder that may not be written, a full or
// failing disk) before anything is opened, the journal left for the next.
TEST_F(LeftJournalKillTest, ALockFileThatCannotBeMadeIsToldByItsCause)
{
    struct Case
    {
        int error;
        int number;
        const char *cause;
    };
    const Case cases[] = {
        {EACCES, DbErr::NoWriteAccess, "Programmet kan ikke skrive til"},
        {ENOSPC, DbErr::DiskFull, "Disken er full"},
        {EIO, DbErr::DiskError, "Disken meldte en feil"},
    };
    const std::function<void(const QString &)> opens[] = {
        [](const QString &folder) { openTill(folder); },
        [](const QString &folder) { ExclusiveFileUse hold(database(folder)); },
    };
    for (const Case &c : cases) {
        for (const auto &open : opens) {
            SCOPED_TRACE(std::strerror(c.error));
            const QString folder = freshFolder();
            const QByteArray before = fileBytes(database(folder));
            armFaultPoints(folder, 1, c.error, false, CreatePoints);
            QString description;
            const int error = errorOf([&] { open(folder); }, &description);
            const QString failed = firstFailedPoint();
            disarmKillPoints();
            closeTill();
            EXPECT_TRUE(failed.endsWith(QStringLiteral("BrastelPOS.mdb-lock"))) << failed.toStdString();
            EXPECT_EQ(error, c.number) << description.toStdString();
            EXPECT_TRUE(description.startsWith(QString::fromUtf8(c.cause))) << description.toStdString();
            EXPECT_TRUE(description.contains(QStringLiteral("låsefilen"))) << description.toStdString();
            EXPECT_EQ(fileBytes(database(folder)), before);
            EXPECT_TRUE(QFile::exists(journal(folder)));
            EXPECT_EQ(salesAtStart(folder), allSales());
        }
    }
}

// The start killed at each point of its open (the roll-back, the switch to
// the log, the lock file and the log files made): the next start opens with
// every sale.
TEST_F(LeftJournalKillTest, TheStartKilledAtAnyPointOfItsOpenLeavesEverySale)
{
    KillSweep sweep;
    sweep.prepare = [&] { return freshFolder(); };
    sweep.scenario = [](const QString &folder) {
        openTill(folder);
        closeTill();
        return 0;
    };
    sweep.judge = [](const QString &folder, bool, QString *why) {
        *why = salesAtStart(folder);
        return *why == allSales() ? KillOutcome::Whole : KillOutcome::Broken;
    };
    const KillTally tally = runKillSweep(sweep);
    std::cout << "the start on a left journal, killed: " << tally.summary().toStdString() << "\n";
    EXPECT_EQ(tally.broken, 0) << tally.faults.join('\n').toStdString();
}

// The same open on a disk that fails each point in turn: the start opens, or
// says why in Norwegian (a journal that cannot be rolled back, a lock file or
// log that cannot be made), and the next start finds every sale; in the same
// process, the disk freed, the till opens and sells.
TEST_F(LeftJournalKillTest, TheStartOnAFailingDiskOpensOrSaysWhyAndLosesNoSale)
{
    FaultSweep sweep;
    sweep.prepare = [&] { return freshFolder(); };
    sweep.scenario = [](const QString &folder, FaultPrompt &op) {
        try {
            openTill(folder);
        } catch (const DbError &e) {
            op.messageBox(QStringLiteral("%1 - %2").arg(e.number()).arg(e.description()), MsgButtons::OK,
                          MsgIcon::Critical, QStringLiteral("Kasse 1"));
        }
        closeTill();
        return 0;
    };
    sweep.goOn = [](const QString &folder, FaultPrompt &) {
        openTill(folder);
        gs().db->Execute(QStringLiteral("INSERT INTO Sales (ID, SalesType, SalesDate, SalesStatus) VALUES (?, 1, "
                                        "20240121, 1)"),
                         {Value(SaleCount + 1)});
        closeTill();
    };
    sweep.judgeAfter = [](const QString &folder, const FaultRun &, QString *why) {
        *why = salesAtStart(folder);
        return *why == allSales() + QStringLiteral(",%1").arg(SaleCount + 1);
    };
    sweep.judge = [](const QString &folder, const FaultRun &run, QString *why) {
        *why = QStringLiteral("%1; told [%2]").arg(salesAtStart(folder), run.told.join(QStringLiteral(" | ")));
        if (!why->startsWith(allSales() + QLatin1Char(';')))
            return KillOutcome::Broken;
        return run.told.isEmpty() ? KillOutcome::Whole : KillOutcome::RolledBack;
    };
    expectEveryFaultMode(QStringLiteral("the start on a left journal"), sweep, 3,
                         {{"a folder that cannot be written", EACCES, true}});
}

} // namespace
} // namespace br::test
