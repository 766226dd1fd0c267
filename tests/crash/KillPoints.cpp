#include "KillPoints.h"

#include <QDir>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

namespace br::test {

static std::string armedFolder; // with a trailing '/'; empty when not armed
static int killAt = 0;
static int passed = 0;
static int syncs = 0;

// The folder itself (its own fsync) or anything below it.
static bool pathBelowArmed(const char *path)
{
    if (armedFolder.empty() || !path)
        return false;
    std::string full = path;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return false;
        full = std::string(cwd) + '/' + path;
    }
    full += '/';
    return full.compare(0, armedFolder.size(), armedFolder) == 0;
}

static bool fdBelowArmed(int fd)
{
    if (armedFolder.empty())
        return false;
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    return pathBelowArmed(target);
}

static void passPoint(bool counts)
{
    if (!counts)
        return;
    ++passed;
    if (killAt > 0 && passed == killAt)
        ::kill(::getpid(), SIGKILL);
}

template <typename F>
F real(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

void armKillPoints(const QString &folder, int n)
{
    const QString canonical = QDir(folder).canonicalPath();
    armedFolder = QFile::encodeName(canonical).toStdString() + '/';
    killAt = n;
    passed = 0;
    syncs = 0;
}

void disarmKillPoints()
{
    armedFolder.clear();
    killAt = 0;
}

int killPointsPassed()
{
    return passed;
}

int syncPointsPassed()
{
    return syncs;
}

static void passSyncPoint(bool counts)
{
    if (counts)
        ++syncs;
    passPoint(counts);
}

QString KillTally::summary() const
{
    return QStringLiteral("%1 points, %2 kills: %3 whole, %4 rolled back, %5 broken")
        .arg(points)
        .arg(kills)
        .arg(whole)
        .arg(rolledBack)
        .arg(broken);
}

KillTally runKillSweep(const KillSweep &sweep)
{
    KillTally tally;
    for (int n = 1; n <= sweep.maxPoints; ++n) {
        const QString folder = sweep.prepare();
        const pid_t pid = ::fork();
        if (pid == 0) {
            armKillPoints(folder, n);
            const int status = sweep.scenario(folder);
            ::_exit(status);
        }
        int raw = 0;
        if (pid < 0 || ::waitpid(pid, &raw, 0) != pid) {
            tally.faults << QStringLiteral("point %1: the child could not be run").arg(n);
            ++tally.broken;
            break;
        }
        const bool killed = WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL;
        if (!killed && !(WIFEXITED(raw) && WEXITSTATUS(raw) == 0)) {
            tally.faults << QStringLiteral("point %1: the run itself failed (status %2)").arg(n).arg(raw);
            ++tally.broken;
            break;
        }
        QString why;
        const KillOutcome outcome = sweep.judge(folder, killed, &why);
        if (killed) {
            ++tally.kills;
            if (outcome == KillOutcome::Whole)
                ++tally.whole;
            else if (outcome == KillOutcome::RolledBack)
                ++tally.rolledBack;
        }
        if (outcome == KillOutcome::Broken || (!killed && outcome != KillOutcome::Whole)) {
            ++tally.broken;
            tally.faults << QStringLiteral("point %1%2: %3").arg(n).arg(killed ? QString() : QStringLiteral(" (not killed)"), why);
        }
        if (!killed) {
            tally.points = n - 1;
            break;
        }
    }
    return tally;
}

} // namespace br::test

// The points: each call below the armed folder counts, then goes on to the
// C library (or whatever stands next in the lookup, a sanitizer's wrapper).
using br::test::fdBelowArmed;
using br::test::pathBelowArmed;
using br::test::passPoint;
using br::test::passSyncPoint;

extern "C" {

ssize_t write(int fd, const void *buf, size_t n)
{
    static const auto next = br::test::real<ssize_t (*)(int, const void *, size_t)>("write");
    passPoint(fdBelowArmed(fd));
    return next(fd, buf, n);
}

ssize_t writev(int fd, const struct iovec *iov, int count)
{
    static const auto next = br::test::real<ssize_t (*)(int, const struct iovec *, int)>("writev");
    passPoint(fdBelowArmed(fd));
    return next(fd, iov, count);
}

ssize_t pwrite(int fd, const void *buf, size_t n, off_t offset)
{
    static const auto next = br::test::real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    passPoint(fdBelowArmed(fd));
    return next(fd, buf, n, offset);
}

ssize_t pwrite64(int fd, const void *buf, size_t n, off64_t offset)
{
    static const auto next = br::test::real<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64");
    passPoint(fdBelowArmed(fd));
    return next(fd, buf, n, offset);
}

int fsync(int fd)
{
    static const auto next = br::test::real<int (*)(int)>("fsync");
    passSyncPoint(fdBelowArmed(fd));
    return next(fd);
}

int fdatasync(int fd)
{
    static const auto next = br::test::real<int (*)(int)>("fdatasync");
    passSyncPoint(fdBelowArmed(fd));
    return next(fd);
}

int ftruncate(int fd, off_t length) noexcept
{
    static const auto next = br::test::real<int (*)(int, off_t)>("ftruncate");
    passPoint(fdBelowArmed(fd));
    return next(fd, length);
}

int rename(const char *from, const char *to) noexcept
{
    static const auto next = br::test::real<int (*)(const char *, const char *)>("rename");
    passPoint(pathBelowArmed(from) || pathBelowArmed(to));
    return next(from, to);
}

int renameat(int fromDir, const char *from, int toDir, const char *to) noexcept
{
    static const auto next = br::test::real<int (*)(int, const char *, int, const char *)>("renameat");
    passPoint(pathBelowArmed(from) || pathBelowArmed(to));
    return next(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags) noexcept
{
    static const auto next = br::test::real<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    passPoint(pathBelowArmed(from) || pathBelowArmed(to));
    return next(fromDir, from, toDir, to, flags);
}

int link(const char *from, const char *to) noexcept
{
    static const auto next = br::test::real<int (*)(const char *, const char *)>("link");
    passPoint(pathBelowArmed(to));
    return next(from, to);
}

int unlink(const char *path) noexcept
{
    static const auto next = br::test::real<int (*)(const char *)>("unlink");
    passPoint(pathBelowArmed(path));
    return next(path);
}

} // extern "C"
