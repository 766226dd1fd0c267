#include "XDesktop.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <thread>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <xcb/xproto.h>

namespace br::test {

// A connection to the test's X server.
class Connection
{
public:
    explicit Connection(const QString &display) : m_display(XOpenDisplay(display.toLatin1().constData())) {}
    ~Connection()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ::Display *operator*() const { return m_display; }
    explicit operator bool() const { return m_display != nullptr; }

private:
    ::Display *m_display;
};

// The X server's own record of the keys pressed on it (the RECORD
// extension), with the stamps it gave them, read on a connection of its own.
class KeyRecord
{
public:
    explicit KeyRecord(const QString &display) : m_control(display), m_data(display)
    {
        if (!m_control || !m_data)
            return;
        int major = 0, minor = 0;
        if (!XRecordQueryVersion(*m_control, &major, &minor))
            return;
        XRecordRange *range = XRecordAllocRange();
        if (!range)
            return;
        range->device_events.first = XCB_KEY_PRESS;
        range->device_events.last = XCB_KEY_PRESS;
        XRecordClientSpec clients = XRecordAllClients;
        m_context = XRecordCreateContext(*m_control, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(*m_control, False);
        if (m_context && XRecordEnableContextAsync(*m_data, m_context, &KeyRecord::take, reinterpret_cast<XPointer>(this)))
            m_on = true;
    }
    ~KeyRecord()
    {
        if (m_context) {
            XRecordDisableContext(*m_control, m_context);
            XRecordFreeContext(*m_control, m_context);
            XSync(*m_control, False);
        }
    }
    KeyRecord(const KeyRecord &) = delete;
    KeyRecord &operator=(const KeyRecord &) = delete;

    explicit operator bool() const { return m_on; }

    // The stamps of the presses recorded since the last call, waiting up to
    // `timeoutMs` for `count` of them.
    std::vector<unsigned long> presses(std::size_t count, int timeoutMs)
    {
        if (m_on) {
            const QDeadlineTimer deadline(timeoutMs);
            for (;;) {
                XRecordProcessReplies(*m_data);
                if (m_presses.size() >= count || deadline.hasExpired())
                    break;
                QThread::msleep(2);
            }
        }
        return std::exchange(m_presses, {});
    }

private:
    static void take(XPointer closure, XRecordInterceptData *data)
    {
        auto *self = reinterpret_cast<KeyRecord *>(closure);
        if (data->category == XRecordFromServer && data->data_len * 4 >= sizeof(xEvent)) {
            const auto *event = reinterpret_cast<const xEvent *>(data->data);
            if ((event->u.u.type & 0x7f) == XCB_KEY_PRESS)
                self->m_presses.push_back(event->u.keyButtonPointer.time);
        }
        XRecordFreeData(data);
    }

    // Before the connections: closing the data connection hands it what
    // the server still sent.
    std::vector<unsigned long> m_presses;
    Connection m_control;
    Connection m_data;
    XRecordContext m_context = 0;
    bool m_on = false;
};

namespace {

QString title(::Display *d, ::Window w)
{
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QString result;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False, utf8, &type, &format,
                           &count, &after, &data) == Success
        && data && type == utf8) {
        result = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
    } else {
        char *name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            result = QString::fromLatin1(name);
            XFree(name);
        }
    }
    if (data)
        XFree(data);
    return result;
}

bool hasState(::Display *d, ::Window w)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const bool found = XGetWindowProperty(d, w, XInternAtom(d, "WM_STATE", False), 0, 2, False, AnyPropertyType,
                                          &type, &format, &count, &after, &data)
                           == Success
                       && type != None;
    if (data)
        XFree(data);
    return found;
}

std::vector<::Window> childrenOf(::Display *d, ::Window w)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<::Window> result;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        result.assign(children, children + count);
        if (children)
            XFree(children);
    }
    return result;
}

