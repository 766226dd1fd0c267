/*
 * Times five maintenance jobs of the till (backup, restore, repair, index rebuild and clean-up)
 * once through the back office's menu handlers and once as plain SQLite work on the same file. The
 * constructor fills a private database from the bench's own, keeps an untouched copy and leaves
 * the till open on it, with the prompt and the end-of-program handler replaced until the
 * destructor. Layer samples run with the till open; raw samples close it first and reopen it
 * afterwards, outside the timing. Clean-up samples of both kinds start from the untouched copy,
 * because the job deletes rows.
 */
#include "MaintenanceRoad.h"
#include "BenchMachine.h"

#include "BenchRegister.h"

#include "backoffice/BackOfficeMenu.h"
#include "base/EndProgram.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "core/Schema.h"
#include "db/TextCollation.h"
#include "prompt/OperatorPrompt.h"

#include <QDir>
#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace br::bench {

namespace {

double wallNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The setup before and the reopening after a sample stay outside this call, so they don't count.
// An exception leaving the work would lose the sample, which is why the clean-up's is caught
// inside it.
MaintenanceTimes timed(const std::function<void()> &work)
{
    const double w0 = wallNow(), c0 = processCpuSeconds();
    work();
    return {wallNow() - w0, processCpuSeconds() - c0};
}

// The peak is a high-water mark that never falls. The difference of two readings is therefore only
// the growth beyond the earlier peak, and 0 when the work stayed below it.
long peakResidentKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Ends the process and never returns, so callers go on without testing again. Nothing is unwound:
// the road's destructor does not run and its folder stays on disk.
void fail(sqlite3 *h, const char *what)
{
    std::fprintf(stderr, "maintenance bench: %s: %s\n", what, h ? sqlite3_errmsg(h) : "");
    std::exit(2);
}

void execOrFail(sqlite3 *h, const std::string &sql)
{
    if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(h, sql.c_str());
}

// Registered functions belong to one connection in SQLite, so every handle needs its own
// registration. A negative cache size counts KiB: 65536 KiB is 64 MiB. The caller closes the
// handle.
sqlite3 *openFile(const QString &path, int flags)
{
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &h, flags, nullptr) != SQLITE_OK)
        fail(h, "open");
    registerTextFunctions(h);
    sqlite3_busy_timeout(h, 5000);
    execOrFail(h, "PRAGMA cache_size = -65536");
    return h;
}

// A read-only descriptor is enough for fsync and also works for a folder, which putInPlace()
// relies on. A path that cannot be opened is skipped silently.
void syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void removeWithLogs(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// A file written beside its target takes its place: synced, renamed, the
// folder synced.
void putInPlace(const QString &work, const QString &target)
{
    // The contents must be on disk before the rename; otherwise a power cut could leave the
    // target's name on an incomplete file. Syncing the folder afterwards makes the rename itself
    // last.
    syncFile(work);
    // The system's rename replaces an existing target in one step, where QFile::rename would
    // refuse. Both names must lie on the same file system, which holds as work files are made
    // beside their targets.
    if (::rename(QFile::encodeName(work).constData(), QFile::encodeName(target).constData()) != 0)
        fail(nullptr, "rename");
    syncFile(QFileInfo(target).absolutePath());
}

void integrityCheck(const QString &path)
{
    sqlite3 *h = openFile(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &s, nullptr);
    // A sound database gives the single row "ok"; otherwise the first row describes a problem, so
    // reading one row is enough.
    if (sqlite3_step(s) != SQLITE_ROW || std::string(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))) != "ok")
        fail(h, "integrity_check");
    sqlite3_finalize(s);
    sqlite3_close(h);
}

