/*
 * Lets a test print through a real CUPS scheduler and read the bytes that reach the device. The
 * two classes share no state: the link between them is the text from uri(), given as the device to
 * addRawQueue or addPdfQueue. A job printed to that queue then goes through cupsd to the printer's
 * thread, which stores it until nextJob takes it. Trouble is reported as non-fatal gtest failures,
 * so the test body runs on after one.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDevice>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace br::test {

// A print device on loopback that speaks AppSocket, as network receipt
// printers do: every connection is one job, whose bytes it keeps.
class SocketPrinter
{
public:
    SocketPrinter()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, so several printers can live side by side;
        // getsockname then reads back which one it was.
        addr.sin_port = 0;
        EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(m_listen, 4), 0);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Started last, when the socket listens and the port is known. The members declared after
        // m_thread are already built here, since the thread starts in the constructor's body.
        m_thread = std::thread([this] { serve(); });
    }
    ~SocketPrinter()
    {
        // The flag comes before the join, or serve() would never return, and the socket is closed
        // only once the thread no longer polls it.
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    SocketPrinter(const SocketPrinter &) = delete;
    SocketPrinter &operator=(const SocketPrinter &) = delete;

    int port() const { return m_port; }
    QString uri() const { return QStringLiteral("socket://127.0.0.1:%1").arg(m_port); }

    // The bytes of the next job that has arrived whole; empty after the time-out.
    QByteArray nextJob(int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            {
                // The lock ends with this inner block, before the sleep, so that serve() can add a
                // job while this side waits.
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_jobs.empty()) {
                    QByteArray job = m_jobs.front();
                    m_jobs.pop_front();
                    return job;
                }
            }
            QThread::msleep(20);
        }
        ADD_FAILURE() << "no job reached the printer on port " << m_port;
        return {};
    }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // The short time-out brings the loop back to m_stop about every 50 ms when nobody
            // connects.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            // Connections are taken one at a time; a second one waits in the listen backlog until
            // the first has been read to its end.
            const int c = ::accept(m_listen, nullptr, nullptr);
            if (c < 0)
                continue;
            QByteArray job;
            for (;;) {
                pollfd q{c, POLLIN, 0};
                // Only a time-out counts as silence, and only then is m_stop looked at. A sender
                // that pauses for 300 ms costs three rounds here and its job stays in one piece.
                if (::poll(&q, 1, 100) == 0) {
                    if (m_stop)
                        break;
                    continue;
                }
                char buf[4096];
                const ssize_t n = ::read(c, buf, sizeof buf);
                // Zero means the sender has closed its side, which is what ends a job; a read
                // error ends it too, with the bytes received so far.
                if (n <= 0)
                    break;
                job.append(buf, n);
            }
            ::close(c);
            // The job is queued only after its connection is over, so nextJob never sees one that
            // is still growing. A connection that brought no bytes is queued as an empty job.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(job);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    // Oldest job first; touched by both threads, and only under m_mutex.
    std::deque<QByteArray> m_jobs;
};

// A CUPS scheduler of the test's own: cupsd in the foreground with its
// configuration, spool and logs in a temporary folder, listening on a local
// socket only. Stopped when the object goes.
class CupsServer
{
public:
    CupsServer()
    {
        // With folders given, only these two are searched, not PATH.
        const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/sbin"});
        if (cupsd.isEmpty()) {
            ADD_FAILURE() << "cupsd is not installed (scripts/install-deps installs CUPS)";
            return;
        }
        const QString root = m_dir.path();
        // The scheduler's helpers run as another user and need to reach the spool.
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                        | QFileDevice::ExeOther);
        // The configuration below names all of these but ppd, which is where addPdfQueue puts its
        // driver files.
        for (const char *sub : {"spool", "cache", "state", "log", "tmp", "ppd"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(root + QStringLiteral("/tmp"), QFileDevice::Permissions(0x7777));
        ::chmod(QFile::encodeName(root + QStringLiteral("/tmp")).constData(), 01777);
        m_socket = root + QStringLiteral("/cups.sock");
        // No login is asked for, administration included, so lpadmin can add queues without a
        // password.
        write(QStringLiteral("cupsd.conf"),
              QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                  .arg(m_socket));
        // A single arg() call fills every %1 with the root folder.
        write(QStringLiteral("cups-files.conf"),
              QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                             "TempDir %1/tmp\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                             "PageLog %1/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                             "Printcap %1/printcap\nServerKeychain %1/ssl\nFileDevice No\nSandboxing relaxed\n")
                  .arg(root));
        m_cupsd.setProgram(cupsd);
        m_cupsd.setArguments({"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
        // Merged so that the failure message at the end of the constructor also shows what cupsd
        // wrote to standard error.
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start();
        if (!m_cupsd.waitForStarted(10000)) {
            ADD_FAILURE() << "cupsd did not start";
            return;
        }
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            // The socket file can exist before the scheduler answers, so lpstat has to succeed as
            // well. It is not started until the file is there, and its early failures are not held
            // against the test.
            if (QFile::exists(m_socket) && run({"lpstat", "-h", m_socket, "-r"}, false))
                return;
            QThread::msleep(50);
        }
        ADD_FAILURE() << "cupsd did not answer: " << m_cupsd.readAll().toStdString();
    }

    ~CupsServer()
    {
        // Ends cupsd before the members go, while its folder still exists. It gets ten seconds to
        // stop by itself before it is killed.
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000)) {
                m_cupsd.kill();
                m_cupsd.waitForFinished(5000);
            }
        }
    }
    CupsServer(const CupsServer &) = delete;
    CupsServer &operator=(const CupsServer &) = delete;

    // The server as the CUPS client library names it.
    const QString &server() const { return m_socket; }

    // A raw queue: the device gets the job's bytes unchanged.
    void addRawQueue(const QString &name, const QString &deviceUri)
    {
        // Placed after -p, the -E enables the queue and makes it accept jobs; before -p it would
        // ask for encryption instead.
        run({"lpadmin", "-h", m_socket, "-p", name, "-v", deviceUri, "-m", "raw", "-E"});
    }
    // A queue with a driver that takes PDF: CUPS passes the job through its
    // PDF filter to the device.
    void addPdfQueue(const QString &name, const QString &deviceUri)
    {
        const QString ppd = m_dir.path() + QStringLiteral("/ppd/") + name + QStringLiteral(".ppd");
        QFile f(ppd);
        f.open(QIODevice::WriteOnly);
        // The "-" in cupsFilter2 means that no further program is needed once the job is PDF.
        // Sizes are in points of 1/72 inch: 595 by 842 is about 210 by 297 mm, which is A4.
        f.write("*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
                "*LanguageEncoding: ISOLatin1\n*PCFileName: \"PDFTEST.PPD\"\n*Manufacturer: \"Test\"\n"
                "*Product: \"(PDF printer)\"\n*ModelName: \"PDF printer\"\n*ShortNickName: \"PDF printer\"\n"
                "*NickName: \"PDF printer\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
                "*ColorDevice: False\n*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
                "*TTRasterizer: Type42\n*cupsFilter2: \"application/pdf application/vnd.cups-pdf 0 -\"\n"
                "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n"
                "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
                "*DefaultImageableArea: A4\n*ImageableArea A4: \"0 0 595 842\"\n*DefaultPaperDimension: A4\n"
                "*PaperDimension A4: \"595 842\"\n");
        // Closing flushes the text to disk, where lpadmin, a separate process, reads it next.
        f.close();
        run({"lpadmin", "-h", m_socket, "-p", name, "-v", deviceUri, "-P", ppd, "-E"});
    }
    void setDefault(const QString &name) { run({"lpadmin", "-h", m_socket, "-d", name}); }

private:
    void write(const QString &name, const QString &text)
    {
        // The file is closed when f goes out of scope, so the text is on disk before cupsd starts.
        QFile f(m_dir.path() + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }

    bool run(QStringList command, bool mustSucceed = true)
    {
        QProcess p;
        const QString program = command.takeFirst();
        p.start(program, command);
        // waitForFinished is false both for a program that could not start and for one still
        // running after 30 seconds. The exit code says something only after a normal exit, hence
        // the order.
        const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok && mustSucceed)
            ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return ok;
    }

    // A fixed place under /tmp keeps the socket's path short, 28 characters with "/cups.sock",
    // whatever TMPDIR says; local socket paths are limited to about a hundred.
    QTemporaryDir m_dir{QStringLiteral("/tmp/brcups-XXXXXX")};
    QString m_socket;
    QProcess m_cupsd;
};

} // namespace br::test
