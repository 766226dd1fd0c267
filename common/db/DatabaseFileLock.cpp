#include "db/DatabaseFileLock.h"

#include "db/DbConnection.h"
#include "db/DbError.h"
#include "base/EndProgram.h"
#include "base/FileModes.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace br {

namespace {

using FileKey = std::pair<quint64, quint64>; // device, inode of the lock file

struct HeldUse
{
    int fd = -1;
    int count = 0;
    QByteArray path; // of the lock file
};

// Never destroyed: a use may end while the program's statics are torn down.
std::mutex registryMutex;
std::map<FileKey, HeldUse> &heldUses()
{
    static auto *uses = new std::map<FileKey, HeldUse>;
    return *uses;
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Opens (or makes) the lock file; -1 with errno set when it cannot.
int openLockFile(const QByteArray &path)
{
    int fd;
    do {
        fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
            fd = createFile(path, O_RDWR);
    } while (fd < 0 && errno == EEXIST); // made by another program meanwhile
    // A lock file made by another user may be ours only to read; the lock
    // works as well through it.
    if (fd < 0 && errno == EACCES) {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
            errno = EACCES; // the folder may not be written
    }
    return fd;
}

FileKey keyOf(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return {0, 0};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

// Whether the name still leads to the file the descriptor holds: the last
// program to let the lock go removes the file, and a lock taken on a file
// removed meanwhile keeps nobody out.
bool stillNamed(int fd, const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && FileKey{quint64(st.st_dev), quint64(st.st_ino)} == keyOf(fd);
}

int lockWithRetry(int fd, int operation)
{
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// Lets a lock go; the last holder removes the lock file.
void releaseLockFile(int fd, const QByteArray &path)
{
    if (lockWithRetry(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, path))
        ::unlink(path.constData());
    ::close(fd);
}

enum class Taken { Yes, Busy, NoLockFile };

// A file system that keeps no locks (flock refused as unsupported): nobody
// can guard the file there, and the programs go without.
bool withoutLocks(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

// Takes the lock on the lock file of the path, made when missing. `wait`
// says how long to wait for a lock that another program holds.
Taken takeLockFile(const QByteArray &path, int operation, std::chrono::milliseconds wait, int *fdOut,
                   const std::function<bool(int fd)> &coveredHere = {})
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int fd = openLockFile(path);
        if (fd < 0)
            return Taken::NoLockFile;
        if (coveredHere && coveredHere(fd)) {
            ::close(fd);
            *fdOut = -1;
            return Taken::Yes;
        }
        if (lockWithRetry(fd, operation | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err != EWOULDBLOCK) { // a file system without locks
                errno = err;
                return Taken::NoLockFile;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return Taken::Busy;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (stillNamed(fd, path)) {
            *fdOut = fd;
            return Taken::Yes;
        }
        ::close(fd); // removed by its last holder meanwhile: take the new one
    }
}

// The byte range where SQLite takes its locks on a database file; in WAL
// mode every open connection holds a read lock there.
constexpr qint64 sqliteLockFirst = 0x40000000;
constexpr qint64 sqliteLockLast = sqliteLockFirst + 511;

// Whether a process other than this one holds an SQLite lock on the file.
// Read from /proc/locks, since opening and closing the database file here
// would drop the locks of this process's own SQLite connections on it.
bool lockedByAnotherProcess(const QString &databasePath)
{
    struct stat st;
    if (::stat(QFile::encodeName(databasePath).constData(), &st) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const qint64 self = qint64(::getpid());
    const QByteArray all = locks.readAll();
    for (const QByteArray &line : all.split('\n')) {
        // "1: POSIX  ADVISORY  READ 1234 08:01:5678 1073741826 1073742335";
        // a waiting request has "->" before its kind.
        QList<QByteArray> f = line.simplified().split(' ');
        f.removeAll(QByteArrayLiteral("->"));
        if (f.size() < 8)
            continue;
        const QByteArray &kind = f[1];
        if (kind != "POSIX" && kind != "OFDLCK")
            continue;
        const QList<QByteArray> id = f[5].split(':');
        if (id.size() != 3)
            continue;
        bool ok1 = false, ok2 = false, ok3 = false;
        const uint maj = id[0].toUInt(&ok1, 16);
        const uint min = id[1].toUInt(&ok2, 16);
        const quint64 ino = id[2].toULongLong(&ok3);
        if (!ok1 || !ok2 || !ok3 || maj != ::major(st.st_dev) || min != ::minor(st.st_dev) || ino != quint64(st.st_ino))
            continue;
        if (kind == "POSIX" && f[4].toLongLong() == self)
            continue;
        const qint64 start = f[6].toLongLong();
        const qint64 end = f[7] == "EOF" ? std::numeric_limits<qint64>::max() : f[7].toLongLong();
        if (start <= sqliteLockLast && end >= sqliteLockFirst)
            return true;
    }
    return false;
}

// A program that ends inside a use (a command-line job) lets it go last.
void releaseHeldUses()
{
    std::lock_guard<std::mutex> guard(registryMutex);
    for (auto &[key, use] : heldUses())
        releaseLockFile(use.fd, use.path);
    heldUses().clear();
}

DbError inUse(const QString &databasePath)
{
    return DbError(DbErr::InUse,
                   QStringLiteral("Kan ikke bruke '%1'; filen er allerede i bruk av et annet program.").arg(shown(databasePath)));
}

} // namespace

QString databaseLockPath(const QString &databasePath)
{
    return databasePath + QStringLiteral("-lock");
}

std::unique_ptr<DatabaseFileLock> DatabaseFileLock::shared(const QString &databasePath, bool writes)
{
    const QByteArray path = QFile::encodeName(databaseLockPath(databasePath));
    int fd = -1;
    const Taken taken = takeLockFile(path, LOCK_SH, std::chrono::milliseconds(busyTimeoutMs), &fd, [](int fd) {
        std::lock_guard<std::mutex> guard(registryMutex);
        return heldUses().count(keyOf(fd)) > 0;
    });
    if (taken == Taken::Busy)
        throw DbError(DbErr::InUse, QStringLiteral("Kan ikke bruke '%1'; et annet program reparerer den eller bygger "
                                                   "indeksene på nytt. Prøv igjen når det er ferdig.")
                                        .arg(shown(databasePath)));
    // Without a lock file (a folder that is read-only) nobody can work on
    // the file, and a reader goes without. A writer that cannot make it
    // would write the file unguarded, beside file work that replaces it.
    if (taken == Taken::NoLockFile && writes && !withoutLocks(errno))
        throw fileDbError(QStringLiteral("Kunne ikke lage eller låse låsefilen '%1'").arg(shown(databaseLockPath(databasePath))),
                          errno);
    return std::unique_ptr<DatabaseFileLock>(new DatabaseFileLock(fd, path));
}

DatabaseFileLock::~DatabaseFileLock()
{
    if (m_fd >= 0)
        releaseLockFile(m_fd, m_path);
}

ExclusiveFileUse::ExclusiveFileUse(const QString &databasePath)
{
    const QByteArray path = QFile::encodeName(databaseLockPath(databasePath));
    std::lock_guard<std::mutex> guard(registryMutex);
    // Taken again inside a use of this process: counted.
    for (auto &[key, use] : heldUses()) {
        if (stillNamed(use.fd, path)) {
            ++use.count;
            m_device = key.first;
            m_inode = key.second;
            return;
        }
    }
    int fd = -1;
    switch (takeLockFile(path, LOCK_EX, std::chrono::milliseconds(0), &fd)) {
    case Taken::Yes:
        break;
    case Taken::Busy:
        throw inUse(databasePath);
    case Taken::NoLockFile:
        // Taking the folder is a write: told by its cause (a folder the
        // program may not write, a full disk) with what to do.
        throw fileDbError(QStringLiteral("Kunne ikke lage eller låse låsefilen '%1'").arg(shown(databaseLockPath(databasePath))),
                          errno);
    }
    // A program that does not know the lock file (another SQLite tool)
    // still shows itself by SQLite's own lock.
    if (lockedByAnotherProcess(databasePath)) {
        releaseLockFile(fd, path);
        throw inUse(databasePath);
    }
    const FileKey key = keyOf(fd);
    static const bool registered = (atProgramEnd(releaseHeldUses), true);
    Q_UNUSED(registered);
    heldUses()[key] = HeldUse{fd, 1, path};
    m_device = key.first;
    m_inode = key.second;
}

ExclusiveFileUse::~ExclusiveFileUse()
{
    std::lock_guard<std::mutex> guard(registryMutex);
    auto it = heldUses().find({m_device, m_inode});
    if (it == heldUses().end())
        return;
    if (--it->second.count == 0) {
        releaseLockFile(it->second.fd, it->second.path);
        heldUses().erase(it);
    }
}

} // namespace br
