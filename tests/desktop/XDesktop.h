#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace br::test {

class Connection;
class KeyRecord;

// Sends `signal` to a running process (SIGSTOP holds it back, SIGCONT
// lets it go on); nothing when it does not run.
void signalProcess(const QProcess *process, int signal);

// A desktop of the test's own: an X server (Xvfb) with one 1024×768 screen,
// with or without a window manager (openbox), that the programs under test
// show their windows on. The keyboard is the X server's own (XTEST, through
// xdotool), so a key goes where the window system sends it, exactly as a
// key typed by the operator.
class XDesktop
{
public:
    enum class WindowManager { Absent, Openbox };

    struct Window
    {
        unsigned long id = 0;
        QString title;
        QRect inner; // the client area on the screen
        QRect frame; // with the frame the window manager draws, if any
    };

    explicit XDesktop(WindowManager manager);
    ~XDesktop();
    XDesktop(const XDesktop &) = delete;
    XDesktop &operator=(const XDesktop &) = delete;

    // Empty when the desktop is up; otherwise why it is not.
    QString failure() const { return m_failure; }
    QString display() const { return m_display; }
    WindowManager manager() const { return m_manager; }
    static QString name(WindowManager manager);

    // The environment of a program shown on this desktop.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;
    // ... of one of the system's programs shown here, working in a folder of
    // its own (its data folder, and Qt's runtime folder under it, made here).
    QProcessEnvironment programEnvironment(const QString &folder) const;

    // A title as the tests name it: whole, or its beginning followed by "*".
    static bool titleMatches(const QString &title, const QString &wanted);

    // The shown top-level windows whose title is `title`.
    std::vector<Window> windows(const QString &title) const;
    // Waits until a window of that title, none of `except`, is shown and
    // has the keyboard focus (the window system's, so the next key goes to
    // it). Boxes often bear the title of the window under them.
    std::optional<Window> waitForFocus(const QString &title, const std::vector<unsigned long> &except = {},
                                       int timeoutMs = 30000) const;
    // Waits until no window of that title is shown.
    bool waitUntilGone(const QString &title, int timeoutMs = 30000) const;
    // What the screen holds, for a failure's message: the focus, the
    // pointer and the shown windows, bottom to top.
    QString state() const;
    // The window that has the keyboard focus, if any.
    std::optional<Window> focused() const;

    // A person's pace at the keyboard (ms between keys): well apart from a
    // scanner's, whose keys come 1 to 30 ms apart.
    static constexpr int personMs = 120;
    // Keys by their X names, as xdotool knows them: "Return", "alt+n", "F10",
    // at a person's pace.
    void key(const QString &keys) const;
    // Types text key by key, at a person's pace.
    void type(const QString &text) const;
    // Keys by their X names in one movement, `delayMs` apart (none by
    // default), as a scanner or a keyboard's macro sends them; waits for no
    // window and lets the program take them in its own time. Returns the
    // longest gap (ms) between two of its key presses as the X server
    // stamped them, which a busy machine may stretch beyond `delayMs` where
    // a scanner's own stamps would not; -1 when the server's record of them
    // is not to be had.
    long burst(const QString &keys, int delayMs = 0) const;
    // A key pressed and released at its own moments (ms from the movement's
    // start), by its X name ("1", "asterisk", "Return", "F10"); a key that
    // the keyboard types with Shift comes with Shift held around it.
    struct Stroke
    {
        QString key;
        int down = 0;
        int up = 1;
    };
    // A person's keys: one every `paceMs`, each held `holdMs` (a hold
    // longer than the pace rolls a key over the next), the last before
    // Enter rolled onto it `rollLastMs` after it (0: at the pace), from
    // `startMs` on.
    static std::vector<Stroke> typed(const QStringList &keys, int paceMs, int holdMs = 80, int rollLastMs = 0,
                                     int startMs = 0);
    // A scanner's keys: one every `paceMs`, each released in the moment
    // of its press, before the next; the gap before key `stretchAt` (from 1) stretched
    // by `stretchMs`, as a busy machine holds a scanner's keys back.
    static std::vector<Stroke> scanned(const QStringList &keys, int paceMs, int stretchAt = 0, int stretchMs = 0,
                                       int startMs = 0);
    // The keys of a code as the scanner sends it: framed by asterisks, or not.
    static QStringList code(const QString &digits, bool framed = true);
    // Sends the strokes through the X server's keyboard (XTEST) at their
    // moments, from a sender of the test's own that runs ahead of a busy
    // machine's load where it may; waits for no window. Returns the X
    // server's stamps of the presses (empty where its record is not to be
    // had).
    std::vector<unsigned long> play(std::vector<Stroke> strokes) const;

    // Moves the pointer, so that it rests over a window of the test's choice.
    void movePointer(int x, int y) const;
    // Clicks the left button there, as the operator does with the mouse.
    void click(int x, int y) const;
    // From now on, counts the moments the keyboard belongs to no window
    // (the input focus on the screen's root, on the pointer's root or on
    // none, and no keyboard grab), when a key typed would go to whatever
    // lies under the pointer, or nowhere.
    void watchKeyboard() const;
    // Such moments since watchKeyboard(), each as where the focus went and
    // how ("pointer root (normal)"); empty when there was none.
    std::string keyboardWithNoWindow() const;
    // Stops the window manager, as a busy machine holds it back, until
    // resumed: what the program asks of it (a window shown, the keys given
    // to one) waits. A desktop without one has none to stop.
    void pauseWindowManager() const;
    void resumeWindowManager() const;
    // Gives a window the keys through the window manager, as its window
    // list or Alt+Tab does (a desktop without one has none to ask).
    void activate(unsigned long id) const;
    // Gives a window the keyboard's focus at the X server itself, as a
    // window manager does when it lets the operator choose a window that
    // another one (a modal window of the same program) blocks; openbox
    // keeps its own choices for the modal window.
    void focusWindow(unsigned long id) const;

    // What the screen shows, each window drawn from its own contents; null
    // when the desktop is not up.
    QImage grab() const;
    // Saves what the screen shows as a PNG file.
    bool screenshot(const QString &path) const;

    // Waits until `done` holds, checking every 100 ms; false at the timeout.
    static bool waitUntil(const std::function<bool()> &done, int timeoutMs = 30000);

private:
    // `device`: keys sent as a device sends them (a scanner, a macro), at
    // a priority above a busy machine's load where the process may.
    QString xdotool(const QStringList &arguments, int *status = nullptr, bool device = false) const;
    std::optional<Window> describe(unsigned long id) const;

    WindowManager m_manager;
    QString m_display;
    QString m_failure;
    std::unique_ptr<Connection> m_x;
    mutable std::unique_ptr<Connection> m_keyboardWatch;
    std::unique_ptr<KeyRecord> m_keyRecord;
    mutable std::string m_keyboardWithNoWindow;
    QTemporaryDir m_log;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
};

} // namespace br::test