// The window a window manager framed inside `w` (marked by WM_STATE), or 0.
::Window framedIn(::Display *d, ::Window w)
{
    for (::Window child : childrenOf(d, w)) {
        if (hasState(d, child))
            return child;
        if (::Window inner = framedIn(d, child); inner != 0)
            return inner;
    }
    return 0;
}

// The application's window of a top-level window: the top-level itself
// without a window manager, the client the manager framed otherwise.
::Window clientOf(::Display *d, ::Window top)
{
    if (hasState(d, top))
        return top;
    const ::Window framed = framedIn(d, top);
    return framed != 0 ? framed : top;
}

// The top-level window (a child of the root) that holds `w`.
::Window topLevelOf(::Display *d, ::Window w)
{
    const ::Window root = DefaultRootWindow(d);
    while (w != 0 && w != root) {
        ::Window r = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, w, &r, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root)
            return w;
        w = parent;
    }
    return 0;
}

bool viewable(::Display *d, ::Window w)
{
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.c_class == InputOutput;
}

QRect screenRect(::Display *d, ::Window w)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a))
        return {};
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int ignoreErrors(::Display *, XErrorEvent *)
{
    return 0;
}

} // namespace

bool XDesktop::titleMatches(const QString &title, const QString &wanted)
{
    if (wanted.endsWith(QLatin1Char('*')))
        return title.startsWith(wanted.chopped(1));
    return title == wanted;
}

QString XDesktop::name(WindowManager manager)
{
    return manager == WindowManager::Openbox ? QStringLiteral("openbox") : QStringLiteral("no window manager");
}

XDesktop::XDesktop(WindowManager manager) : m_manager(manager)
{
    // A window that went away between two questions is no failure.
    XSetErrorHandler(ignoreErrors);
    // A display number of this test's own: tests run side by side, each in
    // a process of its own, and the server's own choice of a free number
    // races with theirs. A number another server holds makes ours end.
    const int base = 200 + int(QCoreApplication::applicationPid() % 20000) * 3;
    for (int attempt = 0; attempt < 30 && m_display.isEmpty(); ++attempt) {
        const QString display = QLatin1Char(':') + QString::number(base + attempt);
        // A number another server holds is skipped (a server that starts
        // on it meanwhile makes ours end, below).
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(base + attempt)))
            continue;
        auto server = std::make_unique<QProcess>();
        // Nobody reads what the server says as it runs (xkbcomp's warnings on
        // every keymap change); a full pipe would stop the server.
        server->setStandardOutputFile(QProcess::nullDevice());
        server->setStandardErrorFile(QProcess::nullDevice());
        // A keyboard's and a scanner's keys are stamped as the devices send
        // them, whatever the machine is doing; this server stamps a key as it
        // reads it from XTEST, so where it may it runs ahead of a busy
        // machine's load (the programs under test do not).
        server->setChildProcessModifier([] { (void)setpriority(PRIO_PROCESS, 0, -10); });
        // -noreset: the server would reset itself whenever its last client
        // left, refusing the next one meanwhile.
        server->start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                               QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp"), QStringLiteral("-noreset"),
                                               QStringLiteral("-fbdir"), m_log.path()});
        if (!server->waitForStarted()) {
            m_failure = QStringLiteral("Xvfb did not start: ") + server->errorString();
            return;
        }
        // One connection for every question the test asks, kept open.
        std::unique_ptr<Connection> connection;
        const bool up = waitUntil(
            [&] {
                if (server->waitForFinished(0))
                    return true;
                connection = std::make_unique<Connection>(display);
                return bool(*connection);
            },
            30000);
        if (up && server->state() == QProcess::Running && connection && *connection) {
            m_display = display;
            m_server = std::move(server);
            m_x = std::move(connection);
            m_keyRecord = std::make_unique<KeyRecord>(m_display);

        } else if (server->state() == QProcess::Running) {
            server->kill();
            server->waitForFinished();
        }
    }
    if (m_display.isEmpty()) {
        m_failure = QStringLiteral("no X server could be started");
        return;
    }
    if (manager == WindowManager::Absent)
        return;

    m_windowManager = std::make_unique<QProcess>();
    m_windowManager->setProcessEnvironment(environment());
    m_windowManager->setProcessChannelMode(QProcess::MergedChannels);
    m_windowManager->setStandardInputFile(QProcess::nullDevice());
    m_windowManager->setStandardOutputFile(m_log.filePath(QStringLiteral("openbox.log")));
    m_windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_windowManager->waitForStarted()) {
        m_failure = QStringLiteral("openbox did not start: ") + m_windowManager->errorString();
        return;
    }
    // The manager is up once it names itself on the root window.
    const bool up = waitUntil(
        [this] {
            const Connection &c = *m_x;
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char *data = nullptr;
            const bool named = XGetWindowProperty(*c, DefaultRootWindow(*c),
                                                  XInternAtom(*c, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                                                  XA_WINDOW, &type, &format, &count, &after, &data)
                                   == Success
                               && count == 1;
            if (data)
                XFree(data);
            return named;
        },
        30000);
    if (!up)
        m_failure = QStringLiteral("openbox did not take the screen %1 (%2): ")
                        .arg(m_display,
                             m_windowManager->state() == QProcess::Running
                                 ? QStringLiteral("running")
                                 : QStringLiteral("ended with %1").arg(m_windowManager->exitCode()))
                    + QString::fromLocal8Bit(readFile(m_log.filePath(QStringLiteral("openbox.log"))));
}

