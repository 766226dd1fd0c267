#include "base/WholeFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace br {

int readWholeFile(const QByteArray &path, QByteArray &out)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    out.clear();
    // Read straight into the buffer, sized by the file as it is now (it may
    // still grow or shrink while it is read).
    struct stat st;
    qsizetype used = 0;
    out.resize(::fstat(fd, &st) == 0 && st.st_size > 0 ? qsizetype(st.st_size) + 1 : 65536);
    for (;;) {
        if (used == out.size())
            out.resize(out.size() * 2);
        const ssize_t n = ::read(fd, out.data() + used, size_t(out.size() - used));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            out.clear();
            return err;
        }
        if (n == 0)
            break;
        used += n;
    }
    ::close(fd);
    out.truncate(used);
    return 0;
}

} // namespace br
