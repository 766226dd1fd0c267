#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <sys/stat.h>

namespace br::test {

// A temporary folder of this process's own, made under `base` and named for
// the folder it holds the temporary files of: while it lives, TMPDIR names
// it, so every temporary file or folder made by this process, by a child it
// forks or by a program it starts lands in it; it is removed, with all that
// is in it, when it goes. A forked child that ends with _exit, or is killed
// at a kill point, removes nothing of its own: this is what keeps a run of
// the tests from leaving its children's folders behind.
//
// Other users may pass through it (not list it), as they may pass through
// the system's temporary folder: a test server that runs as another user
// reaches its folder inside.
class OwnTempFolder
{
public:
    // The folder of the test program `argv0`, in the system's temporary
    // folder as this process found it.
    explicit OwnTempFolder(const char *argv0) : OwnTempFolder(systemTemp(), programName(argv0)) {}
    OwnTempFolder(const QByteArray &base, const QByteArray &name)
        : m_previous(qgetenv("TMPDIR")), m_had(qEnvironmentVariableIsSet("TMPDIR"))
    {
        QByteArray pattern = base + '/' + name + "-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return;
        ::chmod(pattern.constData(), 0711);
        m_path = pattern;
        qputenv("TMPDIR", m_path);
    }
    ~OwnTempFolder()
    {
        if (m_path.isEmpty())
            return;
        if (m_had)
            qputenv("TMPDIR", m_previous);
        else
            qunsetenv("TMPDIR");
        QDir(QFile::decodeName(m_path)).removeRecursively();
    }
    OwnTempFolder(const OwnTempFolder &) = delete;
    OwnTempFolder &operator=(const OwnTempFolder &) = delete;

private:
    static QByteArray systemTemp()
    {
        const QByteArray dir = qgetenv("TMPDIR");
        return dir.isEmpty() ? QByteArrayLiteral("/tmp") : dir;
    }
    static QByteArray programName(const char *argv0)
    {
        const QByteArray path(argv0 ? argv0 : "test");
        return path.mid(path.lastIndexOf('/') + 1);
    }

    QByteArray m_previous;
    bool m_had;
    QByteArray m_path;
};

} // namespace br::test