XDesktop::~XDesktop()
{
    m_keyRecord.reset();
    m_x.reset();
    m_keyboardWatch.reset();
    resumeWindowManager();
    for (auto *process : {m_windowManager.get(), m_server.get()}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }
}

QProcessEnvironment XDesktop::environment(QProcessEnvironment base) const
{
    base.remove(QStringLiteral("WAYLAND_DISPLAY"));
    base.insert(QStringLiteral("DISPLAY"), m_display);
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return base;
}

QProcessEnvironment XDesktop::programEnvironment(const QString &folder) const
{
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("BRASTELPOS_ROOT"), folder);
    // Qt wants a runtime folder of the user's alone.
    const QString runtime = QDir(folder).filePath(QStringLiteral(".runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

std::optional<XDesktop::Window> XDesktop::describe(unsigned long id) const
{
    if (!m_x || !*m_x)
        return std::nullopt;
    const Connection &c = *m_x;
    const ::Window top = topLevelOf(*c, id);
    if (top == 0 || !viewable(*c, top))
        return std::nullopt;
    const ::Window client = clientOf(*c, top);
    if (client == 0)
        return std::nullopt;
    return Window{client, title(*c, client), screenRect(*c, client), screenRect(*c, top)};
}

std::vector<XDesktop::Window> XDesktop::windows(const QString &wanted) const
{
    std::vector<Window> found;
    std::vector<unsigned long> tops;
    {
        if (!m_x || !*m_x)
            return found;
        const Connection &c = *m_x;
        const std::vector<::Window> children = childrenOf(*c, DefaultRootWindow(*c));
        tops.assign(children.begin(), children.end());
    }
    for (unsigned long top : tops) {
        if (auto w = describe(top); w && titleMatches(w->title, wanted))
            found.push_back(*w);
    }
    return found;
}

std::optional<XDesktop::Window> XDesktop::focused() const
{
    ::Window focus = 0;
    {
        if (!m_x || !*m_x)
            return std::nullopt;
        const Connection &c = *m_x;
        int revert = 0;
        XGetInputFocus(*c, &focus, &revert);
        // With the focus following the pointer, or on the root (where a
        // closed window without a window manager leaves it), the keys go
        // to the window under the pointer.
        if (focus == PointerRoot || focus == DefaultRootWindow(*c)) {
            ::Window root = 0, child = 0;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned int mask = 0;
            XQueryPointer(*c, DefaultRootWindow(*c), &root, &child, &rx, &ry, &wx, &wy, &mask);
            focus = child;
        }
    }
    if (focus == None)
        return std::nullopt;
    return describe(focus);
}

std::optional<XDesktop::Window> XDesktop::waitForFocus(const QString &wanted, const std::vector<unsigned long> &except,
                                                       int timeoutMs) const
{
    std::optional<Window> found;
    waitUntil(
        [&] {
            found = focused();
            return found && titleMatches(found->title, wanted)
                   && std::find(except.begin(), except.end(), found->id) == except.end();
        },
        timeoutMs);
    if (!found || !titleMatches(found->title, wanted)
        || std::find(except.begin(), except.end(), found->id) != except.end())
        return std::nullopt;
    // A window just given the focus paints and settles its own focus
    // (the field that takes the keys) in the next turns of its event loop.
    QThread::msleep(300);
    return found;
}

QString XDesktop::state() const
{
    if (!m_x || !*m_x)
        return QStringLiteral("no connection to ") + m_display;
    const Connection &c = *m_x;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(*c, &focus, &revert);
    ::Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(*c, DefaultRootWindow(*c), &root, &child, &rx, &ry, &wx, &wy, &mask);
    QString out = QStringLiteral("focus 0x%1, pointer at %2,%3 over 0x%4; windows:")
                      .arg(focus, 0, 16)
                      .arg(rx)
                      .arg(ry)
                      .arg(child, 0, 16);
    for (::Window top : childrenOf(*c, DefaultRootWindow(*c))) {
        if (!viewable(*c, top))
            continue;
        const ::Window client = clientOf(*c, top);
        const QRect r = screenRect(*c, client);
        out += QStringLiteral(" [0x%1 \"%2\" %3,%4 %5x%6]")
                   .arg(client, 0, 16)
                   .arg(title(*c, client))
                   .arg(r.x())
                   .arg(r.y())
                   .arg(r.width())
                   .arg(r.height());
    }
    return out;
}

bool XDesktop::waitUntilGone(const QString &wanted, int timeoutMs) const
{
    return waitUntil([&] { return windows(wanted).empty(); }, timeoutMs);
}

QString XDesktop::xdotool(const QStringList &arguments, int *status, bool device) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    // A scanner or a keyboard's macro is a device of its own: a busy
    // machine holds back the till, not the device's keys. Where it may, the
    // sender runs ahead of the load, so the X server stamps the keys at the
    // pace they were sent.
    if (device)
        p.setChildProcessModifier([] { (void)setpriority(PRIO_PROCESS, 0, -10); });
    p.start(QStringLiteral("xdotool"), arguments);
    p.waitForFinished(30000);
    if (status)
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

void XDesktop::key(const QString &keys) const
{
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(personMs)}
            + keys.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    // The program takes the key in its own time.
    QThread::msleep(150);
}

void XDesktop::type(const QString &text) const
{
    // "--": a text that begins with "-" is typed, not taken for an option.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(personMs), QStringLiteral("--"), text});
    QThread::msleep(150);
}

std::vector<XDesktop::Stroke> XDesktop::typed(const QStringList &keys, int paceMs, int holdMs, int rollLastMs,
                                              int startMs)
{
    std::vector<Stroke> out;
    int at = startMs;
    for (int i = 0; i < keys.size(); ++i) {
        if (i > 0)
            at += rollLastMs > 0 && i + 1 == keys.size() && keys.at(i) == QLatin1String("Return") ? rollLastMs : paceMs;
        out.push_back({keys.at(i), at, at + holdMs});
    }
    return out;
}

std::vector<XDesktop::Stroke> XDesktop::scanned(const QStringList &keys, int paceMs, int stretchAt, int stretchMs,
                                                int startMs)
{
    std::vector<Stroke> out;
    int at = startMs;
    for (int i = 0; i < keys.size(); ++i) {
        if (i > 0)
            at += paceMs + (i == stretchAt ? stretchMs : 0);
        // Released in the moment it was pressed, before the next key.
        out.push_back({keys.at(i), at, at});
    }
    return out;
}

QStringList XDesktop::code(const QString &digits, bool framed)
{
    QStringList keys;
    if (framed)
        keys << QStringLiteral("asterisk");
    for (const QChar c : digits)
        keys << QString(c);
    if (framed)
        keys << QStringLiteral("asterisk");
    keys << QStringLiteral("Return");
    return keys;
}

std::vector<unsigned long> XDesktop::play(std::vector<Stroke> strokes) const
{
    struct Event
    {
        int at;
        KeyCode code;
        bool press;
    };
    Connection sender(m_display);
    if (!sender)
        return {};
    ::Display *d = *sender;
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    std::vector<Event> events;
    std::size_t presses = 0;
    for (const Stroke &s : strokes) {
        // A chord ("alt+o"): its modifiers held around its key.
        QStringList parts = s.key.split(QLatin1Char('+'));
        const QString last = parts.takeLast();
        std::vector<KeyCode> held;
        for (const QString &m : parts) {
            const char *name = m == QLatin1String("alt")    ? "Alt_L"
                               : m == QLatin1String("ctrl") ? "Control_L"
                                                            : "Shift_L";
            held.push_back(XKeysymToKeycode(d, XStringToKeysym(name)));
        }
        for (KeyCode m : held) {
            events.push_back({s.down, m, true});
            ++presses;
        }
        const KeySym sym = XStringToKeysym(last.toLatin1().constData());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
        if (!code)
            continue;
        // A key the keyboard types on its second level comes with Shift.
        const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym && XkbKeycodeToKeysym(d, code, 0, 1) == sym;
        // Shift is let go once the key is down, before the next key comes.
        if (shifted)
            events.push_back({s.down, shift, true});
        events.push_back({s.down, code, true});
        if (shifted)
            events.push_back({s.down, shift, false});
        events.push_back({s.up, code, false});
        presses += shifted ? 2 : 1;
        for (auto m = held.rbegin(); m != held.rend(); ++m)
            events.push_back({s.up, *m, false});
    }
    // In time order; in one moment, in the order of the strokes (a key
    // pressed and released in the moment it goes down comes before the next).
    std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) { return a.at < b.at; });
    if (m_keyRecord)
        m_keyRecord->presses(0, 0); // what came before is not this movement's
    // The keyboard is a device of its own: a busy machine holds back the
    // programs, not the device's keys.
    std::thread device([&] {
        (void)setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), -10);
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (const Event &e : events) {
            timespec when = start;
            when.tv_nsec += long(e.at) * 1000000L;
            when.tv_sec += when.tv_nsec / 1000000000L;
            when.tv_nsec %= 1000000000L;
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
            }
            XTestFakeKeyEvent(d, e.code, e.press ? True : False, CurrentTime);
            XFlush(d);
        }
        XSync(d, False);
    });
    device.join();
    if (!m_keyRecord || !*m_keyRecord)
        return {};
    return m_keyRecord->presses(presses, 2000);
}

