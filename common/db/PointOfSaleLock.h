#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace br {

// A till's name on a shared database (its point of sale, PointID) is held
// by the till while it runs: each till finishes only the sales of its own
// point of sale, so two running tills with one name would take, close or
// cancel each other's sales. The hold is a lock on a file of its own beside
// the database ("<database>-kasse-<name in hex>"), which also says who holds
// it; the system lets the lock go when the program ends, however it ends.
class PointOfSaleLock
{
public:
    // Who holds a name, as that till wrote it.
    struct Holder
    {
        QString host;
        qint64 pid = 0;
        QString started; // "dd.MM.yyyy kl. HH:mm"
    };

    // Takes the name, or says who holds it. A file system without locks, or
    // a lock file that can neither be opened nor made, holds nothing and
    // refuses no till (the database's own open tells a folder it may not
    // write).
    struct Result
    {
        std::unique_ptr<PointOfSaleLock> lock; // empty when taken by another
        std::optional<Holder> holder;          // set when taken by another
    };
    static Result take(const QString &databasePath, const QString &pointID);

    ~PointOfSaleLock();
    PointOfSaleLock(const PointOfSaleLock &) = delete;
    PointOfSaleLock &operator=(const PointOfSaleLock &) = delete;

    static QString lockPath(const QString &databasePath, const QString &pointID);

private:
    explicit PointOfSaleLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace br
