#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace br {

// Who may have a database file open. Every connection of the layer holds a
// shared lock on the file "<database>-lock" beside it for as long as it is
// open, so the programs that share the file (tills, the day-end server) open
// it side by side. File work that replaces or rewrites the file (repair,
// index rebuild, backup, restore, clean-up) holds it exclusively: it starts
// only when no other program has the file open, and keeps every other
// program from opening it until it ends. The lock file itself is never
// replaced while it is held, so a program waiting to open the database
// opens the file that the work leaves in place; the last program to let it
// go removes it.

// The lock of one connection.
class DatabaseFileLock
{
public:
    // Takes the shared lock, waiting while another program holds the file
    // for file work, up to the layer's busy timeout; then 3045. Inside an
    // ExclusiveFileUse of this process the connection shares that use and
    // takes no lock of its own. Where the lock file can neither be opened
    // nor made, a connection that only reads goes without (in a folder that
    // is read-only no program can do file work); one that `writes` is
    // refused by the cause, as any write in the folder would be (3051 for
    // a folder it may not write, 3026 a full disk, 3043 a failing one).
    // A file system without locks is passed over in either case.
    static std::unique_ptr<DatabaseFileLock> shared(const QString &databasePath, bool writes);
    ~DatabaseFileLock();
    DatabaseFileLock(const DatabaseFileLock &) = delete;
    DatabaseFileLock &operator=(const DatabaseFileLock &) = delete;

private:
    DatabaseFileLock(int fd, QByteArray path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd;
    QByteArray m_path;
};

// Holds a database file for file work while it lives. 3045, with nothing
// held, when another program has the file open: one of the layer's
// connections in another program, or any SQLite connection of another
// program (it holds SQLite's own lock on the file). A use may be taken again
// inside a use of the same file (it is counted); the connections this
// process opens on the file meanwhile take no lock of their own. Connections
// of this process opened before the use keep it from being taken.
class ExclusiveFileUse
{
public:
    explicit ExclusiveFileUse(const QString &databasePath);
    ~ExclusiveFileUse();
    ExclusiveFileUse(const ExclusiveFileUse &) = delete;
    ExclusiveFileUse &operator=(const ExclusiveFileUse &) = delete;

private:
    quint64 m_device = 0;
    quint64 m_inode = 0;
};

// The lock file of a database.
QString databaseLockPath(const QString &databasePath);

} // namespace br
