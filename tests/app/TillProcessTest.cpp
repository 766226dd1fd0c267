#include "db/PointOfSaleLock.h"
#include "db/Database.h"
#include "db/DbConnection.h"
#include "db/DatabaseFileLock.h"
#include "base/INIClass.h"
#include "core/NewDatabase.h"
#include "TestHelpers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace br {
namespace {

using test::T;

// The till program itself, started on a data folder of its own.
class TillProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        CreateNewDatabase(database());
        INIClass ini;
        ini.setFileName(root.filePath(T("BrastelPOS.ini")));
        ASSERT_TRUE(ini.WriteValue(T("General"), T("Datapath"), root.path()));
    }

    QString database() const { return root.filePath(T("BrastelPOS.mdb")); }

    // The environment of a till with no display and nobody at it.
    QProcessEnvironment environment(bool offscreen) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (offscreen)
            env.insert(T("QT_QPA_PLATFORM"), T("offscreen"));
        env.insert(T("BRASTELPOS_ROOT"), root.path());
        env.insert(T("XDG_RUNTIME_DIR"), root.path());
        return env;
    }

    struct Ended
    {
        int status = -1;
        QString standardError;
    };

    // Runs a job to its end; a job still running after a minute has waited
    // for someone, and is stopped. `ordinaryUser` runs it without the rights
    // of root (which may write any file), when the test has them.
    Ended runJob(const QString &job, bool ordinaryUser = false)
    {
        QProcess till;
        if (ordinaryUser && ::geteuid() == 0) {
            till.setChildProcessModifier([] {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(125);
            });
        }
        till.setProcessEnvironment(environment(false));
        till.setStandardInputFile(QProcess::nullDevice());
        till.start(QString::fromUtf8(BR_TILL_PROGRAM), {job});
        Ended out;
        if (!till.waitForFinished(60000)) {
            till.kill();
            till.waitForFinished();
            ADD_FAILURE() << job.toStdString() << " did not end";
            return out;
        }
        out.status = till.exitStatus() == QProcess::NormalExit ? till.exitCode() : -1;
        out.standardError = QString::fromLocal8Bit(till.readAllStandardError());
        return out;
    }

    QTemporaryDir root;
};