long XDesktop::burst(const QString &keys, int delayMs) const
{
    const QStringList list = keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Each key of a chord ("alt+o") is a press of its own.
    std::size_t count = 0;
    for (const QString &k : list)
        count += std::size_t(k.count(QLatin1Char('+')) + 1);
    if (m_keyRecord)
        m_keyRecord->presses(0, 0); // what came before is not this burst's
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delayMs)} + list, nullptr,
            true);
    if (!m_keyRecord || !*m_keyRecord)
        return -1;
    const std::vector<unsigned long> stamps = m_keyRecord->presses(count, 2000);
    if (stamps.size() < count)
        return -1;
    long longest = 0;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        longest = std::max(longest, long(stamps[i] - stamps[i - 1]));
    return longest;
}

void XDesktop::movePointer(int x, int y) const
{
    xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
}

void XDesktop::click(int x, int y) const
{
    xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
             QStringLiteral("1")});
}

void XDesktop::watchKeyboard() const
{
    m_keyboardWatch = std::make_unique<Connection>(m_display);
    m_keyboardWithNoWindow.clear();
    if (!*m_keyboardWatch)
        return;
    ::Display *d = **m_keyboardWatch;
    XSelectInput(d, DefaultRootWindow(d), FocusChangeMask);
    XSync(d, False);
}

