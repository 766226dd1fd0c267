/*
 * Puts a pass-through file system over SQLite's default one and remembers, per thread, the system
 * error behind a failed disk call. SQLite calls the methods here on our file; each hands the call
 * to the engine's file behind it, and failures of writing, syncing, truncating, opening or mapping
 * pass through noteFailure(). The first call of diskErrnoVfsName() registers it all.
 * takeLastDiskErrno() has to run on the thread whose call failed, since other threads have their
 * own number.
 */
#include "db/DiskErrnoVfs.h"

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <cstddef>
#include <mutex>

namespace br {

namespace {

// A call that succeeds does not reset this, so the number stands until it is taken or a later
// failure replaces it.
thread_local int lastDiskErrno = 0;

// Set once in registerOwnVfs(), before a file can be opened through ownVfs, and only read
// afterwards.
sqlite3_vfs *engineVfs = nullptr;
sqlite3_vfs ownVfs;

// Our file: the engine's own file follows it in the same block.
struct OwnFile
{
    // Must stay the first member: SQLite holds a sqlite3_file pointer, which realOf() casts back
    // to OwnFile.
    sqlite3_file base;
    sqlite3_file *real;
};

// Rounded up to a multiple of 16 to keep the engine's file aligned: a struct of 16 bytes gives 16,
// one of 20 would give 32.
constexpr int realOffset = int((sizeof(OwnFile) + 15) / 16 * 16);

sqlite3_file *realOf(sqlite3_file *f)
{
    return reinterpret_cast<OwnFile *>(f)->real;
}

// After a call that failed: the error the engine's file kept of it, or the
// system's error as it stood when the call returned.
int noteFailure(sqlite3_file *real, int rc, int errnoAfter)
{
    // The low byte is the primary code: SQLITE_IOERR_FSYNC is 1034, and 1034 & 0xFF is 10,
    // SQLITE_IOERR. Other results, such as busy, leave the kept number alone.
    const int primary = rc & 0xFF;
    if (primary != SQLITE_IOERR && primary != SQLITE_FULL)
        return rc;
    int kept = 0;
    // The file's own record goes first, as errno may have changed during the engine's clean-up.
    // pMethods is null after an open that failed early, so it is tested before use.
    if (real->pMethods && real->pMethods->xFileControl
        && real->pMethods->xFileControl(real, SQLITE_FCNTL_LAST_ERRNO, &kept) == SQLITE_OK && kept != 0)
        lastDiskErrno = kept;
    else if (errnoAfter != 0)
        lastDiskErrno = errnoAfter;
    else if (primary == SQLITE_FULL)
        lastDiskErrno = ENOSPC;
    return rc;
}

int ownClose(sqlite3_file *f)
{
    sqlite3_file *real = realOf(f);
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}

int ownRead(sqlite3_file *f, void *buf, int amount, sqlite3_int64 offset)
{
    sqlite3_file *real = realOf(f);
    return real->pMethods->xRead(real, buf, amount, offset);
}

int ownWrite(sqlite3_file *f, const void *buf, int amount, sqlite3_int64 offset)
{
    sqlite3_file *real = realOf(f);
    const int rc = real->pMethods->xWrite(real, buf, amount, offset);
    // errno is read as an argument right after the engine's call, before noteFailure() makes calls
    // that could change it.
    return rc == SQLITE_OK ? rc : noteFailure(real, rc, errno);
}

int ownTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    sqlite3_file *real = realOf(f);
    const int rc = real->pMethods->xTruncate(real, size);
    return rc == SQLITE_OK ? rc : noteFailure(real, rc, errno);
}

int ownSync(sqlite3_file *f, int flags)
{
    sqlite3_file *real = realOf(f);
    const int rc = real->pMethods->xSync(real, flags);
    return rc == SQLITE_OK ? rc : noteFailure(real, rc, errno);
}

int ownFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    sqlite3_file *real = realOf(f);
    return real->pMethods->xFileSize(real, size);
}

int ownLock(sqlite3_file *f, int level)
{
    sqlite3_file *real = realOf(f);
    return real->pMethods->xLock(real, level);
}

int ownUnlock(sqlite3_file *f, int level)
{
    sqlite3_file *real = realOf(f);
    return real->pMethods->xUnlock(real, level);
}

int ownCheckReservedLock(sqlite3_file *f, int *out)
{
    sqlite3_file *real = realOf(f);
    return real->pMethods->xCheckReservedLock(real, out);
}

int ownFileControl(sqlite3_file *f, int op, void *arg)
{
    sqlite3_file *real = realOf(f);
    return real->pMethods->xFileControl(real, op, arg);
}

int ownSectorSize(sqlite3_file *f)
{
    sqlite3_file *real = realOf(f);
    return real->pMethods->xSectorSize(real);
}

int ownDeviceCharacteristics(sqlite3_file *f)
{
    sqlite3_file *real = realOf(f);
    return real->pMethods->xDeviceCharacteristics(real);
}

int ownShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    sqlite3_file *real = realOf(f);
    const int rc = real->pMethods->xShmMap(real, region, size, extend, out);
    return rc == SQLITE_OK || rc == SQLITE_READONLY ? rc : noteFailure(real, rc, errno);
}

int ownShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    sqlite3_file *real = realOf(f);
    return real->pMethods->xShmLock(real, offset, n, flags);
}

void ownShmBarrier(sqlite3_file *f)
{
    sqlite3_file *real = realOf(f);
    real->pMethods->xShmBarrier(real);
}