TEST_F(TillProcess, ARepairRefusesWhileATillHasTheDatabaseAndRunsOnceItHasEnded)
{
    QProcess till;
    till.setProcessEnvironment(environment(true));
    till.start(QString::fromUtf8(BR_TILL_PROGRAM), QStringList());
    ASSERT_TRUE(till.waitForStarted());
    // The till holds the database once file work can no longer have it; its
    // start closes and opens the database again, so it is waited out.
    QDeadlineTimer deadline(30000);
    QDeadlineTimer settled(1500);
    while (!settled.hasExpired()) {
        ASSERT_FALSE(deadline.hasExpired()) << "the till did not open its database";
        ASSERT_EQ(till.state(), QProcess::Running) << till.readAllStandardError().toStdString();
        if (test::errorOf([&] { ExclusiveFileUse probe(database()); }) != DbErr::InUse)
            settled.setRemainingTime(1500);
        QThread::msleep(50);
    }
    const auto identity = [&] {
        struct stat st = {};
        ::stat(QFile::encodeName(database()).constData(), &st);
        return st.st_ino;
    };
    const ino_t before = identity();

    const Ended refused = runJob(T("-REPAIR"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.standardError.contains(T("-REPAIR: Databasen '%1' er i bruk av et annet program").arg(database())))
        << refused.standardError.toStdString();
    // The file the till has open is still the database: nothing was copied,
    // compacted or put in its place.
    EXPECT_EQ(identity(), before);
    EXPECT_FALSE(QFile::exists(root.filePath(T("BrastelPOS.BKK"))));
    EXPECT_EQ(till.state(), QProcess::Running);

    till.kill();
    till.waitForFinished();
    const Ended repaired = runJob(T("-REPAIR"));
    EXPECT_EQ(repaired.status, 0) << repaired.standardError.toStdString();
}

// Each till on a shared data folder is its own point of sale: a till
// started under the name of a running one is refused, naming both, and
// takes none of its sales; a till of another name starts beside it.
TEST_F(TillProcess, ATillIsRefusedUnderTheNameOfARunningTill)
{
    INIClass settings;
    settings.setFileName(root.filePath(T("BrastelPOS.ini")));
    ASSERT_TRUE(settings.WriteValue(T("General"), T("PointID"), T("Kasse 1")));
    QTemporaryDir secondRoot;
    INIClass second;
    second.setFileName(QDir(secondRoot.path()).filePath(T("BrastelPOS.ini")));
    ASSERT_TRUE(second.WriteValue(T("General"), T("Datapath"), root.path()));
    ASSERT_TRUE(second.WriteValue(T("General"), T("PointID"), T("Kasse 2")));

    // The process a name's lock file names, read without a lock, so that
    // no probe of the test's holds a name a till is taking.
    const auto holderOf = [&](const QString &name) {
        const QStringList lines = QString::fromUtf8(test::fileBytes(PointOfSaleLock::lockPath(database(), name))).split('\n');
        return lines.value(1).toLongLong();
    };
    const auto startTill = [&](QProcess &till, const QString &settingsRoot) {
        QProcessEnvironment env = environment(true);
        env.insert(T("BRASTELPOS_ROOT"), settingsRoot);
        till.setProcessEnvironment(env);
        till.start(QString::fromUtf8(BR_TILL_PROGRAM), QStringList());
        return till.waitForStarted();
    };
    const auto stop = [](QProcess &till) {
        till.kill();
        till.waitForFinished();
    };
    QProcess first;
    ASSERT_TRUE(startTill(first, root.path()));
    QDeadlineTimer deadline(30000);
    while (holderOf(T("Kasse 1")) != first.processId()) {
        ASSERT_FALSE(deadline.hasExpired()) << "the first till did not take its name";
        ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
        QThread::msleep(50);
    }

    QProcess twin;
    ASSERT_TRUE(startTill(twin, root.path()));
    QString told;
    deadline.setRemainingTime(30000);
    while (!told.contains(T("avslutt den andre kassen først.")) && !deadline.hasExpired()) {
        twin.waitForReadyRead(200);
        told += QString::fromLocal8Bit(twin.readAllStandardError());
    }
    stop(twin);
    EXPECT_TRUE(told.contains(T("Kassen 'Kasse 1' kjører allerede på databasen '%1' (på maskinen ").arg(database())))
        << told.toStdString();
    EXPECT_TRUE(told.contains(T("prosess %1,").arg(first.processId()))) << told.toStdString();
    EXPECT_TRUE(told.contains(root.filePath(T("BrastelPOS.ini")))) << told.toStdString();

    QProcess other;
    ASSERT_TRUE(startTill(other, secondRoot.path()));
    deadline.setRemainingTime(30000);
    while (holderOf(T("Kasse 2")) != other.processId()) {
        ASSERT_FALSE(deadline.hasExpired()) << "the till of another name did not start";
        ASSERT_EQ(other.state(), QProcess::Running) << other.readAllStandardError().toStdString();
        QThread::msleep(50);
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    stop(other);
    stop(first);
    // The system lets a name go with its program, however it ended.
    EXPECT_TRUE(PointOfSaleLock::take(database(), T("Kasse 1")).lock);
}

TEST_F(TillProcess, AJobWithoutDisplayOrOperatorEndsInsteadOfWaiting)
{
    {
        Database db;
        db.open(database());
        db.DeleteTable(T("Options"));
    }
    const Ended ended = runJob(T("-PRODIMP"));
    EXPECT_EQ(ended.status, 1);
    EXPECT_TRUE(ended.standardError.contains(T("Skal programmet avsluttes?"))) << ended.standardError.toStdString();
}

TEST_F(TillProcess, ADatabaseThatCanOnlyBeReadIsNamedAtStart)
{
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
                     | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(root.path(), all));
    // The till's user may read the settings and the database, nothing more.
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(root.filePath(T("BrastelPOS.ini")), readable));
    ASSERT_TRUE(QFile::setPermissions(database(), readable));
    const QByteArray before = test::fileBytes(database());
    const Ended ended = runJob(T("-REINDEX"), true);
    EXPECT_EQ(ended.status, 1);
    EXPECT_TRUE(ended.standardError.contains(T("Databasen '%1' kan bare leses, ikke skrives").arg(database())))
        << ended.standardError.toStdString();
    EXPECT_EQ(test::fileBytes(database()), before);
}

