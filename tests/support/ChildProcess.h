#pragma once

#include <QDir>
#include <QFile>

#include <functional>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace br::test {

// Another process for tests of what programs sharing a file see of each
// other: a child of the test that runs `body` and ends with its result as
// its status. It runs while the parent goes on; wait() gives the status.
// The child ends with _exit, so nothing of the parent's is torn down twice.
class ChildProcess
{
public:
    explicit ChildProcess(const std::function<int(ChildProcess &)> &body)
    {
        if (::pipe(m_toChild) != 0 || ::pipe(m_toParent) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(m_toChild[1]);
            ::close(m_toParent[0]);
            m_inChild = true;
            ::_exit(body(*this));
        }
        ::close(m_toChild[0]);
        ::close(m_toParent[1]);
    }
    ~ChildProcess()
    {
        if (m_pid > 0 && !m_waited)
            wait();
    }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool started() const { return m_pid > 0; }

    // One byte from the other side: the child says it is ready, the parent
    // says it may go on. False when the other side has ended.
    void signal() { (void)!::write(m_inChild ? m_toParent[1] : m_toChild[1], "x", 1); }
    bool waitForSignal()
    {
        char c;
        return ::read(m_inChild ? m_toChild[0] : m_toParent[0], &c, 1) == 1;
    }

    // The child's exit status; -1 when it did not end normally.
    int wait()
    {
        m_waited = true;
        ::close(m_toChild[1]);
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

private:
    int m_toChild[2] = {-1, -1};
    int m_toParent[2] = {-1, -1};
    pid_t m_pid = -1;
    bool m_inChild = false;
    bool m_waited = false;
};

// Runs `check` as a user without special rights: the test's own user, or
// "nobody" in a child process when the test runs as root (root may write
// any file). `folder` is opened to that user first. The result of `check`.
inline int asOrdinaryUser(const QString &folder, const std::function<int()> &check)
{
    if (::geteuid() != 0)
        return check();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                      | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                                      | QFile::ExeOther);
    ChildProcess child([&](ChildProcess &) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 125;
        return check();
    });
    return child.wait();
}

} // namespace br::test
