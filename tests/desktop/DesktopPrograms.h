#pragma once

#include "XDesktop.h"

#include "base/Value.h"

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace br::test {

// One of the system's programs started on a test desktop, in a folder of
// the test's own; stopped when the test ends.
class ProgramOnDesktop
{
public:
    ProgramOnDesktop(const XDesktop &desktop, const QString &folder);
    ~ProgramOnDesktop();
    ProgramOnDesktop(const ProgramOnDesktop &) = delete;
    ProgramOnDesktop &operator=(const ProgramOnDesktop &) = delete;

    void start(const QString &program, const QStringList &arguments = {});
    bool running() const { return m_process && m_process->state() == QProcess::Running; }
    // Stops the program where it is (SIGSTOP) until `resume`: keys typed
    // meanwhile wait in the window system, stamped as typed, for it to read
    // them, however slowly the typing went on a busy machine.
    void pause() const;
    void resume() const;
    // Waits for the program to end by itself; its exit status, -1 if it did not.
    int waitForEnd(int timeoutMs = 30000);
    // Ends the program at once, as the test's end does.
    void stop();
    QString output() const;
    // The lines the program's windows wrote to its focus log so far: each
    // move of the keys, as "<window> <control>".
    QStringList focusLog() const;

private:
    const XDesktop &m_desktop;
    QString m_folder;
    std::unique_ptr<QProcess> m_process;
    QString m_outputFile;
    int m_starts = 0;
};

// A data folder made by the set-up tool with the sample register, and the
// till started on it.
class SampleTill
{
public:
    explicit SampleTill(const XDesktop &desktop);

    QString folder() const { return m_root.path(); }
    QString database() const;
    // Sets a role's password as the set-up tool does, before the till starts.
    void setPassword(const QString &role, const QString &password);
    // Starts the till and waits for its sale screen to take the keys; from
    // then on the desktop counts moments the keys belong to no window.
    std::optional<XDesktop::Window> start();
    ProgramOnDesktop &process() { return m_till; }

    // The card terminal simulator's answers for the next payments (the
    // lines of baxi.ini's [Simulator] section, in the data folder).
    void terminalAnswers(const QByteArray &settings);
    // Changes the register before the till starts (a product, a setting).
    void execute(const QString &sql, const std::vector<Value> &params = {});
    // One value read from the till's database as it stands (Null when no row).
    Value query(const QString &sql, const std::vector<Value> &params = {}) const;
    qint64 count(const QString &sql, const std::vector<Value> &params = {}) const;

private:
    const XDesktop &m_desktop;
    QTemporaryDir m_root;
    ProgramOnDesktop m_till;
};

// Processes that keep every core of the machine busy while they live, as a
// shop's machine is when its back office runs beside the till.
class BusyMachine
{
public:
    BusyMachine();
    ~BusyMachine();
    BusyMachine(const BusyMachine &) = delete;
    BusyMachine &operator=(const BusyMachine &) = delete;

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// Where a test's pictures of the screen go.
QString screenshotPath(const QString &name);

// The title of the sale screen; the till's boxes bear it too.
inline const QString SaleScreenTitle = QStringLiteral("Butikk for *");
inline const QString SaleScreen = SaleScreenTitle;
inline const QString TillBox = SaleScreenTitle;
// The login window's title.
inline const QString Login = QString::fromUtf8("Pålogging");

// A test of the sample till on a desktop of its own, once with a window
// manager and once without. The pointer rests over the sale screen, away
// from where boxes and dialogs open, so that a key the window system gave
// the window under the pointer would show.
class TillDesktopTest : public ::testing::TestWithParam<XDesktop::WindowManager>
{
protected:
    // Pictures of the screen are named "<prefix><name>-<desktop>".
    explicit TillDesktopTest(QString shotPrefix = QString(), QPoint pointer = QPoint(300, 600));

    void SetUp() override;
    void TearDown() override;
    void shot(const QString &name);
    // The window of that title (none of `except`) once it has the keys;
    // otherwise a failure that says what the screen shows, and a picture.
    std::optional<XDesktop::Window> focusOn(const QString &title, const std::vector<unsigned long> &except,
                                            const char *what, int timeoutMs = 30000);

    XDesktop desktop{GetParam()};
    SampleTill till{desktop};

private:
    QString m_shotPrefix;
    QPoint m_pointer;
};

// A test's name part for the desktop it runs on.
inline std::string testName(const ::testing::TestParamInfo<XDesktop::WindowManager> &info)
{
    return info.param == XDesktop::WindowManager::Absent ? "NoWindowManager" : "Openbox";
}

} // namespace br::test
