#include "db/DbConnection.h"
#include "db/ConnectionHolders.h"

#include "db/ColumnTypes.h"
#include "db/DatabaseFileLock.h"
#include "db/DiskErrnoVfs.h"
#include "base/EndProgram.h"
#include "base/FileFailure.h"
#include "base/FileModes.h"
#include "db/LikeRanges.h"
#include "db/PackedRows.h"
#include "db/SqlDialect.h"
#include "db/SqlTokens.h"
#include "db/TextCollation.h"
#include "prompt/OpenWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <mutex>
#include <map>
#include <set>
#include <thread>

namespace br {

namespace {

constexpr size_t lruSize = 64;
constexpr qsizetype planCacheSize = 256;

// The text after "prefix" up to the end or a blank, quotes taken off.
QString nameAfter(const QString &message, const QString &prefix)
{
    const int at = message.indexOf(prefix, 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    QString rest = message.mid(at + prefix.size()).trimmed();
    const int space = rest.indexOf(u' ');
    if (space >= 0)
        rest.truncate(space);
    if (rest.startsWith(u'"') || rest.startsWith(u'\''))
        rest = rest.mid(1, rest.size() - 2);
    if (rest.startsWith(QLatin1String("main.")))
        rest = rest.mid(5);
    return rest;
}

} // namespace

int TableInfo::column(const QString &name) const
{
    // Callers mostly name a column as it is stored: no folding needed then.
    const auto exact = columnByName.constFind(name);
    if (exact != columnByName.constEnd())
        return exact.value();
    return columnByKey.value(nameKey(name), -1);
}

int TableInfo::index(const QString &name) const
{
    for (size_t i = 0; i < indexes.size(); ++i) {
        if (indexes[i].name == name)
            return int(i);
    }
    const QString key = nameKey(name);
    for (size_t i = 0; i < indexes.size(); ++i) {
        if (nameKey(indexes[i].name) == key)
            return int(i);
    }
    return -1;
}

QString nameKey(const QString &name)
{
    QString n = name.trimmed();
    if (n.size() >= 2 && n.startsWith(u'[') && n.endsWith(u']'))
        n = n.mid(1, n.size() - 2);
    return n.toCaseFolded();
}

QString quoteName(const QString &name)
{
    QString n = name;
    if (n.size() >= 2 && n.startsWith(u'[') && n.endsWith(u']'))
        n = n.mid(1, n.size() - 2);
    n.replace(u'"', QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

namespace {

// A failure the engine tells in words this layer does not sort.
QString unknownFailure(const QString &message)
{
    return withDetail(QStringLiteral("Databasen meldte en feil. Prøv igjen. Kommer feilen tilbake, gi denne meldingen "
                                     "til den som har satt opp programmet."),
                      message);
}

} // namespace

namespace {

// What the disk said, for the operator: a full disk, a file or folder that
// cannot be written, a failing disk. Null when the failure is none of these.
std::optional<DbError> diskError(int primary, int extendedRc, const QString &message, int systemErrno)
{
    const QString detail = systemErrno != 0
                               ? QStringLiteral("%1 (%2)").arg(message, QString::fromLocal8Bit(std::strerror(systemErrno)))
                               : message;
    const bool ioError = primary == SQLITE_IOERR;
    // A log file that could not be made is a write the disk refused too.
    const bool notMade = primary == SQLITE_CANTOPEN;
    if (primary == SQLITE_FULL || ((ioError || notMade) && (systemErrno == ENOSPC || systemErrno == EDQUOT)))
        return DbError(DbErr::DiskFull,
                       withDetail(QStringLiteral("Disken er full, så databasen kan ikke lagre endringen. Frigjør plass "
                                                 "på disken og prøv igjen; det som var lagret før, er i behold."),
                                  detail));
    if (((ioError || primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN)
         && (systemErrno == EROFS || systemErrno == EACCES || systemErrno == EPERM))
        || extendedRc == SQLITE_READONLY_DIRECTORY)
        return DbError(DbErr::NoWriteAccess,
                       withDetail(QStringLiteral("Programmet kan ikke skrive til databasefilen: den eller mappen er "
                                                 "skrivebeskyttet, eller programmet mangler rettigheter. Gi programmet "
                                                 "lov til å skrive der, og prøv igjen."),
                                  detail));
    if ((ioError && extendedRc != SQLITE_IOERR_NOMEM) || (notMade && systemErrno == EIO))
        return DbError(DbErr::DiskError,
                       withDetail(QStringLiteral("Disken meldte en feil da databasen skulle lese eller skrive. Det som "
                                                 "var lagret før, er i behold. Prøv igjen. Kommer feilen tilbake, "
                                                 "kan disken være skadet: ta en sikkerhetskopi og få disken sjekket."),
                                  detail));
    return std::nullopt;
}

} // namespace

DbError errorFor(int rc, int extendedRc, const QString &message, int systemErrno)
{
    const int primary = rc & 0xFF;
    if (std::optional<DbError> disk = diskError(primary, extendedRc, message, systemErrno))
        return *disk;
    if (primary == SQLITE_CONSTRAINT) {
        const QString field = [&] {
            for (const char *p : {"br_type_", "br_size_", "br_range_", "br_zl_"}) {
                const QString n = nameAfter(message, QLatin1String(p));
                if (!n.isEmpty())
                    return n;
            }
            return QString();
        }();
        if (message.contains(QLatin1String("br_type_")))
            return DbError(DbErr::TypeConversion,
                           QStringLiteral("Feil ved konvertering av datatype: verdien passer ikke i feltet '%1'.").arg(field));
        if (message.contains(QLatin1String("br_size_")))
            return DbError(DbErr::FieldTooSmall,
                           QStringLiteral("Feltet '%1' er for lite til å ta imot så mye data som du prøvde å legge inn.").arg(field));
        if (message.contains(QLatin1String("br_range_")))
            return DbError(DbErr::NumericOverflow, QStringLiteral("Tallet er utenfor det feltet '%1' kan ta imot.").arg(field));
        if (message.contains(QLatin1String("br_zl_")))
            return DbError(DbErr::ZeroLength, QStringLiteral("Feltet '%1' kan ikke være en tom tekst.").arg(field));
        if (extendedRc == SQLITE_CONSTRAINT_COMMITHOOK)
            return DbError(DbErr::NoTransaction,
                           QStringLiteral("Transaksjonen ble avbrutt av en tidligere feil, og ingenting av den er "
                                          "lagret. Denne endringen lagres heller ikke; gjør arbeidet på nytt når "
                                          "feilen er rettet."));
        if (extendedRc == SQLITE_CONSTRAINT_NOTNULL) {
            const QString col = nameAfter(message, QStringLiteral("NOT NULL constraint failed:"));
            return DbError(DbErr::RequiredNull, QStringLiteral("Feltet '%1' kan ikke ha verdien Null.").arg(col));
        }
        if (extendedRc == SQLITE_CONSTRAINT_UNIQUE || extendedRc == SQLITE_CONSTRAINT_PRIMARYKEY)
            return DbError(DbErr::DuplicateKey,
                           withDetail(QStringLiteral("Endringen ville gitt samme verdi to ganger i en indeks eller nøkkel som ikke tillater det."), message));
        return DbError(DbErr::General, unknownFailure(message));
    }
    switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbError(DbErr::Locked, QStringLiteral("Kunne ikke oppdatere; databasen er låst av en annen bruker."));
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return DbError(DbErr::NotADatabase,
                       withDetail(QStringLiteral("Filen er ikke en database for dette programmet, eller den er skadet. "
                                                 "Kontroller at innstillingen peker på riktig fil, eller hent filen "
                                                 "fra sikkerhetskopien."),
                                  message));
    case SQLITE_CANTOPEN:
        return DbError(DbErr::FileNotFound,
                       withDetail(QStringLiteral("Kunne ikke åpne databasefilen. Kontroller at filen og mappen finnes, "
                                                 "og at programmet har lov til å lese og skrive der."),
                                  message));
    case SQLITE_READONLY:
        return DbError(DbErr::ReadOnly, QStringLiteral("Kan ikke oppdatere: databasen kan bare leses."));
    default:
        break;
    }
    if (message.startsWith(QLatin1String("no such table:"))) {
        const QString t = nameAfter(message, QStringLiteral("no such table:"));
        return DbError(DbErr::NoSuchTable,
                       QStringLiteral("Finner ikke tabellen eller spørringen '%1'. Kontroller at den finnes, og at navnet er stavet riktig.").arg(t));
    }
    if (message.startsWith(QLatin1String("no such column:"))) {
        const QString c = nameAfter(message, QStringLiteral("no such column:"));
        return DbError(DbErr::TooFewParameters, QStringLiteral("For få parametere: spørringen nevner '%1', som ikke er noe felt.").arg(c));
    }
    if (message.startsWith(QLatin1String("no such index:")))
        return DbError(DbErr::NoSuchIndex, QStringLiteral("'%1' er ikke en indeks i denne tabellen.").arg(nameAfter(message, QStringLiteral("no such index:"))));
    if (message.startsWith(QLatin1String("duplicate column name:")))
        return DbError(DbErr::FieldTwice, QStringLiteral("Feltet '%1' er definert mer enn én gang.").arg(nameAfter(message, QStringLiteral("duplicate column name:"))));
    if (message.startsWith(QLatin1String("table ")) && message.endsWith(QLatin1String("already exists")))
        return DbError(DbErr::TableExists, QStringLiteral("Tabellen %1 finnes allerede.").arg(nameAfter(message, QStringLiteral("table "))));
    if (message.startsWith(QLatin1String("index ")) && message.endsWith(QLatin1String("already exists")))
        return DbError(DbErr::IndexExists, QStringLiteral("Indeksen finnes allerede."));
    if (message.startsWith(QLatin1String("no such function:")))
        return DbError(DbErr::UndefinedFunction, QStringLiteral("Udefinert funksjon '%1' i uttrykket.").arg(nameAfter(message, QStringLiteral("no such function:"))));
    if (message.contains(QLatin1String("syntax error")) || message.contains(QLatin1String("unrecognized token"))
        || message.contains(QLatin1String("incomplete input")) || message.contains(QLatin1String("misuse of")))
        return DbError(DbErr::QuerySyntax,
                       withDetail(QStringLiteral("Syntaksfeil i spørreuttrykket. Kontroller spørringen."), message));
    return DbError(DbErr::General, unknownFailure(message));
}

DbError errorOf(sqlite3 *h, int rc)
{
    if (!h)
        return errorFor(rc, rc, QString());
    // The error of the write or sync that failed, where our file system saw
    // one; the engine's own is read later and is often gone by then.
    const int disk = takeLastDiskErrno();
    const int primary = rc & 0xFF;
    // A file that could not be made (a log, a journal): the engine's own
    // error is that of its try for reading only, after.
    const int extended = sqlite3_extended_errcode(h);
    const bool noted = primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN
                       || extended == SQLITE_READONLY_DIRECTORY;
    const int systemErrno = disk != 0 && noted ? disk : sqlite3_system_errno(h);
    return errorFor(rc, extended, QString::fromUtf8(sqlite3_errmsg(h)), systemErrno);
}

bool DbConnection::transactionLost() const
{
    return m_db && transactionLevel > 0 && sqlite3_get_autocommit(m_db) != 0;
}

DbConnection::~DbConnection()
{
    close();
}

void createDatabaseFile(const QString &path)
{
    const int fd = createFile(QFile::encodeName(path), O_RDWR);
    if (fd < 0) {
        const int err = errno;
        if (err == EEXIST)
            throw DbError(DbErr::DatabaseExists, QStringLiteral("Databasen '%1' finnes allerede.").arg(path));
        // A full or failing disk, a folder that may not be written: told by its cause.
        if (!fileFailureCause(err).isEmpty())
            throw fileDbError(QStringLiteral("Kan ikke opprette databasefilen '%1'").arg(path), err);
        throw DbError(DbErr::FileNotFound,
                      withDetail(QStringLiteral("Kan ikke opprette databasefilen '%1'. Kontroller at mappen finnes, og "
                                                "at programmet har lov til å skrive der.")
                                     .arg(path),
                                 QString::fromLocal8Bit(std::strerror(err))));
    }
    ::close(fd);
}

sqlite3 *openHandle(const QString &path, int flags)
{
    sqlite3 *h = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &h, flags, diskErrnoVfsName());
    if (rc != SQLITE_OK) {
        const DbError e = errorOf(h, rc);
        sqlite3_close(h);
        throw e;
    }
    sqlite3_extended_result_codes(h, 1);
    sqlite3_busy_timeout(h, busyTimeoutMs);
    registerTextFunctions(h);
    return h;
}

// SQLite's page cache is 2 MB by default, while a search reads a whole table
// (some 20 MB for 100,000 products), so each search read the file again. The
// cache takes the file's size rounded up to whole 8 MB (room for the day's
// growth), at most 64 MB; it only grows as pages are read. The file is also
// mapped into memory up to the same size: pages are then read from the
// operating system's cache without a copy into the connection's own, which
// keeps a read-only connection small, and a new connection does not first
// fill a cache of its own (search_bench shows each way). SQLite maps no more
// than the file holds and reads pages in the log as before.
void fitPageCache(sqlite3 *h, const QString &path)
{
    constexpr qint64 step = 8 << 20;
    constexpr qint64 most = 64 << 20;
    const qint64 bytes = std::clamp((QFileInfo(path).size() + step - 1) / step * step, step, most);
    const QByteArray sql = QStringLiteral("PRAGMA cache_size = -%1; PRAGMA mmap_size = %2").arg(bytes / 1024).arg(bytes).toUtf8();
    // Only a hint: a handle that refuses it reads as before.
    sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr);
}

namespace {

// The programs' own databases carry this number in their header, so that a
// file of another program is told apart before anything in it is changed.
constexpr qint32 applicationId = 0x42525053; // "BRPS"

// Never destroyed: a connection may close while the program's statics are
// torn down.
std::mutex openConnectionsMutex;
std::set<DbConnection *> &openConnections()
{
    static auto *all = new std::set<DbConnection *>;
    return *all;
}

// The program ends without unwinding; each open connection is closed first,
// so that the last one writes the log into the database file.
void closeOpenConnections()
{
    std::set<DbConnection *> all;
    {
        std::lock_guard<std::mutex> guard(openConnectionsMutex);
        all = openConnections();
    }
    for (DbConnection *c : all)
        c->close();
}

// The thread each open connection serves: a connection is asked about its
// transaction only by its own thread.
std::map<DbConnection *, std::thread::id> &connectionThreads()
{
    static auto *all = new std::map<DbConnection *, std::thread::id>;
    return *all;
}

// The file of a connection of the calling thread that holds a write
// transaction, empty when none: the prompts ask before a box waits.
QString openWriteHolder()
{
    std::lock_guard<std::mutex> guard(openConnectionsMutex);
    for (const auto &[c, thread] : connectionThreads()) {
        if (thread == std::this_thread::get_id() && !c->anotherProgram && c->handle()
            && sqlite3_txn_state(c->handle(), nullptr) == SQLITE_TXN_WRITE)
            return c->path();
    }
    return QString();
}

void noteOpen(DbConnection *c)
{
    static const bool registered = (atProgramEnd(closeOpenConnections), setOpenWriteProbe(openWriteHolder), true);
    Q_UNUSED(registered);
    std::lock_guard<std::mutex> guard(openConnectionsMutex);
    openConnections().insert(c);
    connectionThreads()[c] = std::this_thread::get_id();
}

// The holders' closes, by connection (ConnectionHolders.h).
std::map<DbConnection *, std::function<void()>> &holderCloses()
{
    static auto *all = new std::map<DbConnection *, std::function<void()>>;
    return *all;
}

void noteClosed(DbConnection *c)
{
    std::lock_guard<std::mutex> guard(openConnectionsMutex);
    openConnections().erase(c);
    connectionThreads().erase(c);
    holderCloses().erase(c);
}

// The same file, also when one path is written another way.
bool samePath(const QString &a, const QString &b)
{
    const auto key = [](const QString &p) {
        const QFileInfo info(p);
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    };
    return key(a) == key(b);
}

DbError readOnly(const QString &path)
{
    return DbError(DbErr::ReadOnly, QStringLiteral("Databasen '%1' kan bare leses: dette programmet har ikke lov til å skrive til filen.").arg(path));
}

DbError notOurs(const QString &path, const QString &why)
{
    return DbError(DbErr::NotADatabase,
                   QStringLiteral("Filen '%1' er ikke en database for dette programmet (%2); den er ikke endret.").arg(path, why));
}

// Tells a database this layer made from any other file, on the handle that
// opened it and before anything in it is changed: by the number in its
// header, or, in files made before the number was written, by the layer's
// collation and checks in its table definitions. Read through SQLite:
// opening and closing the file directly would drop the locks that SQLite
// holds on it for other connections of this process. The first read of a
// handle that may write rolls back the journal of a write that a killed or
// failed run left behind (a hot journal), as SQLite does at any open.
void checkOwnDatabase(sqlite3 *h, const QString &path)
{
    // The first column of the first row; nullopt without a row.
    const auto first = [h](const char *sql) -> std::optional<qint64> {
        sqlite3_stmt *s = nullptr;
        int rc = sqlite3_prepare_v2(h, sql, -1, &s, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(s);
        const std::optional<qint64> value = rc == SQLITE_ROW ? std::optional<qint64>(sqlite3_column_int64(s, 0)) : std::nullopt;
        sqlite3_finalize(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw errorOf(h, rc);
        return value;
    };
    const qint64 id = first("PRAGMA application_id").value_or(0);
    const bool ours = id == applicationId
                      || (id == 0 && first("SELECT 1 FROM sqlite_master WHERE type = 'table' "
                                           "AND (sql LIKE '%NOCASE_NO%' OR sql LIKE '%br_type_%') LIMIT 1"));
    if (!ours)
        throw notOurs(path, id != 0 ? QStringLiteral("filhodet viser til et annet program")
                                    : QStringLiteral("den har ingen tabell fra dette programmet"));
}

} // namespace

sqlite3 *openReadingHandle(const QString &path, int flags)
{
    const auto firstRead = [](sqlite3 *h) {
        return sqlite3_exec(h, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    };
    for (bool rolledBack = false;; rolledBack = true) {
        sqlite3 *h = openHandle(path, flags);
        const int rc = firstRead(h);
        if (rc == SQLITE_OK)
            return h;
        if (rolledBack || sqlite3_extended_errcode(h) != SQLITE_READONLY_ROLLBACK) {
            const DbError e = errorOf(h, rc);
            sqlite3_close(h);
            throw e;
        }
        sqlite3_close(h);
        if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
            throw readOnly(path);
        sqlite3 *writer = openHandle(path, (flags & ~SQLITE_OPEN_READONLY) | SQLITE_OPEN_READWRITE);
        const int written = firstRead(writer);
        if (written != SQLITE_OK) {
            const DbError e = errorOf(writer, written);
            sqlite3_close(writer);
            throw e;
        }
        sqlite3_close(writer);
    }
}

namespace {

// A handle on the file, checked as a database of this layer.
sqlite3 *openChecked(const QString &path, int flags, bool check)
{
    sqlite3 *h = (flags & SQLITE_OPEN_READONLY) ? openReadingHandle(path, flags) : openHandle(path, flags);
    if (!check)
        return h;
    try {
        checkOwnDatabase(h, path);
    } catch (...) {
        sqlite3_close(h);
        throw;
    }
    return h;
}

} // namespace

void DbConnection::open(const QString &path, Mode mode)
{
    close();
    const bool exists = QFileInfo::exists(path);
    if (mode == Mode::Create && exists)
        throw DbError(DbErr::DatabaseExists, QStringLiteral("Databasen '%1' finnes allerede.").arg(path));
    if (mode != Mode::Create && !exists)
        throw DbError(DbErr::FileNotFound, QStringLiteral("Finner ikke filen '%1'.").arg(path));

    // Its log files (and the lock file) are made beside it: a folder the
    // program may not write is told by its cause, as any write there is.
    if (mode != Mode::Reading) {
        const QString folder = QFileInfo(path).absolutePath();
        if (::access(QFile::encodeName(folder).constData(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
            throw fileDbError(QStringLiteral("Kan ikke skrive i mappen '%1'").arg(QDir::toNativeSeparators(folder)), errno);
    }
    // The lock comes first: while another program works on the file, it
    // may be replaced.
    std::unique_ptr<DatabaseFileLock> lock = DatabaseFileLock::shared(path, mode != Mode::Reading);
    // SQLite would open a file it may not write for reading only, and leave
    // its log files beside it; a program that means to write learns it here,
    // not at its first change.
    if (mode == Mode::Existing && ::access(QFile::encodeName(path).constData(), W_OK) != 0
        && (errno == EACCES || errno == EROFS))
        throw readOnly(path);

    // A new database is made here with the mode for its folder (SQLite would
    // give it 0644 less the umask); its log files take the same mode.
    if (mode == Mode::Create)
        createDatabaseFile(path);

    // One connection serves one thread at a time, as a program's db does.
    int flags = SQLITE_OPEN_NOMUTEX;
    if (mode == Mode::Reading)
        flags |= SQLITE_OPEN_READONLY;
    else
        flags |= SQLITE_OPEN_READWRITE;
    try {
        m_db = openChecked(path, flags, mode != Mode::Create);
    } catch (...) {
        if (mode == Mode::Create)
            QFile::remove(path);
        throw;
    }
    sqlite3_commit_hook(
        m_db,
        [](void *self) -> int {
            const auto *c = static_cast<const DbConnection *>(self);
            return c->transactionLevel > 0 && !c->committing ? 1 : 0;
        },
        this);
    m_path = path;
    m_lock = std::move(lock);
    noteOpen(this);
    try {
        // Reading the schema tells a database from any other file.
        exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (mode == Mode::Existing && sqlite3_db_readonly(m_db, "main") == 1)
            throw readOnly(path);
        if (mode == Mode::Create)
            exec(QStringLiteral("PRAGMA application_id = %1").arg(applicationId));
        // A reader takes the journal mode the writers gave the file.
        if (mode != Mode::Reading)
            exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        exec(QStringLiteral("PRAGMA synchronous=FULL"));
        m_fullSync = true;
        m_fullSyncOwed = false;
        relaxedScopes = 0;
    } catch (...) {
        close();
        throw;
    }
    fitPageCache(m_db, path);
}

void DbConnection::close()
{
    if (!m_db)
        return;
    if (transactionLevel > 0) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        transactionLevel = 0;
    }
    for (auto &kv : m_cache)
        sqlite3_finalize(kv.second);
    m_cache.clear();
    for (auto &kv : m_lru)
        sqlite3_finalize(kv.second);
    m_lru.clear();
    m_lruByText.clear();
    m_kept.clear();
    m_tables.clear();
    m_execPlans[0].clear();
    m_execPlans[1].clear();
    ++m_schemaGeneration;
    // With every statement finalized the handle closes at once; the last
    // connection on the file writes the log into it and removes the log.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_lock.reset();
    noteClosed(this);
}

void setHolderClose(DbConnection &connection, std::function<void()> close)
{
    std::lock_guard<std::mutex> guard(openConnectionsMutex);
    if (openConnections().count(&connection))
        holderCloses()[&connection] = std::move(close);
}

void closeConnectionsOn(const QString &path, const DbConnection *keep)
{
    std::set<DbConnection *> tried;
    for (;;) {
        DbConnection *next = nullptr;
        std::function<void()> holderClose;
        {
            std::lock_guard<std::mutex> guard(openConnectionsMutex);
            for (DbConnection *c : openConnections()) {
                if (c != keep && samePath(c->path(), path)) {
                    next = c;
                    break;
                }
            }
            if (!next)
                return;
            // A holder closed once and still open is closed directly; the
            // connection is still in the list, so still alive.
            const auto holder = holderCloses().find(next);
            if (holder != holderCloses().end() && !tried.count(next))
                holderClose = holder->second;
        }
        tried.insert(next);
        if (holderClose)
            holderClose(); // may destroy the connection
        else
            next->close();
    }
}

void DbConnection::ensureOpen() const
{
    if (!m_db)
        throw DbError(DbErr::ObjectClosed, QStringLiteral("Databasen er lukket."));
}

void DbConnection::fail(int rc, const QString &context) const
{
    DbError e = errorOf(m_db, rc);
    Q_UNUSED(context);
    throw e;
}

sqlite3_stmt *DbConnection::cached(const std::string &sql)
{
    ensureOpen();
    auto it = m_cache.find(sql);
    if (it != m_cache.end())
        return it->second;
    sqlite3_stmt *s = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    m_cache.emplace(sql, s);
    return s;
}

QString DbConnection::statementKey(const QString &sql, SqlForm form)
{
    return (form == SqlForm::Engine ? QLatin1Char('E') : QLatin1Char('S')) + sql;
}

bool DbConnection::mayHaveLike(const QString &sql)
{
    return sql.contains(QLatin1String("like"), Qt::CaseInsensitive);
}

std::shared_ptr<SqlPlan> DbConnection::plan(const QString &sql, SqlForm form)
{
    const QString key = statementKey(sql, form);
    auto it = m_plans.find(key);
    if (it != m_plans.end() && it.value()->generation == m_schemaGeneration)
        return it.value();
    if (m_plans.size() >= planCacheSize)
        m_plans.clear();
    auto p = std::make_shared<SqlPlan>();
    p->generation = m_schemaGeneration;
    p->translated = form == SqlForm::Engine ? translateSql(sql) : sql;
    if (mayHaveLike(p->translated))
        p->likeSites = findLikeSites(p->translated, [this](const QString &name) { return table(name); });
    for (const SqlPlan::LikeSite &site : p->likeSites) {
        if (site.parameter > 0)
            p->likeParameters.push_back(site.parameter);
    }
    m_plans.insert(key, p);
    return p;
}

std::shared_ptr<const ExecPlan> DbConnection::execPlan(const QString &sql, bool failOnError) const
{
    const auto &plans = m_execPlans[failOnError ? 1 : 0];
    const auto it = plans.constFind(sql);
    if (it == plans.constEnd() || it.value()->generation != m_schemaGeneration)
        return nullptr;
    return it.value();
}

void DbConnection::keepExecPlan(const QString &sql, bool failOnError, std::shared_ptr<const ExecPlan> plan)
{
    auto &plans = m_execPlans[failOnError ? 1 : 0];
    // Texts with values spliced in would fill it without end.
    if (plans.size() >= planCacheSize)
        plans.clear();
    plans.insert(sql, std::move(plan));
}

sqlite3_stmt *DbConnection::prepared(const QString &sql, SqlForm form, const std::vector<Value> *params)
{
    return statement(sql, form, params).stmt;
}

PreparedStatement &DbConnection::statement(const QString &sql, SqlForm form, const std::vector<Value> *params)
{
    ensureOpen();
    // The plan is only needed for a text with a LIKE, to choose its variant.
    if (!mayHaveLike(sql))
        return keptStatement(statementKey(sql, form), sql, form, nullptr, params);
    const std::shared_ptr<const SqlPlan> p = plan(sql, form);
    return keptStatement(statementKey(sql, form), sql, form, p.get(), params);
}

PreparedStatement &DbConnection::statementByKey(const QString &key, const QString &sql, const SqlPlan *likePlan,
                                                const std::vector<Value> *params)
{
    ensureOpen();
    return keptStatement(key, sql, SqlForm::SQLite, likePlan, params);
}

PreparedStatement &DbConnection::keptStatement(const QString &textKey, const QString &sql, SqlForm form,
                                               const SqlPlan *p, const std::vector<Value> *params)
{
    const QString *key = &textKey;
    QString variant, variantKey;
    if (p) {
        for (int n : p->likeParameters) {
            const bool prefixed = params && size_t(n) <= params->size() && hasLikePrefix((*params)[size_t(n) - 1]);
            variant += prefixed ? QLatin1Char('1') : QLatin1Char('0');
        }
        // The ranges were read from the schema of the plan's time.
        if (!p->likeSites.empty()) {
            variantKey = textKey + QChar(0) + variant + QChar(0) + QString::number(p->generation);
            key = &variantKey;
        }
    }
    const auto hit = m_lruByText.constFind(*key);
    if (hit != m_lruByText.constEnd()) {
        m_lru.splice(m_lru.begin(), m_lru, hit.value());
        sqlite3_stmt *s = hit.value()->second;
        PreparedStatement &kept = m_kept[s];
        kept.stmt = s;
        return kept;
    }
    const QString text = p ? withLikeRanges(*p, variant) : (form == SqlForm::Engine ? translateSql(sql) : sql);
    QStringView statement(text);
    if (text.contains(u';')) {
        const std::vector<QStringView> statements = splitSqlStatements(text);
        if (statements.size() > 1)
            throw DbError(DbErr::TextAfterStatement, QStringLiteral("Det står tegn etter slutten av SQL-setningen."));
        statement = statements.empty() ? QStringView() : statements.front();
    }
    const QByteArray utf8 = statement.toUtf8();
    const char *end = utf8.constData() + utf8.size();
    sqlite3_stmt *s = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &s, &tail);
    if (rc != SQLITE_OK)
        fail(rc);
    if (!s)
        throw DbError(DbErr::QuerySyntax, QStringLiteral("Spørringen er tom."));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(s, sqlite3_finalize);
    // SQLite ends the statement where the splitter did.
    while (tail && tail < end && (*tail == ' ' || *tail == '\t' || *tail == '\r' || *tail == '\n'))
        ++tail;
    if (tail && tail < end)
        throw DbError(DbErr::TextAfterStatement, QStringLiteral("Det står tegn etter slutten av SQL-setningen."));
    guard.release();
    m_lru.emplace_front(*key, s);
    m_lruByText.insert(*key, m_lru.begin());
    if (m_lru.size() > lruSize) {
        sqlite3_stmt *old = m_lru.back().second;
        m_kept.erase(old);
        sqlite3_finalize(old);
        m_lruByText.remove(m_lru.back().first);
        m_lru.pop_back();
    }
    // A new statement may stand where a closed connection's was.
    PreparedStatement &kept = m_kept[s];
    kept = PreparedStatement{s, nullptr, -1, 0, 0};
    return kept;
}

void DbConnection::useRowFunction()
{
    // Each close and schema change moves the generation on, so a new handle
    // gets it too; registering again expires the kept statements, which
    // SQLite prepares again when next used.
    if (m_rowFunctionGeneration == m_schemaGeneration)
        return;
    PackedRows::registerRowFunction(m_db);
    m_rowFunctionGeneration = m_schemaGeneration;
}

bool DbConnection::isUtf8()
{
    if (m_encodingGeneration != m_schemaGeneration) {
        sqlite3_stmt *s = cached("PRAGMA encoding");
        StatementUse use(s);
        m_utf8 = sqlite3_step(s) == SQLITE_ROW
                 && qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), "UTF-8") == 0;
        m_encodingGeneration = m_schemaGeneration;
    }
    return m_utf8;
}

quint64 DbConnection::dataVersion() const
{
    const quint64 rows = m_db ? quint64(sqlite3_total_changes64(m_db)) : 0;
    return rows + m_localChanges + m_schemaGeneration;
}

bool DbConnection::mayRetryBusy(int rc) const
{
    return (rc & 0xff) == SQLITE_BUSY && transactionLevel == 0 && sqlite3_get_autocommit(m_db) != 0 && busyQuestion;
}

void DbConnection::setFullSync(bool full)
{
    ensureOpen();
    if (sqlite3_get_autocommit(m_db) == 0) {
        m_fullSyncOwed = full && !m_fullSync;
        return;
    }
    if (full != m_fullSync) {
        run(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
        m_fullSync = full;
    }
    m_fullSyncOwed = false;
}

void DbConnection::endRelaxed()
{
    m_fullSyncOwed = m_fullSyncOwed || !m_fullSync;
}

void DbConnection::settleSync()
{
    if (m_fullSyncOwed && relaxedScopes == 0 && m_db && sqlite3_get_autocommit(m_db) != 0)
        setFullSync(true);
}

void DbConnection::exec(const QString &sql)
{
    ensureOpen();
    settleSync();
    run(sql.toUtf8().constData());
}

void DbConnection::execKept(const QString &sql)
{
    ensureOpen();
    settleSync();
    sqlite3_stmt *s = statement(sql, SqlForm::SQLite).stmt;
    StatementUse use(s);
    const int rc = step(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(rc);
}

void DbConnection::run(const char *sql)
{
    for (;;) {
        char *err = nullptr;
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
        if (err)
            sqlite3_free(err);
        if (rc == SQLITE_OK)
            return;
        if (!mayRetryBusy(rc) || !busyQuestion())
            fail(rc);
    }
}

void DbConnection::settleSyncFor(sqlite3_stmt *s)
{
    if (m_fullSyncOwed && !sqlite3_stmt_readonly(s))
        settleSync();
}

int DbConnection::step(sqlite3_stmt *s)
{
    settleSyncFor(s);
    for (;;) {
        const int rc = sqlite3_step(s);
        if (!mayRetryBusy(rc))
            return rc;
        sqlite3_reset(s);
        if (!busyQuestion())
            return rc;
    }
}

void DbConnection::schemaChanged()
{
    m_tables.clear();
    ++m_schemaGeneration;
}

std::shared_ptr<const TableInfo> DbConnection::table(const QString &name)
{
    ensureOpen();
    const QString key = nameKey(name);
    auto it = m_tables.constFind(key);
    if (it != m_tables.constEnd())
        return it.value();
    std::shared_ptr<TableInfo> t = readTable(name);
    if (t)
        m_tables.insert(key, t);
    return t;
}

std::shared_ptr<const TableInfo> DbConnection::tableOrThrow(const QString &name, int errorNumber)
{
    auto t = table(name);
    if (!t) {
        QString n = name.trimmed();
        if (n.startsWith(u'[') && n.endsWith(u']'))
            n = n.mid(1, n.size() - 2);
        if (errorNumber == DbErr::NoSuchTable)
            throw DbError(DbErr::NoSuchTable,
                          QStringLiteral("Finner ikke tabellen eller spørringen '%1'. Kontroller at den finnes, og at navnet er stavet riktig.").arg(n));
        throw DbError(errorNumber, QStringLiteral("Elementet finnes ikke i samlingen: ingen tabell '%1'.").arg(n));
    }
    return t;
}

std::shared_ptr<TableInfo> DbConnection::readTable(const QString &name)
{
    QString n = name.trimmed();
    if (n.startsWith(u'[') && n.endsWith(u']'))
        n = n.mid(1, n.size() - 2);
    if (n.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        return nullptr;

    sqlite3_stmt *s = cached("SELECT name, sql FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE");
    QString stored, createSql;
    {
        StatementUse use(s);
        bindValue(s, 1, Value(n));
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE)
            return nullptr;
        if (rc != SQLITE_ROW)
            fail(rc);
        stored = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        createSql = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
    }
    auto t = std::make_shared<TableInfo>();
    t->name = stored;
    const QString q = quoteName(stored);
    {
        sqlite3_stmt *p = prepared(QStringLiteral("PRAGMA table_info(%1)").arg(q), SqlForm::SQLite);
        StatementUse use(p);
        int rc;
        while ((rc = sqlite3_step(p)) == SQLITE_ROW) {
            ColumnSpec c;
            c.name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(p, 1)));
            const QString decl = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(p, 2)));
            const bool notNull = sqlite3_column_int(p, 3) != 0;
            const bool pk = sqlite3_column_int(p, 5) != 0;
            parseDeclaredType(decl, &c);
            if (pk && decl.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) {
                c.type = FieldType::Long;
                c.autoIncrement = true;
                t->counterColumn = int(t->columns.size());
            }
            c.required = notNull;
            c.allowZeroLength = !createSql.contains(quoteName(QStringLiteral("br_zl_") + c.name), Qt::CaseInsensitive);
            t->columnByName.insert(c.name, int(t->columns.size()));
            t->columnByKey.insert(nameKey(c.name), int(t->columns.size()));
            t->columns.push_back(c);
            t->textAffinity.push_back(hasTextAffinity(decl));
        }
        if (rc != SQLITE_DONE)
            fail(rc);
    }
    {
        std::vector<std::pair<QString, bool>> list; // sqlite name, unique
        {
            sqlite3_stmt *p = prepared(QStringLiteral("PRAGMA index_list(%1)").arg(q), SqlForm::SQLite);
            StatementUse use(p);
            int rc;
            while ((rc = sqlite3_step(p)) == SQLITE_ROW) {
                const QString origin = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(p, 3)));
                if (origin != QLatin1String("c"))
                    continue;
                list.emplace_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(p, 1))),
                                  sqlite3_column_int(p, 2) != 0);
            }
            if (rc != SQLITE_DONE)
                fail(rc);
        }
        const QString prefix = stored + QLatin1Char('.');
        std::vector<std::pair<IndexSpec, QString>> found;
        for (const auto &[sqlName, unique] : list) {
            IndexSpec ix;
            ix.name = sqlName.startsWith(prefix, Qt::CaseInsensitive) ? sqlName.mid(prefix.size()) : sqlName;
            ix.unique = unique;
            sqlite3_stmt *p = prepared(QStringLiteral("PRAGMA index_xinfo(%1)").arg(quoteName(sqlName)), SqlForm::SQLite);
            StatementUse use(p);
            int rc;
            while ((rc = sqlite3_step(p)) == SQLITE_ROW) {
                if (sqlite3_column_int(p, 5) == 0 || sqlite3_column_type(p, 2) == SQLITE_NULL)
                    continue;
                const QString col = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(p, 2)));
                ix.fields << (sqlite3_column_int(p, 3) ? QLatin1Char('-') + col : col);
            }
            if (rc != SQLITE_DONE)
                fail(rc);
            found.emplace_back(ix, sqlName);
        }
        std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
            return a.first.name.compare(b.first.name, Qt::CaseInsensitive) < 0;
        });
        for (auto &[ix, sqlName] : found) {
            t->indexes.push_back(std::move(ix));
            t->storedIndexNames.push_back(std::move(sqlName));
        }
    }
    return t;
}

StatementUse::~StatementUse()
{
    if (m_s) {
        sqlite3_reset(m_s);
        sqlite3_clear_bindings(m_s);
    }
}

} // namespace br
