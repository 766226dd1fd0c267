/*
 * Reads a file into memory through POSIX calls, appending pieces until read returns 0.
 */
#include "WholeFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace br {

int readWholeFile(const QByteArray &path, QByteArray &out)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // A failed open leaves `out` untouched; a later read error leaves the bytes got so far.
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, since close may overwrite errno.
            const int err = errno;
            ::close(fd);
            return err;
        }
        if (n == 0)
            break;
        out.append(buffer, n);
    }
    ::close(fd);
    return 0;
}

} // namespace br
