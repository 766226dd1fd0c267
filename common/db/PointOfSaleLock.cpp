/*
 * Holds a till's name by an flock on a file beside the database, and writes host, process id and
 * time into that file so that a second till can be told who has it. take() opens or makes the file
 * and tries the lock without waiting; it then either writes the note and gives the descriptor to
 * the lock object, or reads the note already there. The lock lasts as long as that descriptor is
 * open, and the file itself stays on disk afterwards.
 */
#include "db/PointOfSaleLock.h"

#include "base/FileModes.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace br {

namespace {

int lockNow(int fd, int operation)
{
    // A signal can break the call off with EINTR before it has an answer, so it is tried again.
    int rc;
    do {
        rc = ::flock(fd, operation | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

PointOfSaleLock::Holder readHolder(int fd)
{
    QByteArray text;
    char buffer[512];
    ssize_t n;
    off_t at = 0;
    while ((n = ::pread(fd, buffer, sizeof buffer, at)) > 0 && text.size() < 4096) {
        text.append(buffer, n);
        at += n;
    }
    // Lines missing from a short or empty note read as empty text and pid 0.
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    PointOfSaleLock::Holder holder;
    holder.host = lines.value(0).trimmed();
    holder.pid = lines.value(1).trimmed().toLongLong();
    holder.started = lines.value(2).trimmed();
    return holder;
}

QString hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name);
}

void writeHolder(int fd)
{
    const QByteArray text = (hostName() + QLatin1Char('\n') + QString::number(::getpid())
                             + QLatin1Char('\n')
                             + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy 'kl.' HH:mm"))
                             + QLatin1Char('\n'))
                                .toUtf8();
    // Only a note of who holds the name: a failing write costs the note.
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t written = ::pwrite(fd, text.constData(), size_t(text.size()), 0);
        (void)written;
    }
}

} // namespace

QString PointOfSaleLock::lockPath(const QString &databasePath, const QString &pointID)
{
    // In hex, so that any name makes one plain file name beside the database.
    return databasePath + QStringLiteral("-kasse-") + QString::fromLatin1(pointID.trimmed().toUtf8().toHex());
}

PointOfSaleLock::Result PointOfSaleLock::take(const QString &databasePath, const QString &pointID)
{
    const QByteArray path = QFile::encodeName(lockPath(databasePath, pointID));
    int fd;
    // When the file is missing at open() but there at createFile(), another till made it in
    // between; the next turn opens that one.
    do {
        fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
            fd = createFile(path, O_RDWR);
    } while (fd < 0 && errno == EEXIST);
    if (fd < 0)
        return {};
    if (lockNow(fd, LOCK_EX) != 0) {
        // errno is read before readHolder() and close() can change it.
        const bool held = errno == EWOULDBLOCK;
        Result result;
        if (held)
            result.holder = readHolder(fd);
        ::close(fd);
        return result;
    }
    writeHolder(fd);
    Result result;
    result.lock.reset(new PointOfSaleLock(fd));
    return result;
}

PointOfSaleLock::~PointOfSaleLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace br
