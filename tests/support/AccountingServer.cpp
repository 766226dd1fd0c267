/*
 * Runs one throw-away PostgreSQL server for the test process and holds table locks on it for
 * tests. The first instance() call finds the server programs and the user to run them as, takes a
 * ready-made cluster from the build folder (making it under a file lock if there is none), copies
 * it to a temporary folder and starts a postmaster on the copy. The server sits in one
 * function-local static until stop() destroys it, postmaster first and folder after. Trouble in
 * the helpers goes through fail(), which throws, so destructors clean up a half-made start.
 * TableLock needs only a connection string, such as connectString() gives.
 */
#include "AccountingServer.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace br::test {

namespace {

using namespace std::chrono_literals;

// Bump when the way the cluster is made changes, so older copies are not used.
constexpr const char *ClusterFormat = "1";
// Contains characters that are special in an ODBC connection string, so logins depend on the
// quoting in connectString(). The password is baked into the cached cluster but is not part of
// clusterKey(), so a change here needs a new ClusterFormat too.
constexpr const char *Password = "Hemmelig;Pass{ord}=42";

[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error("accounting test server: " + what.toStdString());
}

// Gives at most the last 4000 bytes, and an empty string when the file cannot be opened. Callers
// search the result for server messages as well as showing it.
QString tail(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray all = f.readAll();
    return QString::fromLocal8Bit(all.right(4000));
}

// Who the server runs as: root may not run it, so as root it is "postgres".
struct Identity
{
    // While this is false, uid and gid are not used and the program keeps the current user; a
    // default Identity() relies on that.
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

Identity serverIdentity()
{
    Identity id;
    if (::geteuid() != 0)
        return id;
    const struct passwd *pw = ::getpwnam("postgres");
    if (!pw)
        pw = ::getpwnam("nobody");
    if (!pw)
        fail(QStringLiteral("running as root, and there is no user postgres or nobody to run the server"));
    id.switchUser = true;
    id.uid = pw->pw_uid;
    id.gid = pw->pw_gid;
    return id;
}

// Does nothing unless the process runs as root. lchown changes a symbolic link itself, not the
// file it points to.
void giveTo(const Identity &id, const QString &path, bool recursive)
{
    if (!id.switchUser)
        return;
    if (::lchown(QFile::encodeName(path).constData(), id.uid, id.gid) != 0)
        fail(QStringLiteral("cannot hand %1 to the server's user: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (!recursive)
        return;
    // The iterator does not return the starting folder, which is why that was handed over
    // separately above. Hidden and System bring in dot files and broken links.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray p = QFile::encodeName(it.next());
        if (::lchown(p.constData(), id.uid, id.gid) != 0)
            fail(QStringLiteral("cannot hand %1 to the server's user").arg(QString::fromLocal8Bit(p)));
    }
}

// Looks in the environment variable first, then in the Debian folders from the newest version
// down, then in PATH.
QString binFolder()
{
    const QByteArray fromEnv = qgetenv("BRTEST_PG_BINDIR");
    if (!fromEnv.isEmpty())
        return QString::fromLocal8Bit(fromEnv);
    // Debian keeps the server programs out of PATH, one folder per major version.
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compares as numbers: as text, "9.6" would rank above "16". A name that is no number counts
    // as 0 and goes last.
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toDouble() > b.toDouble(); });
    for (const QString &v : versions) {
        const QString bin = lib.filePath(v + QStringLiteral("/bin"));
        if (QFileInfo(bin + QStringLiteral("/postgres")).isExecutable() && QFileInfo(bin + QStringLiteral("/initdb")).isExecutable())
            return bin;
    }
    const QString postgres = QStandardPaths::findExecutable(QStringLiteral("postgres"));
    if (!postgres.isEmpty())
        return QFileInfo(postgres).absolutePath();
    fail(QStringLiteral("no PostgreSQL server programs (Debian package postgresql) were found"));
}

// Starts a program with its output in the log. As root, `id` says whom it
// runs as. With dieWithParent the kernel sends it SIGQUIT (PostgreSQL's
// immediate shutdown) when this process ends, however it ends.
pid_t spawn(const QString &program, const QStringList &args, const Identity &id, const QString &logPath,
            const QStringList &extraEnv, bool dieWithParent)
{
    // All strings and pointer arrays are built before fork(), because the child may not allocate
    // memory.
    std::vector<std::string> argStore{QFile::encodeName(program).toStdString()};
    for (const QString &a : args)
        argStore.push_back(a.toStdString());
    // Pointers are taken only once argStore is complete; a later push_back could move the strings
    // and leave them dangling. The same holds for envStore below.
    std::vector<char *> argv;
    for (std::string &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char **e = environ; *e; ++e)
        envStore.emplace_back(*e);
    envStore.emplace_back("LC_ALL=C");
    for (const QString &e : extraEnv)
        envStore.push_back(e.toStdString());
    std::vector<char *> envp;
    for (std::string &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Opened before the change of user, so the child needs no rights to the log's path. O_APPEND
    // lets several programs add to one log, and O_CLOEXEC closes this descriptor at exec while the
    // copies on 1 and 2 stay open.
    const int logFd = ::open(QFile::encodeName(logPath).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (logFd < 0)
        fail(QStringLiteral("cannot write %1").arg(logPath));
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(logFd);
        fail(QStringLiteral("fork failed"));
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        const int nullFd = ::open("/dev/null", O_RDONLY);
        if (nullFd >= 0)
            ::dup2(nullFd, 0);
        ::dup2(logFd, 1);
        ::dup2(logFd, 2);
        // Relative paths in the arguments would be resolved against "/" from here, so callers must
        // pass absolute ones.
        if (::chdir("/") != 0)
            ::_exit(126);
        if (id.switchUser) {
            // The order matters: after setuid() the process has lost the right to change its
            // groups. setgroups() drops root's supplementary groups.
            if (::setgroups(1, &id.gid) != 0 || ::setgid(id.gid) != 0 || ::setuid(id.uid) != 0)
                ::_exit(126);
        }
        // After the change of user, which clears it.
        if (dieWithParent) {
            ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
            // If the parent died between fork() and prctl(), no signal would come any more; the
            // changed parent pid shows that.
            if (::getppid() != parent)
                ::_exit(1);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(logFd);
    // The caller must reap this child: runToEnd() waits for it, and startPostmaster() hands it to
    // a Postmaster.
    return pid;
}

void runToEnd(const QString &program, const QStringList &args, const Identity &id, const QString &logPath,
              const QStringList &extraEnv = {})
{
    const pid_t pid = spawn(program, args, id, logPath, extraEnv, true);
    int status = 0;
    // A signal handler can interrupt the wait, which is no failure, so only other errors end it.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            fail(QStringLiteral("waitpid failed"));
    }
    // Death by a signal counts as failure too, as do the codes 126 and 127 that spawn() uses when
    // the program could not be set up or executed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(QStringLiteral("%1 failed:\n%2").arg(QFileInfo(program).fileName(), tail(logPath)));
}

// Binding to port 0 makes the kernel choose a free port, and getsockname() reads it back. The port
// is released before the return, so another process can take it first; startPostmaster() copes
// with that.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fail(QStringLiteral("no socket"));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(fd);
        fail(QStringLiteral("no free port on 127.0.0.1"));
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

// The running postmaster; stops it (fast shutdown) and waits until it and its
// children are gone.
class Postmaster
{
public:
    Postmaster(pid_t pid, int port) : m_pid(pid), m_port(port) {}
    ~Postmaster() { stop(); }
    Postmaster(const Postmaster &) = delete;
    Postmaster &operator=(const Postmaster &) = delete;

    int port() const { return m_port; }
    // The process has ended and been reaped: nothing is left to stop.
    void forget() { m_pid = 0; }

    void stop()
    {
        // Makes a second stop() harmless, and keeps kill() from getting pid 0, which would signal
        // the whole process group.
        if (m_pid <= 0)
            return;
        // From gentle to hard: SIGINT is PostgreSQL's fast shutdown, SIGQUIT its immediate one,
        // and SIGKILL cannot be caught. Each is sent only if the one before did not end the server
        // within its wait, 95 seconds in all at worst.
        const int signals[] = {SIGINT, SIGQUIT, SIGKILL};
        const std::chrono::milliseconds waits[] = {30s, 5s, 60s};
        for (int i = 0; i < 3 && m_pid > 0; ++i) {
            ::kill(m_pid, signals[i]);
            if (waitFor(waits[i]))
                m_pid = 0;
        }
    }

private:
    // Polls, because waitpid() has no time limit of its own. True means that the process is gone
    // and reaped.
    bool waitFor(std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const pid_t r = ::waitpid(m_pid, nullptr, WNOHANG);
            // ECHILD means there is no such child left to wait for, so it counts as ended.
            if (r == m_pid || (r < 0 && errno == ECHILD))
                return true;
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(5ms);
        }
    }

    pid_t m_pid;
    int m_port;
};

// Starts a server on the data folder. A port taken between the choice and
// the server's bind is tried again with another.
std::unique_ptr<Postmaster> startPostmaster(const QString &bin, const QString &dataDir, const QString &logPath,
                                            const Identity &id)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = freePort();
        // Settings for a throw-away server: TCP on loopback only, no disk syncs.
        const QStringList args = {
            QStringLiteral("-D"), dataDir, QStringLiteral("-p"), QString::number(port),
            QStringLiteral("-c"), QStringLiteral("listen_addresses=127.0.0.1"),
            QStringLiteral("-c"), QStringLiteral("unix_socket_directories="),
            QStringLiteral("-c"), QStringLiteral("fsync=off"),
            QStringLiteral("-c"), QStringLiteral("full_page_writes=off"),
            QStringLiteral("-c"), QStringLiteral("synchronous_commit=off"),
            QStringLiteral("-c"), QStringLiteral("max_connections=20"),
            QStringLiteral("-c"), QStringLiteral("shared_buffers=16MB"),
            QStringLiteral("-c"), QStringLiteral("autovacuum=off"),
        };
        const pid_t pid = spawn(bin + QStringLiteral("/postgres"), args, id, logPath, {}, true);
        // From here the object owns the process, so leaving this function by an exception stops
        // the server.
        auto postmaster = std::make_unique<Postmaster>(pid, port);
        const auto until = std::chrono::steady_clock::now() + 60s;
        bool exited = false;
        while (std::chrono::steady_clock::now() < until) {
            // The postmaster writes "ready" as the status line of its pid file.
            QFile pidFile(dataDir + QStringLiteral("/postmaster.pid"));
            if (pidFile.open(QIODevice::ReadOnly)) {
                const QList<QByteArray> lines = pidFile.readAll().split('\n');
                // The status is the eighth line, index 7. The file may be missing or half written
                // at first, so a short one just leads to another look 5 ms later. The word is
                // padded with blanks, hence trimmed().
                if (lines.size() > 7 && lines[7].trimmed() == "ready")
                    return postmaster;
            }
            int status = 0;
            // This call reaps the child if it has ended, so its pid may be reused; forget() below
            // keeps stop() from signalling a stranger.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        // Read before the server is stopped, so that shutdown messages do not push out those about
        // the start.
        const QString log = tail(logPath);
        if (!exited) {
            postmaster.reset();
            fail(QStringLiteral("the server did not start within a minute:\n%1").arg(log));
        }
        postmaster->forget();
        // Only a port conflict is worth another attempt; other causes would not go away with a new
        // port.
        if (!log.contains(QLatin1String("could not bind")) && !log.contains(QLatin1String("already in use")))
            fail(QStringLiteral("the server ended at start:\n%1").arg(log));
    }
    fail(QStringLiteral("no port could be bound"));
}

// Sorting by name fixes the order, which counts twice: psql loads the files in it and clusterKey()
// hashes them in it.
QStringList fixtureFiles()
{
    const QDir dir(QStringLiteral(BR_TEST_FIXTURES "/accounting"));
    QStringList files;
    for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

// Names the cluster by what makes it: the server programs, the fixtures and
// the way it is made.
QString clusterKey(const QString &bin, const QStringList &fixtures)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(ClusterFormat);
    const QFileInfo postgres(bin + QStringLiteral("/postgres"));
    // The resolved path, size and change time stand in for the program's contents, so an upgrade
    // in the same place gives a new key without reading the whole binary.
    h.addData(QFile::encodeName(postgres.canonicalFilePath()));
    h.addData(QByteArray::number(postgres.size()));
    h.addData(QByteArray::number(postgres.lastModified().toMSecsSinceEpoch()));
    for (const QString &f : fixtures) {
        QFile file(f);
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot read %1").arg(f));
        // The name is hashed with the contents because renaming a file can change the load order.
        // The folder is left out.
        h.addData(QFile::encodeName(QFileInfo(f).fileName()));
        h.addData(file.readAll());
    }
    return QString::fromLatin1(h.result().toHex().left(16));
}

// Keeps symbolic links as links. The copies belong to the current user, so start() hands them to
// the server's user afterwards.
void copyTree(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::copy(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, ec);
    if (ec)
        fail(QStringLiteral("cannot copy %1 to %2: %3").arg(from, to, QString::fromStdString(ec.message())));
}

// The temporary folder of a server: short, in the system's temp folder, so
// the server's user can reach it.
std::unique_ptr<QTemporaryDir> newServerFolder(const Identity &id)
{
    // The folder is deleted with the returned object, so that must outlive the server. The prefix
    // must match the pattern in removeStaleServerFolders().
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/brtest-pg-XXXXXX"));
    if (!dir->isValid())
        fail(QStringLiteral("no temporary folder"));
    giveTo(id, dir->path(), false);
    return dir;
}

// Folders of servers whose test process was killed: the kernel stopped the
// server, but nothing removed its folder. A folder counts only once its
// server has written its last line and removed its pid file.
void removeStaleServerFolders()
{
    const QDir temp(QDir::tempPath());
    for (const QString &name : temp.entryList({QStringLiteral("brtest-pg-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir folder(temp.filePath(name));
        if (folder.exists(QStringLiteral("data/postmaster.pid")))
            continue;
        // A folder still being filled has no server.log, so tail() gives an empty string and the
        // folder stays. Folders from clusterTemplate() log to make.log and do not match either.
        if (tail(folder.filePath(QStringLiteral("server.log"))).trimmed().endsWith(QLatin1String("database system is shut down")))
            QDir(folder).removeRecursively();
    }
}

// Makes the cluster with the fixtures loaded: initdb, a first start, the
// fixture files through psql, a clean stop. Several test processes may ask
// at once: one makes it under a lock, the others wait and use it.
QString clusterTemplate(const QString &bin, const Identity &id)
{
    const QStringList fixtures = fixtureFiles();
    const QString cache = QStringLiteral(BR_TEST_BUILD_DIR "/accounting-server");
    const QString target = cache + QStringLiteral("/cluster-") + clusterKey(bin, fixtures);
    // Needs no lock: the cluster gets this name only by the rename at the end, so one that is
    // visible is complete.
    if (QFileInfo::exists(target + QStringLiteral("/PG_VERSION")))
        return target;
    if (!QDir().mkpath(cache))
        fail(QStringLiteral("cannot make %1").arg(cache));
    // The kernel drops a flock when its last descriptor closes, also when the process is killed.
    // O_CLOEXEC keeps the started programs from holding it on.
    const int lockFd = ::open(QFile::encodeName(cache + QStringLiteral("/lock")).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX) != 0)
        fail(QStringLiteral("cannot lock %1").arg(cache));
    // Releases the lock on every way out, exceptions included. The lock file itself stays.
    struct Unlock
    {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lockFd};
    // Another process may have made the cluster while this one waited for the lock.
    if (QFileInfo::exists(target + QStringLiteral("/PG_VERSION")))
        return target;

    const auto work = newServerFolder(id);
    const QString data = work->filePath(QStringLiteral("data"));
    const QString log = work->filePath(QStringLiteral("make.log"));
    const QString pwFile = work->filePath(QStringLiteral("pw"));
    {
        // The inner scope closes the file, and so flushes it, before initdb reads it.
        QFile pw(pwFile);
        if (!pw.open(QIODevice::WriteOnly) || pw.write(Password) < 0)
            fail(QStringLiteral("cannot write %1").arg(pwFile));
    }
    giveTo(id, pwFile, false);
    runToEnd(bin + QStringLiteral("/initdb"),
             {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("brtest"),
              QStringLiteral("--pwfile=") + pwFile, QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--no-sync"),
              QStringLiteral("--no-locale"), QStringLiteral("--encoding=UTF8")},
             id, log);
    {
        // The end of this scope stops the server and waits for it; copying the data folder while
        // it runs could catch files in the middle of a change.
        const auto postmaster = startPostmaster(bin, data, log, id);
        const QStringList env = {QStringLiteral("PGPASSWORD=") + QString::fromLatin1(Password)};
        // -X skips the user's psqlrc. ON_ERROR_STOP makes psql exit with an error at the first
        // failing statement of a file, without which runToEnd() would see success.
        const QStringList connect = {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                     QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                                     QStringLiteral("-p"), QString::number(postmaster->port()), QStringLiteral("-U"),
                                     QStringLiteral("brtest")};
        runToEnd(bin + QStringLiteral("/psql"),
                 connect + QStringList{QStringLiteral("-d"), QStringLiteral("postgres"), QStringLiteral("-c"),
                                       QStringLiteral("CREATE DATABASE visma")},
                 Identity(), log, env);
        // Identity() keeps psql under the current user, who can read the fixtures in the source
        // folder.
        for (const QString &f : fixtures)
            runToEnd(bin + QStringLiteral("/psql"),
                     connect + QStringList{QStringLiteral("-d"), QStringLiteral("visma"), QStringLiteral("-f"), f},
                     Identity(), log, env);
    }
    const QString partial = target + QStringLiteral(".partial");
    // Clears what an interrupted run may have left; the lock ensures that no other process is
    // writing there.
    QDir(partial).removeRecursively();
    copyTree(data, partial);
    ::unlink(QFile::encodeName(partial + QStringLiteral("/postmaster.opts")).constData());
    // The partial copy lies beside the target, so the rename stays in one file system and happens
    // in one step. Renaming straight from the temporary folder could fail across file systems.
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0)
        fail(QStringLiteral("cannot rename %1").arg(partial));
    return target;
}

std::unique_ptr<AccountingServer> &theServer()
{
    static std::unique_ptr<AccountingServer> server;
    return server;
}

// Stops the server after the last test of the process, before the
// application object goes.
class StopAfterLastTest : public ::testing::Environment
{
public:
    void TearDown() override { AccountingServer::stop(); }
};

// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment *const stopAfterLastTest =
    ::testing::AddGlobalTestEnvironment(new StopAfterLastTest);

} // namespace

struct AccountingServer::Private
{
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<Postmaster> postmaster;
};

AccountingServer &AccountingServer::instance()
{
    std::unique_ptr<AccountingServer> &server = theServer();
    if (!server) {
        // Kept in a local until start() succeeds: if that throws, the half-made server is
        // destroyed and the next call begins afresh. The private constructor rules out
        // make_unique.
        std::unique_ptr<AccountingServer> s(new AccountingServer);
        s->start();
        server = std::move(s);
    }
    return *server;
}

// The next instance() works on a fresh copy of the cluster and may get another port, so older
// connection strings no longer hold.
void AccountingServer::stop()
{
    theServer().reset();
}

AccountingServer::~AccountingServer()
{
    if (d) {
        // The server goes first, since it still uses the folder that is removed next.
        d->postmaster.reset();
        d->folder.reset();
        delete d;
    }
}

void AccountingServer::start()
{
    // Set before anything can throw, so the destructor finds whatever was made up to then.
    d = new Private;
    removeStaleServerFolders();
    const Identity id = serverIdentity();
    const QString bin = binFolder();
    const QString cluster = clusterTemplate(bin, id);
    d->folder = newServerFolder(id);
    const QString data = d->folder->filePath(QStringLiteral("data"));
    copyTree(cluster, data);
    ::chmod(QFile::encodeName(data).constData(), 0700);
    // Comes after the copy, whose files belong to root when run as root; PostgreSQL refuses a data
    // folder that its own user does not own.
    giveTo(id, data, true);
    d->postmaster = startPostmaster(bin, data, d->folder->filePath(QStringLiteral("server.log")), id);
    // Known only now, because startPostmaster() may have gone through several ports.
    m_port = d->postmaster->port();
}

QString AccountingServer::password() const
{
    return QString::fromLatin1(Password);
}

QString AccountingServer::connectString(int port, const QString &password) const
{
    QString driver = QString::fromLocal8Bit(qgetenv("BRTEST_ODBC_DRIVER"));
    if (driver.isEmpty())
        driver = QStringLiteral("PostgreSQL Unicode");
    // Braces let the password hold ";", "=" and "{"; a "}" is doubled.
    QString pwd = password.isNull() ? this->password() : password;
    // For example, "a}b" is sent as PWD={a}}b}. Only a null password is replaced by the server's
    // own; an empty one is sent as empty.
    pwd.replace(QLatin1String("}"), QLatin1String("}}"));
    // The password goes in with the last arg() call, which fills its places at once, so a "%1"
    // inside it is not taken for a placeholder.
    return QStringLiteral("Driver={%1};Server=127.0.0.1;Port=%2;Database=%3;UID=%4;PWD={%5};")
        .arg(driver)
        .arg(port > 0 ? port : m_port)
        .arg(database(), user(), pwd);
}

// The object's address makes the connection name unique among living locks; as the class cannot be
// copied, it stays valid.
TableLock::TableLock(const QString &connectString, const QString &table)
    : m_name(QStringLiteral("brTableLock%1").arg(quintptr(this))), m_table(table)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
    db.setDatabaseName(connectString);
    QString error;
    if (!db.open()) {
        error = db.lastError().text();
    } else if (!db.transaction()) {
        error = db.lastError().text();
    } else {
        QSqlQuery q(db);
        // PostgreSQL holds the lock until the transaction ends, hence the transaction() before it.
        // The table name goes into the SQL as it stands, so the caller must write it as SQL
        // expects.
        if (!q.exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table)))
            error = q.lastError().text();
    }
    if (!error.isEmpty()) {
        // The destructor does not run when a constructor throws, so the connection is removed
        // here. The handle is emptied first, because Qt warns about removing a connection still in
        // use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        fail(QStringLiteral("cannot lock %1: %2").arg(table, error));
    }
}

int TableLock::waiting() const
{
    // Asks through the connection that holds the lock; reading pg_locks does not touch the locked
    // table, so this does not block. A failed query gives 0 as well.
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted AND relation = ?::regclass"));
    q.addBindValue(m_table);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

TableLock::~TableLock()
{
    {
        // The handle lives in its own scope so that it is gone before removeDatabase(). The
        // rollback ends the transaction and with it the lock, letting waiting statements go on.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.rollback();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

} // namespace br::test