std::string XDesktop::keyboardWithNoWindow() const
{
    if (!m_keyboardWatch || !*m_keyboardWatch)
        return m_keyboardWithNoWindow;
    ::Display *d = **m_keyboardWatch;
    XSync(d, False);
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type != FocusIn)
            continue;
        // The root itself has the focus (a closed window's focus falls
        // back to it), or the focus follows the pointer, or is nowhere; a
        // focus moving while a client holds the keyboard grabbed takes no
        // key.
        const XFocusChangeEvent &focus = event.xfocus;
        const char *to = nullptr;
        switch (focus.detail) {
        case NotifyAncestor:
        case NotifyInferior:
        case NotifyNonlinear: to = "the root"; break;
        case NotifyPointerRoot: to = "pointer root"; break;
        case NotifyDetailNone: to = "none"; break;
        default: break;
        }
        if (!to || (focus.mode != NotifyNormal && focus.mode != NotifyUngrab))
            continue;
        if (!m_keyboardWithNoWindow.empty())
            m_keyboardWithNoWindow += ", ";
        m_keyboardWithNoWindow += std::string(to) + (focus.mode == NotifyNormal ? " (normal)" : " (at an ungrab)");
    }
    return m_keyboardWithNoWindow;
}

void signalProcess(const QProcess *process, int signal)
{
    if (process && process->state() == QProcess::Running)
        ::kill(pid_t(process->processId()), signal);
}

