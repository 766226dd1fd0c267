/*
 * Checks what happens to a database file on disk when it is opened, shared, closed, copied and
 * taken for work on the whole file. Each test makes its files in a temporary folder of its own,
 * acts on them through the layer, and then looks at the bytes, modes and neighbouring files left
 * behind. Where two programs must meet, a child process plays the other one, and both sides keep
 * step through signals. FileWork is the fixture for tests that take the file with
 * ExclusiveFileUse.
 */
#include "ChildProcess.h"
#include "db/DatabaseFileLock.h"
#include "db/DbConnection.h"
#include "DatabaseTestSupport.h"
#include "base/EndProgram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

namespace br {
namespace {

using dbtest::col;
using test::errorOf;
using test::fileBytes;
using test::T;

// A small database of this layer with one row, closed.
void makeDatabase(const QString &path)
{
    Database db;
    db.open(path, Database::OpenMode::Create);
    TableSpec t;
    t.name = T("Items");
    t.columns = {col("ID", FieldType::Text, 20)};
    db.CreateTable(t);
    db.Execute(T("INSERT INTO Items (ID) VALUES ('første')"), dbFailOnError);
    db.Close();
}

// SQL run on a file through SQLite alone, as another program would.
void rawSql(const QString &path, const char *sql)
{
    sqlite3 *h = nullptr;
    // ASSERT leaves only this helper, so a caller goes on after a failed open. The CREATE flag
    // lets the same call make a foreign file from nothing or work on one that is there.
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    // An EXPECT, not an ASSERT: after a failed statement the handle must still be closed below.
    EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
}

// Hidden files count too, and the names come sorted, so two listings of a folder can be compared
// with == to show that nothing was added or removed.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The rows of Items in a copy of the database file alone, without its log.
QStringList itemsInFileAlone(const QString &path)
{
    // The copy gets a folder of its own, where no -wal lies beside it, so a row that is still only
    // in the log does not show up. Declared before the database, the folder is removed after the
    // connection is gone.
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.filePath(T("copy.mdb"));
    // A failed copy gives a list no test expects, so it cannot pass for an empty table.
    if (!QFile::copy(path, copy))
        return {T("<no copy>")};
    Database db;
    db.open(copy, Database::OpenMode::ReadOnly);
    QStringList ids;
    for (auto rs = db.OpenRecordset(T("SELECT ID FROM Items ORDER BY ID"), dbOpenSnapshot); !rs->Eof(); rs->MoveNext())
        ids << rs->value(0).toText();
    return ids;
}

TEST(DatabaseFile, AFileOfAnotherProgramIsRefusedAndLeftAsItWas)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> make;
    };
    // SQLite itself takes a file of no bytes as an empty database, so that refusal must come from
    // the layer. The notes file leaves application_id at SQLite's default 0 and the last one sets
    // 7, which covers a file without a name and one with a foreign name.
    const Case cases[] = {
        {"empty file", [](const QString &p) { ASSERT_TRUE(test::writeBytes(p, QByteArray())); }},
        {"text file", [](const QString &p) { ASSERT_TRUE(test::writeBytes(p, QByteArray(4096, 'x'))); }},
        {"SQLite file of another program",
         [](const QString &p) { rawSql(p, "CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes (text) VALUES ('hei')"); }},
        {"SQLite file naming another program",
         [](const QString &p) { rawSql(p, "PRAGMA application_id = 7; CREATE TABLE t (x); INSERT INTO t VALUES (1)"); }},
    };
    for (const Case &c : cases) {
        for (const Database::OpenMode mode : {Database::OpenMode::Existing, Database::OpenMode::ReadOnly}) {
            QTemporaryDir dir;
            const QString path = dir.filePath(T("BrastelPOS.mdb"));
            c.make(path);
            // Taken after the file is made and before the open. The same bytes and names
            // afterwards mean that the refused open wrote nothing and left no log or lock file.
            const QByteArray before = fileBytes(path);
            const QStringList files = filesIn(dir.path());
            Database db;
            QString why;
            EXPECT_EQ(errorOf([&] { db.open(path, mode); }, &why), DbErr::NotADatabase) << c.name;
            EXPECT_FALSE(db.isOpen());
            EXPECT_EQ(fileBytes(path), before) << c.name;
            EXPECT_EQ(filesIn(dir.path()), files) << c.name;
        }
    }
}