// SQLite's backup API from one file into a new one beside the target, then
// in place.
void rawCopy(const QString &from, const QString &to, bool check)
{
    const QString work = to + QStringLiteral(".new");
    removeWithLogs(work);
    sqlite3 *src = openFile(from, SQLITE_OPEN_READONLY);
    sqlite3 *dst = openFile(work, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
    // With -1 all pages are copied in one call, so anything but SQLITE_DONE means the copy is
    // incomplete.
    if (!b || sqlite3_backup_step(b, -1) != SQLITE_DONE)
        fail(dst, "backup");
    // The backup must be finished before the connections close, since SQLite refuses to close a
    // handle with an unfinished backup.
    sqlite3_backup_finish(b);
    sqlite3_close(src);
    sqlite3_close(dst);
    if (check)
        integrityCheck(work);
    removeWithLogs(work + QStringLiteral("-journal"));
    QFile::remove(work + QStringLiteral("-wal"));
    QFile::remove(work + QStringLiteral("-shm"));
    putInPlace(work, to);
}

// Answers as the administrator would: Yes to every question, OK to every
// message, the cut-off date to the clean-up's input box.
class Operator final : public OperatorPrompt
{
public:
    MsgResult messageBox(const QString &, MsgButtons buttons, MsgIcon, const QString &) override
    {
        const std::vector<MsgResult> b = buttonsOf(buttons);
        return std::find(b.begin(), b.end(), MsgResult::Yes) != b.end() ? MsgResult::Yes : b.front();
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &, bool) override
    {
        // The same day as cutOff below, in the form typed by the operator. Change both together,
        // or the layer and the raw road delete different sales.
        return QStringLiteral("31.12.2023");
    }
    void showForm(Form &, bool) override {}
};

// Year, month and day as one number, so that comparing integers compares days: 20231231 is deleted
// by <=, 20240101 stays.
constexpr qint32 cutOff = 20231231;

} // namespace

struct MaintenanceRoad::Private
{
    QString folder, database, pristine, backup;
    Operator answers;
    OperatorPrompt *oldPrompt = nullptr;
    EndProgramHandler oldEnd = nullptr;
    long cleanUpGrowth = 0;
    // The set's indexes as the layer makes them, by table.
    struct TableIndexes
    {
        std::string table;
        std::vector<std::string> creates;
    };
    std::vector<TableIndexes> indexes;

    void openTill()
    {
        OpenConnections();
        OpenTables();
    }
    void closeTill()
    {
        CloseTables();
        CloseConnections();
    }
    // The database as it was made, before a sample that changes it.
    void putBackPristine()
    {
        closeTill();
        // The old file must go first because QFile::copy does not overwrite, and its log must go
        // too, as it belongs to the replaced contents.
        removeWithLogs(database);
        QFile::copy(pristine, database);
        openTill();
    }
};