int ownShmUnmap(sqlite3_file *f, int deleteFlag)
{
    sqlite3_file *real = realOf(f);
    return real->pMethods->xShmUnmap(real, deleteFlag);
}

int ownFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    sqlite3_file *real = realOf(f);
    return real->pMethods->xFetch(real, offset, amount, out);
}

int ownUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *p)
{
    sqlite3_file *real = realOf(f);
    return real->pMethods->xUnfetch(real, offset, p);
}

// One table of methods per version the engine's files may have, so the
// engine never calls a method of ours whose own it lacks.
sqlite3_io_methods methodsOfVersion(int version)
{
    // Zeroed first, so the methods above the given version stay null.
    sqlite3_io_methods m{};
    m.iVersion = version;
    m.xClose = ownClose;
    m.xRead = ownRead;
    m.xWrite = ownWrite;
    m.xTruncate = ownTruncate;
    m.xSync = ownSync;
    m.xFileSize = ownFileSize;
    m.xLock = ownLock;
    m.xUnlock = ownUnlock;
    m.xCheckReservedLock = ownCheckReservedLock;
    m.xFileControl = ownFileControl;
    m.xSectorSize = ownSectorSize;
    m.xDeviceCharacteristics = ownDeviceCharacteristics;
    if (version >= 2) {
        m.xShmMap = ownShmMap;
        m.xShmLock = ownShmLock;
        m.xShmBarrier = ownShmBarrier;
        m.xShmUnmap = ownShmUnmap;
    }
    if (version >= 3) {
        m.xFetch = ownFetch;
        m.xUnfetch = ownUnfetch;
    }
    return m;
}

const sqlite3_io_methods methodsV1 = methodsOfVersion(1);
const sqlite3_io_methods methodsV2 = methodsOfVersion(2);
const sqlite3_io_methods methodsV3 = methodsOfVersion(3);

int ownOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    auto *own = reinterpret_cast<OwnFile *>(f);
    // SQLite closes a file whose pMethods is set even if its open failed, so ours stays null
    // unless the engine's file got methods.
    own->base.pMethods = nullptr;
    own->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(f) + realOffset);
    own->real->pMethods = nullptr;
    const int rc = engineVfs->xOpen(engineVfs, name, own->real, flags, outFlags);
    if (own->real->pMethods) {
        const int version = own->real->pMethods->iVersion;
        // A version above 3 gets the table for 3, the highest one filled here.
        own->base.pMethods = version >= 3 ? &methodsV3 : version == 2 ? &methodsV2 : &methodsV1;
    }
    // An open that fails with SQLITE_CANTOPEN is not noted by this call; openNotingCreation()
    // catches the creation errors behind it.
    if (rc != SQLITE_OK)
        noteFailure(own->real, rc, errno);
    return rc;
}

// The removal of a journal: a failure here fails the commit that ends with it.
int ownDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    const int rc = engineVfs->xDelete(engineVfs, name, syncDir);
    // SQLITE_IOERR_DELETE_NOENT means the file was already gone, which is no disk failure.
    if (rc != SQLITE_OK && (rc & 0xFF) == SQLITE_IOERR && rc != SQLITE_IOERR_DELETE_NOENT && errno != 0)
        lastDiskErrno = errno;
    return rc;
}

// The engine's open of a file. A file it cannot make (a log, a journal, the
// shared memory file) it tries again for reading only, which fails for a
// file not there and leaves that error: the error of the making is kept here.
sqlite3_syscall_ptr engineOpen = nullptr;

int openNotingCreation(const char *path, int flags, int mode)
{
    const int fd = reinterpret_cast<int (*)(const char *, int, int)>(engineOpen)(path, flags, mode);
    // Opens without O_CREAT are passed over, so the later read-only try cannot overwrite the error
    // of the making.
    if (fd < 0 && (flags & O_CREAT))
        lastDiskErrno = errno;
    return fd;
}

std::once_flag registered;

void registerOwnVfs()
{
    engineVfs = sqlite3_vfs_find(nullptr);
    if (engineVfs->iVersion >= 3 && engineVfs->xGetSystemCall && engineVfs->xSetSystemCall) {
        // Fetched before it is replaced; otherwise openNotingCreation() would call itself without
        // end. The replacement sits in the engine's file system, so it also serves connections
        // opened there directly.
        engineOpen = engineVfs->xGetSystemCall(engineVfs, "open");
        if (engineOpen)
            engineVfs->xSetSystemCall(engineVfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(openNotingCreation));
    }
    // The copy takes over the engine's functions for paths, time and the rest; only opening and
    // deleting are replaced.
    ownVfs = *engineVfs;
    // SQLite allocates this many bytes per file: our struct up to realOffset, then the engine's
    // own file.
    ownVfs.szOsFile = realOffset + engineVfs->szOsFile;
    ownVfs.zName = "brastel-disk";
    ownVfs.pNext = nullptr;
    ownVfs.xOpen = ownOpen;
    ownVfs.xDelete = ownDelete;
    sqlite3_vfs_register(&ownVfs, 0);
}

} // namespace

const char *diskErrnoVfsName()
{
    // Threads that arrive together wait here until the one registration is done, so the name
    // returned is already known to SQLite.
    std::call_once(registered, registerOwnVfs);
    return ownVfs.zName;
}

int takeLastDiskErrno()
{
    // Read and cleared together, so one failure is not told again for a later one.
    const int e = lastDiskErrno;
    lastDiskErrno = 0;
    return e;
}

} // namespace br
