/*
 * Derives file permissions from the folder's set-group-id bit and creates new files with exactly
 * those permissions.
 */
#include "base/FileModes.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace br {

mode_t newFileMode(const QByteArray &folder)
{
    struct stat st;
    // If stat fails, the folder counts as not shared and the narrower 0600 applies.
    const bool shared = ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID);
    return shared ? 0660 : 0600;
}

mode_t replacingFileMode(mode_t existing, const QByteArray &folder)
{
    // In an unshared folder 0644 becomes 0600; in a shared one 0640 stays 0640.
    return existing & newFileMode(folder);
}

QByteArray folderOfPath(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

int createFile(const QByteArray &path, int flags)
{
    const mode_t mode = newFileMode(folderOfPath(path));
    const int fd = ::open(path.constData(), flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    // The umask may have taken the group's bits of a shared folder.
    if (::fchmod(fd, mode) != 0) {
        // close and unlink may change errno, so the cause is kept for the caller.
        const int err = errno;
        ::close(fd);
        ::unlink(path.constData());
        errno = err;
        return -1;
    }
    return fd;
}

} // namespace br