void XDesktop::pauseWindowManager() const
{
    signalProcess(m_windowManager.get(), SIGSTOP);
}

void XDesktop::resumeWindowManager() const
{
    signalProcess(m_windowManager.get(), SIGCONT);
}

void XDesktop::activate(unsigned long id) const
{
    xdotool({QStringLiteral("windowactivate"), QString::number(id)});
}

void XDesktop::focusWindow(unsigned long id) const
{
    xdotool({QStringLiteral("windowfocus"), QString::number(id)});
}

QImage XDesktop::grab() const
{
    // The server keeps its screen in a file (-fbdir), an XWD image: what the
    // screen shows, as the operator sees it. Reading the windows back instead
    // (GetImage) may give black for a window that is drawn on the screen.
    QFile file(QDir(m_log.path()).filePath(QStringLiteral("Xvfb_screen0")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const auto field = [&bytes](int index) -> quint32 {
        const qsizetype at = qsizetype(index) * 4;
        if (at + 4 > bytes.size())
            return 0;
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
        return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    };
    // The header's fields, big-endian: size, version, format, depth, width,
    // height, ... bits per pixel (11), bytes per line (12), ... the number
    // of colours (19); then the colours, 12 bytes each, then the pixels.
    const quint32 headerSize = field(0);
    const int width = int(field(4));
    const int height = int(field(5));
    const quint32 byteOrder = field(7);
    const quint32 bitsPerPixel = field(11);
    const quint32 bytesPerLine = field(12);
    const quint32 colours = field(19);
    const qsizetype pixels = qsizetype(headerSize) + qsizetype(colours) * 12;
    if (field(1) != 7 || bitsPerPixel != 32 || byteOrder != 0 || width <= 0 || height <= 0
        || pixels + qsizetype(bytesPerLine) * height > bytes.size())
        return {};
    return QImage(reinterpret_cast<const uchar *>(bytes.constData() + pixels), width, height, int(bytesPerLine),
                  QImage::Format_RGB32)
        .copy();
}

bool XDesktop::screenshot(const QString &path) const
{
    const QImage screen = grab();
    return !screen.isNull() && screen.save(path, "PNG");
}

bool XDesktop::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
}

} // namespace br::test