TEST(DatabaseFile, ADatabaseMadeBeforeItsHeaderNamedTheProgramStillOpens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(T("BrastelPOS.mdb"));
    makeDatabase(path);
    // Zero is also what SQLite reports when application_id was never set. The notes file refused
    // in the test above has zero as well, so an open has to go by more than this number.
    rawSql(path, "PRAGMA application_id = 0");
    Database db;
    db.open(path);
    EXPECT_TRUE(db.tableExists(T("Items")));
}

TEST(DatabaseFile, AFileThatMayOnlyBeReadIsRefusedForWritingAndLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(T("BrastelPOS.mdb"));
    makeDatabase(path);
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // Permission bits do not hold back root, so the opens run as an ordinary user. Each step
    // returns its own number, and the one EXPECT at the end shows which failed.
    const int result = test::asOrdinaryUser(dir.path(), [&] {
        Database db;
        if (errorOf([&] { db.open(path); }) != DbErr::ReadOnly)
            return 1;
        if (filesIn(dir.path()) != QStringList{T("BrastelPOS.mdb")})
            return 2;
        // A reader is welcome.
        if (errorOf([&] { db.open(path, Database::OpenMode::ReadOnly); }) != 0)
            return 3;
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// The database holds the accounting system's password: it, its log files
// and its lock file are closed to other users, or shared with the folder's
// group, whatever the umask. So are the files the whole-file work makes.
TEST(DatabaseFile, ItsFilesAreClosedToOthersOrSharedWithTheFolderGroup)
{
    for (const test::FolderModeCase &c : test::folderModeCases) {
        SCOPED_TRACE(c.name());
        QTemporaryDir dir;
        // Must stand before the database is made, because a file gets its mode when it is created.
        test::FolderModeScope scope(c, dir.path());
        const QString path = dir.filePath(T("BrastelPOS.mdb"));
        makeDatabase(path);
        Database db;
        // Stays open while the modes are read: the log and lock files go away when the last
        // connection closes.
        db.open(path);
        db.Execute(T("INSERT INTO Items (ID) VALUES ('andre')"), dbFailOnError);
        const QString sidecars[] = {T(""), T("-wal"), T("-shm"), T("-lock")};
        for (const QString &suffix : sidecars)
            EXPECT_EQ(test::modeOf(path + suffix), c.newFile()) << suffix.toStdString();
        db.Close();

        Database::compactFile(path, dir.filePath(T("compact.mdb")));
        EXPECT_EQ(test::modeOf(dir.filePath(T("compact.mdb"))), c.newFile());
        Database::copyFile(path, dir.filePath(T("copy.mdb")));
        EXPECT_EQ(test::modeOf(dir.filePath(T("copy.mdb"))), c.newFile());
        Database copy;
        copy.open(dir.filePath(T("copy.mdb")));
        // The rows are 'første' from makeDatabase and 'andre' from above.
        EXPECT_EQ(copy.OpenRecordset(T("SELECT count(*) FROM Items"), dbOpenSnapshot)->value(0).toInteger(), 2);
    }
}

TEST(DatabaseFile, TheLastConnectionToCloseWritesTheLogIntoTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(T("BrastelPOS.mdb"));
    makeDatabase(path);
    Database first, second;
    first.open(path);
    second.open(path);
    // The new row goes to the -wal file first. Closing the first connection must leave that file
    // alone; closing the second must move the row into the database, which the copy taken without
    // the log proves.
    first.Execute(T("INSERT INTO Items (ID) VALUES ('andre')"), dbFailOnError);
    first.Close();
    EXPECT_TRUE(QFile::exists(path + T("-wal"))); // the other connection still reads it
    second.Close();
    EXPECT_FALSE(QFile::exists(path + T("-wal")));
    EXPECT_EQ(itemsInFileAlone(path), (QStringList{T("andre"), T("første")}));
}

// A search reads a whole table: the read-write and the read-only connections
// keep and map as much as the file holds, in whole 8 MB, at most 64 MB.
TEST(DatabaseFile, ConnectionsCacheAndMapTheirFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(T("BrastelPOS.mdb"));
    makeDatabase(path);
    const auto pragma = [](sqlite3 *h, const char *name) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(h, (std::string("PRAGMA ") + name).c_str(), -1, &s, nullptr);
        const qint64 value = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
        sqlite3_finalize(s);
        return value;
    };
    constexpr qint64 mb = 1 << 20;
    for (const auto mode : {Database::OpenMode::Existing, Database::OpenMode::ReadOnly}) {
        Database db;
        db.open(path, mode);
        // SQLite takes a negative cache_size as KiB and a positive one as pages, while mmap_size
        // is in bytes. The small file is rounded up to one step of 8 MB, so the cache reads -8192
        // and the map 8388608.
        EXPECT_EQ(pragma(db.connection()->handle(), "cache_size"), -8 * 1024);
        EXPECT_EQ(pragma(db.connection()->handle(), "mmap_size"), 8 * mb);
    }
    Database db;
    db.open(path, Database::OpenMode::ReadOnly);
    // Only the size of this file counts, so it need not be a database: fitPageCache gets its name
    // together with the handle of the connection opened above.
    QFile grown(dir.filePath(T("grown.mdb")));
    ASSERT_TRUE(grown.open(QIODevice::WriteOnly));
    // File size and expected cache: 9 MB goes up to two steps, 16 MB; 64 MB is exactly the limit;
    // 100 MB is cut to it. For the first pair cache_size must read -16777216 / 1024 = -16384.
    const std::pair<qint64, qint64> sizes[] = {{9 * mb, 16 * mb}, {64 * mb, 64 * mb}, {100 * mb, 64 * mb}};
    for (const auto &[file, cache] : sizes) {
        ASSERT_TRUE(grown.resize(file));
        fitPageCache(db.connection()->handle(), grown.fileName());
        EXPECT_EQ(pragma(db.connection()->handle(), "cache_size"), -cache / 1024) << file;
        EXPECT_EQ(pragma(db.connection()->handle(), "mmap_size"), cache) << file;
    }
}

TEST(DatabaseFile, TheProgramsEndClosesItsConnectionsFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(T("BrastelPOS.mdb"));
    makeDatabase(path);
    // Run in a child because EndProgram ends the whole process. Should that call return, the child
    // ends with 1 and the check on wait fails.
    test::ChildProcess child([&](test::ChildProcess &) {
        setEndProgramHandler(nullptr);
        Database db;
        db.open(path);
        db.Execute(T("INSERT INTO Items (ID) VALUES ('andre')"), dbFailOnError);
        EndProgram(0); // the real end: nothing unwinds
        return 1;
    });
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.wait(), 0);
    EXPECT_FALSE(QFile::exists(path + T("-wal")));
    EXPECT_FALSE(QFile::exists(databaseLockPath(path)));
    EXPECT_EQ(itemsInFileAlone(path), (QStringList{T("andre"), T("første")}));
}

// Starts each test with a closed database of one row, so nobody has the file in use until the test
// opens it.
class FileWork : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(T("BrastelPOS.mdb"));
        makeDatabase(path);
    }

    // Takes the file and lets it go again as use leaves the lambda, so a probe that succeeds holds
    // nothing afterwards. Returns the error number, or 0 when the file could be taken.
    int useError()
    {
        return errorOf([&] { ExclusiveFileUse use(path); });
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(FileWork, ConnectionsShareTheFileAndFileWorkWaitsForThemAll)
{
    Database till, dayEnd;
    till.open(path);
    dayEnd.open(path);
    EXPECT_EQ(useError(), DbErr::InUse);
    till.Close();
    EXPECT_EQ(useError(), DbErr::InUse);
    dayEnd.Close();
    EXPECT_EQ(useError(), 0);
    // The last one to let the lock go takes its file away.
    EXPECT_EQ(filesIn(dir.path()), QStringList{T("BrastelPOS.mdb")});
}

// Taking the file for the work makes its lock file, and an open for
// writing its log files: in a folder the program may not write, that is
// told as any write there is, by its cause and what to do, and the folder
// is left as it was.
TEST(DatabaseFile, AFolderThatMayNotBeWrittenIsToldByItsCause)
{
    QTemporaryDir dir;
    const QString shop = dir.filePath(T("shop"));
    ASSERT_TRUE(QDir().mkpath(shop));
    const QString path = shop + T("/BrastelPOS.mdb");
    makeDatabase(path);
    // The file stays writable for everyone and only its folder loses the write bits, so the
    // refusal must stem from the folder. Reading and entering the folder stay allowed, which the
    // listing at the end needs.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
                                                | QFile::ReadOther | QFile::WriteOther));
    ASSERT_TRUE(QFile::setPermissions(shop, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                                | QFile::ReadOther | QFile::ExeOther));
    const int result = test::asOrdinaryUser(dir.path(), [&] {
        try {
            ExclusiveFileUse use(path);
            return 1;
        } catch (const DbError &e) {
            if (e.number() != DbErr::NoWriteAccess)
                return 2;
            if (!e.description().startsWith(T("Programmet kan ikke skrive til filen eller mappen"))
                || !e.description().contains(T("Gi programmet lov til å skrive der")))
                return 3;
            if (!e.description().contains(databaseLockPath(path)))
                return 4;
        }
        // So is an open for writing.
        Database db;
        if (errorOf([&] { db.open(path); }) != DbErr::NoWriteAccess)
            return 5;
        return filesIn(shop) == QStringList{T("BrastelPOS.mdb")} ? 0 : 6;
    });
    // Gives the owner write access back, without which the temporary folder could not remove its
    // contents.
    QFile::setPermissions(shop, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(result, 0);
}

