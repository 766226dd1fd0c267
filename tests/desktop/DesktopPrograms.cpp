/*
 * Runs the real till and its set-up tool as child processes for the desktop tests. A test fixture
 * builds its desktop first and then a sample till, whose data folder the set-up tool fills before
 * the till is started on it. Prices, passwords and terminal answers are put in place through that
 * folder, keys go in through the desktop, and results are read back from the database file, the
 * focus log and the captured output. Failed waits report all of these together with a picture.
 */
#include "DesktopPrograms.h"

#include <csignal>
#include <sys/types.h>

#include "db/Database.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>

#include <gtest/gtest.h>

namespace br::test {

ProgramOnDesktop::ProgramOnDesktop(const XDesktop &desktop, const QString &folder)
    : m_desktop(desktop), m_folder(folder)
{
}

ProgramOnDesktop::~ProgramOnDesktop()
{
    stop();
}

// The kill signal also ends a program held by `pause`, and the wait reaps it. The process object
// and its output file stay, so `output` still works afterwards.
void ProgramOnDesktop::stop()
{
    if (running()) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

void ProgramOnDesktop::start(const QString &program, const QStringList &arguments)
{
    QProcessEnvironment env = m_desktop.programEnvironment(m_folder);
    // `focusLog` reads .runtime/focus.log under the data folder, so the runtime directory given by
    // the desktop's environment has to be that same .runtime folder.
    env.insert(QStringLiteral("BRASTELPOS_FOCUS_LOG"),
               QDir(env.value(QStringLiteral("XDG_RUNTIME_DIR"))).filePath(QStringLiteral("focus.log")));
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(env);
    m_process->setWorkingDirectory(m_folder);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    // Into a file, never a pipe the test reads only now and then: a program
    // that writes much (its keys' trace) would wait for the test to read it.
    m_outputFile = QDir(env.value(QStringLiteral("XDG_RUNTIME_DIR"))).filePath(QStringLiteral("output-%1.log").arg(++m_starts));
    // The counter gives each start its own file: the first run writes output-1.log, a second one
    // output-2.log. With the channels merged, standard error lands there too.
    m_process->setStandardOutputFile(m_outputFile);
    m_process->start(program, arguments);
    ASSERT_TRUE(m_process->waitForStarted()) << program.toStdString();
}

// A program that was never started, is still running at the timeout or crashed gives -1, so a
// crash can't pass for an exit code.
int ProgramOnDesktop::waitForEnd(int timeoutMs)
{
    if (!m_process || !m_process->waitForFinished(timeoutMs))
        return -1;
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

QStringList ProgramOnDesktop::focusLog() const
{
    QFile log(QDir(m_folder).filePath(QStringLiteral(".runtime/focus.log")));
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString ProgramOnDesktop::output() const
{
    if (!m_process)
        return QString();
    QFile file(m_outputFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// The folder is declared before the till, so its path exists when the till takes it, and the till
// is stopped before the folder is removed.
SampleTill::SampleTill(const XDesktop &desktop) : m_desktop(desktop), m_till(desktop, m_root.path())
{
    QProcess setup;
    setup.start(QStringLiteral(BR_SETUP_PROGRAM), {QStringLiteral("--create-sample"), m_root.path()});
    EXPECT_TRUE(setup.waitForFinished(60000) && setup.exitCode() == 0) << setup.readAllStandardError().toStdString();
}

QString SampleTill::database() const
{
    return QDir(m_root.path()).filePath(QStringLiteral("BrastelPOS.mdb"));
}

void SampleTill::setPassword(const QString &role, const QString &password)
{
    QProcess setup;
    setup.start(QStringLiteral(BR_SETUP_PROGRAM), {QStringLiteral("--set-password"), role, m_root.path()});
    setup.write((password + QLatin1Char('\n')).toUtf8());
    // Closing the channel gives the tool the end of its input after the one password line.
    setup.closeWriteChannel();
    EXPECT_TRUE(setup.waitForFinished(60000) && setup.exitCode() == 0) << setup.readAllStandardError().toStdString();
}

std::optional<XDesktop::Window> SampleTill::start()
{
    m_till.start(QStringLiteral(BR_TILL_PROGRAM));
    auto shown = m_desktop.waitForFocus(QStringLiteral("Butikk for *"));
    EXPECT_TRUE(shown) << "the sale screen did not come up: " << m_desktop.state().toStdString() << "\n"
                       << m_till.output().toStdString();
    // Watching begins only once the sale screen has the keys, so the moments before it came up are
    // not counted against the till in `TearDown`.
    if (shown)
        m_desktop.watchKeyboard();
    return shown;
}

void SampleTill::terminalAnswers(const QByteArray &settings)
{
    // The file is truncated, so each call replaces all earlier answers.
    QFile file(QDir(m_root.path()).filePath(QStringLiteral("baxi.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Simulator]\r\n" + settings);
}

void SampleTill::execute(const QString &sql, const std::vector<Value> &params)
{
    Database db;
    db.open(database());
    db.Execute(sql, params, dbFailOnError);
    db.Close();
}

Value SampleTill::query(const QString &sql, const std::vector<Value> &params) const
{
    Database db;
    db.open(database(), Database::OpenMode::ReadOnly);
    auto rs = db.OpenRecordset(sql, params, dbOpenSnapshot);
    const Value value = rs->Eof() ? Value::null() : rs->value(0);
    // The record set is let go before the database it reads from is closed.
    rs.reset();
    db.Close();
    return value;
}

qint64 SampleTill::count(const QString &sql, const std::vector<Value> &params) const
{
    return query(sql, params).toInteger();
}

TillDesktopTest::TillDesktopTest(QString shotPrefix, QPoint pointer)
    : m_shotPrefix(std::move(shotPrefix)), m_pointer(pointer)
{
}

void TillDesktopTest::SetUp()
{
    // A fatal failure here keeps the test body from running on a desktop that did not come up.
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    desktop.movePointer(m_pointer.x(), m_pointer.y());
}

void TillDesktopTest::TearDown()
{
    // While the till runs, no key may go to no window of it: every window
    // that leaves the screen hands the keys on with no moment between.
    if (till.process().running()) {
        EXPECT_EQ(desktop.keyboardWithNoWindow(), "") << "moments the keys belonged to no window of the till";
    }
}

void TillDesktopTest::shot(const QString &name)
{
    desktop.screenshot(screenshotPath(m_shotPrefix + name + QLatin1Char('-')
                                      + XDesktop::name(GetParam()).replace(QLatin1Char(' '), QLatin1Char('-'))));
}

std::optional<XDesktop::Window> TillDesktopTest::focusOn(const QString &title, const std::vector<unsigned long> &except,
                                                         const char *what, int timeoutMs)
{
    const auto shown = desktop.waitForFocus(title, except, timeoutMs);
    if (!shown) {
        // The till's last moves of the keys tell where they went.
        const QStringList moves = till.process().focusLog();
        // Only the last eight moves are shown: of 20, those from index 12 on; of 5, all, since the
        // start is held at 0. The failure is not fatal, so callers assert on the returned window.
        ADD_FAILURE() << what << ": " << desktop.state().toStdString() << "\nlast moves of the keys: "
                      << moves.mid(std::max<qsizetype>(0, moves.size() - 8)).join(QStringLiteral("; ")).toStdString()
                      << "\n" << till.process().output().toStdString();
        shot(QStringLiteral("failed-") + QString::fromLatin1(what).replace(QLatin1Char(' '), QLatin1Char('-')));
    }
    return shown;
}

void ProgramOnDesktop::pause() const
{
    signalProcess(m_process.get(), SIGSTOP);
}

void ProgramOnDesktop::resume() const
{
    signalProcess(m_process.get(), SIGCONT);
}

BusyMachine::BusyMachine()
{
    // The thread count can be reported as 1 when it is not known, so at least two loops run.
    const int cores = std::max(2, QThread::idealThreadCount());
    for (int i = 0; i < cores; ++i) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        process->waitForStarted();
        m_processes.push_back(std::move(process));
    }
}

BusyMachine::~BusyMachine()
{
    // The shell loops never end by themselves; without the kill they would go on loading the
    // machine after the test.
    for (auto &process : m_processes) {
        process->kill();
        process->waitForFinished();
    }
}

QString screenshotPath(const QString &name)
{
    const QString dir = QStringLiteral(BR_SCREENSHOT_DIR "/desktop");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

} // namespace br::test