MaintenanceRoad::MaintenanceRoad(sqlite3 *source, const QString &folder, int sales) : d(new Private)
{
    d->folder = QDir(folder).filePath(QStringLiteral("maintenance"));
    QDir().mkpath(d->folder);
    d->database = QDir(d->folder).filePath(QStringLiteral("BrastelPOS.mdb"));
    d->pristine = QDir(d->folder).filePath(QStringLiteral("pristine.mdb"));
    d->backup = QDir(d->folder).filePath(QStringLiteral("BrastelPOS.BKK"));
    removeWithLogs(d->database);
    std::fprintf(stderr, "Filling %s...\n", qPrintable(d->database));
    {
        sqlite3 *dst = openFile(d->database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        sqlite3_backup *b = sqlite3_backup_init(dst, "main", source, "main");
        if (!b || sqlite3_backup_step(b, -1) != SQLITE_DONE)
            fail(dst, "copy of the bench database");
        sqlite3_backup_finish(b);
        // SQLite cannot switch to WAL inside a transaction, so this comes before BEGIN. The mode
        // is stored in the file and so carries over to copies of it.
        execOrFail(dst, "PRAGMA journal_mode=WAL");
        execOrFail(dst, "BEGIN");
        execOrFail(dst, "DELETE FROM SalesLines");
        execOrFail(dst, "DELETE FROM Sales");
        // Settled sales of 20 lines as the till leaves them: 17 products, the cash, TOTAL and VAT.
        bench::SalesWriter writer(dst);
        const QDate first(2023, 1, 1);
        const int days = int(first.daysTo(QDate(2024, 12, 31))) + 1;
        for (int i = 0; i < sales; ++i) {
            // Spreads the sales evenly over the 731 days of 2023 and 2024. With 1000 sales, number
            // 499 gets offset 364 (31.12.2023) and number 500 offset 365 (1.1.2024), so about half
            // fall to the clean-up. The 64-bit product keeps a large count from overflowing.
            const QDate day = first.addDays(qint64(i) * days / sales);
            bench::TillSaleHead head;
            head.id = i + 1;
            head.when = QDateTime(day, QTime(12, 0));
            head.type = SalesTypeCode::InProgress;
            head.dayEndNo = 1 + qint64(i) * days / sales;
            head.dayEndDate = QDateTime(day, QTime(21, 30));
            bench::TillSale sale(head);
            for (int l = 1; l <= 17; ++l) {
                bench::TillProduct product;
                // Each sale takes 17 consecutive numbers from a block of 20, and the numbers start
                // over after 5000 sales: sale 0 has P1 to P17, and so has sale 5000.
                product.id = QStringLiteral("P%1").arg((i * 20 + l) % 100000);
                product.description = QStringLiteral("Vare");
                product.price = 25;
                sale.product(product);
            }
            sale.pay(TransTypeCode::Cash, QStringLiteral("Kontant"), sale.roundedDue());
            sale.close();
            writer.write(sale);
        }
        execOrFail(dst, "COMMIT");
        bench::requireClosed(QString::fromUtf8(sqlite3_db_filename(dst, "main")), writer.closedSales(), "the two years");
        // Moves the whole log into the main file, since only that file is copied as the pristine
        // one.
        execOrFail(dst, "PRAGMA wal_checkpoint(TRUNCATE)");
        for (const TableIndexSet &set : rebuiltIndexes()) {
            Private::TableIndexes t{set.table.toStdString(), {}};
            sqlite3_stmt *s = nullptr;
            // Indexes SQLite makes itself for UNIQUE or PRIMARY KEY have no SQL text and cannot be
            // dropped, so they are left out. The rebuild in raw() filters the same way.
            sqlite3_prepare_v2(dst,
                               "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL "
                               "ORDER BY rowid",
                               -1, &s, nullptr);
            sqlite3_bind_text(s, 1, t.table.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(s) == SQLITE_ROW)
                t.creates.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
            sqlite3_finalize(s);
            d->indexes.push_back(std::move(t));
        }
        sqlite3_close(dst);
    }
    QFile::remove(d->pristine);
    QFile::copy(d->database, d->pristine);

    d->oldPrompt = setPrompt(&d->answers);
    // Turns the end of the program into a ProgramEnded exception, which layer() catches around the
    // clean-up.
    d->oldEnd = setEndProgramHandler(throwProgramEnded);
    resetGlobalState();
    // Set after the reset, which would otherwise undo it, and before the till is opened.
    gs().Datapath = d->folder;
    gs().AppTitle = QStringLiteral("BrastelPOS");
    d->openTill();
}

MaintenanceRoad::~MaintenanceRoad()
{
    // An exception escaping a destructor would end the process, and the handlers below must be put
    // back in any case: the prompt in use is a member of d, freed right after.
    try {
        d->closeTill();
    } catch (...) {
    }
    resetGlobalState();
    setEndProgramHandler(d->oldEnd);
    setPrompt(d->oldPrompt);
    QDir(d->folder).removeRecursively();
}

MaintenanceTimes MaintenanceRoad::layer(Kind kind)
{
    if (kind == Kind::CleanUp)
        d->putBackPristine();
    gs().IsAdministrator = gs().IsSuperuser = true;
    const long before = peakResidentKb();
    const MaintenanceTimes t = timed([&] {
        switch (kind) {
        case Kind::Backup:
            mnuSystemBackup_Click();
            break;
        case Kind::Restore:
            mnuSystemRestore_Click();
            break;
        case Kind::Repair:
            mnuSystemRepair_Click();
            break;
        case Kind::Rebuild:
            mnuSystemReindex_Click();
            break;
        case Kind::CleanUp:
            try {
                mnuCleanUp_Click();
            } catch (const ProgramEnded &) {
                // The clean-up ends the till; the bench goes on.
            }
            break;
        }
    });
    if (kind == Kind::CleanUp) {
        d->cleanUpGrowth += peakResidentKb() - before;
        // When the clean-up has closed the database on its way out, the till is opened again so
        // that the next sample finds it as usual.
        if (!gs().db)
            d->openTill();
    }
    return t;
}

MaintenanceTimes MaintenanceRoad::raw(Kind kind)
{
    if (kind == Kind::CleanUp)
        d->putBackPristine();
    // The jobs below rename new files over the database; a till still open would go on using the
    // replaced one.
    d->closeTill();
    const QString &db = d->database;
    const auto repair = [&] {
        const QString work = QDir(d->folder).filePath(QStringLiteral("BrastelPOS.foo"));
        rawCopy(db, d->backup, false);
        // VACUUM INTO refuses a target that already has contents, so remains of an earlier run
        // must go.
        removeWithLogs(work);
        sqlite3 *h = openFile(d->backup, SQLITE_OPEN_READONLY);
        execOrFail(h, "VACUUM INTO '" + work.toStdString() + "'");
        sqlite3_close(h);
        integrityCheck(work);
        putInPlace(work, db);
    };
    const MaintenanceTimes t = timed([&] {
        switch (kind) {
        case Kind::Backup:
            rawCopy(db, d->backup, true);
            break;
        case Kind::Restore:
            // The backup is checked before the database is touched, and must exist already, for
            // instance from a raw Backup sample. The current database is kept as a copy before it
            // is replaced.
            integrityCheck(d->backup);
            rawCopy(db, QDir(d->folder).filePath(QStringLiteral("BrastelPOS.bk~")), false);
            rawCopy(d->backup, db, false);
            break;
        case Kind::Repair:
            repair();
            break;
        case Kind::Rebuild: {
            sqlite3 *h = openFile(db, SQLITE_OPEN_READWRITE);
            execOrFail(h, "PRAGMA synchronous=FULL");
            for (const Private::TableIndexes &t : d->indexes) {
                execOrFail(h, "BEGIN IMMEDIATE");
                std::vector<std::string> names;
                sqlite3_stmt *s = nullptr;
                sqlite3_prepare_v2(h, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL",
                                   -1, &s, nullptr);
                sqlite3_bind_text(s, 1, t.table.c_str(), -1, SQLITE_TRANSIENT);
                while (sqlite3_step(s) == SQLITE_ROW)
                    names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
                // The names are collected and the query finished before the first DROP INDEX,
                // which SQLite refuses while a statement is still reading.
                sqlite3_finalize(s);
                for (const std::string &name : names)
                    execOrFail(h, "DROP INDEX \"" + name + "\"");
                for (const std::string &create : t.creates)
                    execOrFail(h, create);
                execOrFail(h, "COMMIT");
            }
            sqlite3_close(h);
            integrityCheck(db);
            break;
        }
        case Kind::CleanUp: {
            rawCopy(db, QDir(d->folder).filePath(QStringLiteral("BrastelPOS.bks")), true);
            sqlite3 *h = openFile(db, SQLITE_OPEN_READWRITE);
            execOrFail(h, "PRAGMA synchronous=FULL");
            // One transaction for both tables, so that no sale is left without its lines or the
            // other way round.
            execOrFail(h, "BEGIN IMMEDIATE");
            execOrFail(h, "DELETE FROM SalesLines WHERE SalesDate <= " + std::to_string(cutOff));
            execOrFail(h, "DELETE FROM Sales WHERE SalesDate <= " + std::to_string(cutOff));
            execOrFail(h, "COMMIT");
            sqlite3_close(h);
            // Deleting only frees pages inside the file; the repair's VACUUM INTO writes a compact
            // one. It also overwrites the backup with the cleaned database.
            repair();
            break;
        }
        }
    });
    d->openTill();
    return t;
}

// The raw Backup without its integrity check, so the difference between the two is what the check
// costs.
MaintenanceTimes MaintenanceRoad::rawCopyOnly()
{
    d->closeTill();
    const MaintenanceTimes t = timed([&] { rawCopy(d->database, d->backup, false); });
    d->openTill();
    return t;
}

// The sum over the layer's clean-up samples, in the unit of ru_maxrss (KB on Linux); raw samples
// add nothing.
long MaintenanceRoad::cleanUpMemoryGrowth() const
{
    return d->cleanUpGrowth;
}

} // namespace br::bench