TEST_F(FileWork, TheWorkOpensItsOwnConnectionsAndMayBeTakenAgain)
{
    ExclusiveFileUse use(path);
    Database db;
    db.open(path);
    // Here the file is taken again by the process that already holds it, with a connection open.
    // That connection alone would give InUse, as in the test with two connections; under the outer
    // use it does not.
    EXPECT_EQ(useError(), 0);
    db.Execute(T("DELETE FROM Items"), dbFailOnError);
    db.Close();
    // Neither the end of the inner use nor the closing of db may remove the lock file while the
    // outer use still holds it.
    EXPECT_TRUE(QFile::exists(databaseLockPath(path)));
}

TEST_F(FileWork, ATillInAnotherProcessKeepsTheWorkOut)
{
    test::ChildProcess till([&](test::ChildProcess &self) {
        Database db;
        db.open(path);
        // Signals only after the open, so the parent's attempt surely meets a file in use.
        self.signal();
        self.waitForSignal(); // until the parent has tried
        return 0;
    });
    ASSERT_TRUE(till.started() && till.waitForSignal());
    EXPECT_EQ(useError(), DbErr::InUse);
    till.signal();
    EXPECT_EQ(till.wait(), 0);
    EXPECT_EQ(useError(), 0);
}

TEST_F(FileWork, AnotherSQLiteProgramKeepsTheWorkOut)
{
    test::ChildProcess tool([&](test::ChildProcess &self) {
        // Knows nothing of the lock file; holds SQLite's own lock on the file.
        sqlite3 *h = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
        // Opening the handle does not yet read the file; the first statement does. In WAL mode the
        // connection then keeps a shared lock on the database until it is closed, and that is what
        // the work must notice.
        sqlite3_exec(h, "PRAGMA journal_mode=WAL; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        self.signal();
        self.waitForSignal();
        sqlite3_close(h);
        return 0;
    });
    ASSERT_TRUE(tool.started() && tool.waitForSignal());
    EXPECT_EQ(useError(), DbErr::InUse);
    tool.signal();
    EXPECT_EQ(tool.wait(), 0);
    EXPECT_EQ(useError(), 0);
}

TEST_F(FileWork, AnOpenInAnotherProcessWaitsUntilTheWorkHasEnded)
{
    auto use = std::make_unique<ExclusiveFileUse>(path);
    test::ChildProcess till([&](test::ChildProcess &self) {
        // Signals before the open, not after: the parent waits for this signal before it lets the
        // file go, and the open waits for the parent, so the other order would block both.
        self.signal();
        Database db;
        try {
            db.open(path);
        } catch (const DbError &e) {
            // 2 means the open gave up with InUse, 1 another database error, and 3 below an opened
            // file without its table.
            return e.number() == DbErr::InUse ? 2 : 1;
        }
        return db.tableExists(T("Items")) ? 0 : 3;
    });
    ASSERT_TRUE(till.started() && till.waitForSignal());
    // Gives the child time to get into its open while the file is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    use.reset();
    EXPECT_EQ(till.wait(), 0);
}

} // namespace
} // namespace br