// A data folder the till's user may not write (its rights, not a failing
// disk): the database and its settings may be written, but no file can be
// made beside them. Every job says so by its cause, and leaves it all.
TEST_F(TillProcess, AFolderThatMayNotBeWrittenIsToldByItsCauseInEveryJob)
{
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther
                     | QFile::WriteOther;
    ASSERT_TRUE(QFile::setPermissions(root.filePath(T("BrastelPOS.ini")), all));
    ASSERT_TRUE(QFile::setPermissions(database(), all));
    const auto noWrite = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                         | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(root.path(), noWrite));
    const QByteArray before = test::fileBytes(database());
    const QStringList files = QDir(root.path()).entryList(QDir::Files);
    for (const QString &job : {T("-REINDEX"), T("-REPAIR"), T("-PRODIMP")}) {
        SCOPED_TRACE(job.toStdString());
        const Ended ended = runJob(job, true);
        EXPECT_EQ(ended.status, 1);
        EXPECT_TRUE(ended.standardError.contains(T("3051 - Programmet kan ikke skrive til filen eller mappen"))
                    && ended.standardError.contains(T("Gi programmet lov til å skrive der")))
            << ended.standardError.toStdString();
        EXPECT_EQ(test::fileBytes(database()), before);
        EXPECT_EQ(QDir(root.path()).entryList(QDir::Files), files);
    }
    QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A write killed at its commit (the repair's last one, as its new file takes
// the log) leaves its journal beside the database. The till's start and every
// job roll it back as SQLite does and go on with every sale, instead of
// taking the file for one that can only be read.
TEST_F(TillProcess, AJournalAKilledWriteLeftIsRolledBackByTheStartAndEveryJob)
{
    {
        Database db;
        db.open(database());
        for (int id = 1; id <= 18; ++id)
            db.Execute(T("INSERT INTO Sales (ID, SalesType, SalesDate, SalesStatus) VALUES (?, 1, 20240120, 1)"),
                       {Value(id)});
    }
    const QString journal = database() + T("-journal");
    // A writer that took the file back from the log, began to delete the
    // sales and died before its commit.
    const auto leaveJournal = [&] {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            sqlite3 *h = openHandle(database(), SQLITE_OPEN_READWRITE);
            const bool begun = sqlite3_exec(h, "PRAGMA journal_mode=DELETE; BEGIN; DELETE FROM Sales", nullptr,
                                            nullptr, nullptr)
                               == SQLITE_OK;
            ::_exit(begun ? 0 : 1);
        }
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        return WIFEXITED(raw) && WEXITSTATUS(raw) == 0 && QFileInfo(journal).size() > 0;
    };
    const auto sales = [&] {
        Database db;
        db.open(database(), Database::OpenMode::ReadOnly);
        auto rs = db.OpenRecordset(T("SELECT COUNT(*) FROM Sales"), dbOpenSnapshot);
        return rs->value(0).toInteger();
    };
    for (const QString &job : {T("-REINDEX"), T("-REPAIR")}) {
        SCOPED_TRACE(job.toStdString());
        ASSERT_TRUE(leaveJournal());
        const Ended ended = runJob(job);
        EXPECT_EQ(ended.status, 0) << ended.standardError.toStdString();
        EXPECT_FALSE(QFile::exists(journal));
        EXPECT_EQ(sales(), 18);
    }

    ASSERT_TRUE(leaveJournal());
    QProcess till;
    till.setProcessEnvironment(environment(true));
    till.start(QString::fromUtf8(BR_TILL_PROGRAM), QStringList());
    ASSERT_TRUE(till.waitForStarted());
    // The journal goes as the till opens its database, and the till runs on.
    QDeadlineTimer deadline(30000);
    while (QFile::exists(journal)) {
        ASSERT_FALSE(deadline.hasExpired()) << "the till did not roll the journal back";
        ASSERT_EQ(till.state(), QProcess::Running) << till.readAllStandardError().toStdString();
        QThread::msleep(50);
    }
    QThread::msleep(500);
    EXPECT_EQ(till.state(), QProcess::Running) << till.readAllStandardError().toStdString();
    till.kill();
    till.waitForFinished();
    EXPECT_EQ(sales(), 18);
}

TEST_F(TillProcess, AJobLeavesItsWorkInTheDatabaseFileAlone)
{
    {
        Database db;
        db.open(database());
        db.DeleteIndex(T("Products"), T("BarCodeIndex"));
    }
    const Ended ended = runJob(T("-REINDEX"));
    ASSERT_EQ(ended.status, 0) << ended.standardError.toStdString();
    EXPECT_FALSE(QFile::exists(database() + T("-wal")));
    EXPECT_FALSE(QFile::exists(databaseLockPath(database())));
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.filePath(T("copy.mdb"));
    ASSERT_TRUE(QFile::copy(database(), copy));
    Database db;
    db.open(copy, Database::OpenMode::ReadOnly);
    EXPECT_TRUE(db.indexExists(T("Products"), T("BarCodeIndex")));
}

} // namespace
} // namespace br
