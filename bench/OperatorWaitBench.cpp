// Every wait the operator meets from the till's menus and keys on a big shop,
// measured as the operator waits for it: on a real X server (Xvfb, a screen
// of 1024x768 at 24 bits, no window manager), from the key to the window's
// first full paint. The register is a big shop's as the till leaves it:
// 100,000 products each with a price for everyone and a customer's price
// (200,000 rules), 50,000 customers and 100,000 sales of history (600,000
// lines, the last day's 300 sales not settled), filled by BigShop.
//
// The bench starts its own X server and runs itself on it. First the till
// program itself is started on the register, a few times: the time runs
// from the start to its first window shown whole. Then the till is opened in
// the bench's own process as the program opens it, its main window shown on
// the X server, and each wait is opened as the operator opens it: a key sent
// through the X server's XTEST while the product box has the keys, or a
// menu item's action triggered (the item chosen). The X server's DAMAGE
// extension reports every rectangle drawn on the screen, to a thread that
// stamps each as it arrives. A step ends when the rectangles drawn since it
// began cover the next window the operator sees whole: a window of the till,
// a box (a real message or input box, which the bench answers once it is
// drawn), or, when a window or box closes, the part of the sale screen it
// covered and every part of it the till painted in the step (a line added,
// the sums, the focus moved), each drawn by the X server after the till
// painted it; a step that opens and closes nothing ends so too. A box
// answered or a window closed starts the next step of the same wait, up to
// the sale screen drawn again; each step is a row. Whether the hourglass was
// shown during the step is printed beside it (the sign a cashier gets where
// a step cannot be quick).
//
// Each round opens every wait once, in the order of the table; a round
// before them warms the caches. Figures: milliseconds, the median of the
// rounds with the lowest and highest round.
//
//   operator_wait_bench [rounds] [--only TEXT]
//   BR_BENCH_DIR names the folder for the database (default: a temporary one).
//   BR_BENCH_GIVE_UP_MS: how long a step may take to be drawn (20,000 ms).

#include "BenchMachine.h"
#include "BenchTill.h"
#include "BigShop.h"
#include "XDesktop.h"

#include "app/TillRoutines.h"
#include "base/Clock.h"
#include "core/Connections.h"
#include "core/CoreRoutines.h"
#include "core/FrmLogin.h"
#include "core/GlobalState.h"
#include "core/NewDatabase.h"
#include "db/Database.h"
#include "db/DbConnection.h"
#include "db/TextCollation.h"
#include "form/Controls.h"
#include "prompt/Hourglass.h"
#include "sale/FrmMain.h"
#include "sale/MainWindowRoutines.h"
#include "salemodel/SaleModel.h"
#include "tillui/FrmMainView.h"
#include "tillui/TillViews.h"
#include "ui/QtOperatorPrompt.h"
#include "ui/TypeAhead.h"

#include <QAction>
#include <QBackingStore>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegion>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
// Qt's names of events, which X's macros would take.
#undef KeyPress
#undef KeyRelease

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace br;

namespace {

int rounds = bench::sized(5, 1);
constexpr int quietMs = 30;
const double giveUpMs = qEnvironmentVariableIntValue("BR_BENCH_GIVE_UP_MS") > 0 ? qEnvironmentVariableIntValue("BR_BENCH_GIVE_UP_MS") : 20000;
const QRect screenArea(0, 0, 1024, 768);

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(2);
}

// --- What the X server draws ---

// Every rectangle the X server draws on the screen (DAMAGE on the root
// window, which reports the drawing of every window on it), stamped by a
// thread of its own as it arrives, so that a busy till does not delay the
// stamp.
class DamageWatch
{
public:
    explicit DamageWatch(const QString &display) : m_x(XOpenDisplay(display.toLatin1().constData()))
    {
        int error = 0;
        if (!m_x || !XDamageQueryExtension(m_x, &m_event, &error))
            fail(QStringLiteral("the X server %1 has no DAMAGE").arg(display));
        m_damage = XDamageCreate(m_x, DefaultRootWindow(m_x), XDamageReportRawRectangles);
        XSync(m_x, False);
        if (pipe(m_wake) != 0)
            fail(QStringLiteral("no pipe"));
        m_thread = std::thread([this] { run(); });
    }
    ~DamageWatch()
    {
        const char stop = 0;
        (void)!write(m_wake[1], &stop, 1);
        m_thread.join();
        XDamageDestroy(m_x, m_damage);
        XCloseDisplay(m_x);
        close(m_wake[0]);
        close(m_wake[1]);
    }
    DamageWatch(const DamageWatch &) = delete;
    DamageWatch &operator=(const DamageWatch &) = delete;

    // The moment the drawing since `since` had covered `area` whole, if it has.
    std::optional<double> coveredAt(double since, const QRect &area) const
    {
        QRegion left(area & screenArea);
        if (left.isEmpty())
            return std::nullopt;
        const std::lock_guard lock(m_mutex);
        for (const auto &[at, rect] : m_drawn)
            if (at >= since) {
                left -= rect;
                if (left.isEmpty())
                    return at;
            }
        return std::nullopt;
    }
    // The last drawing since `since`, if any.
    std::optional<double> lastSince(double since) const
    {
        const std::lock_guard lock(m_mutex);
        if (m_drawn.empty() || m_drawn.back().first < since)
            return std::nullopt;
        return m_drawn.back().first;
    }
    // Every rectangle drawn since `since`, to standard error.
    void trace(double since, const QRect &area) const
    {
        std::fprintf(stderr, "    awaited %dx%d at %d,%d:\n", area.width(), area.height(), area.x(), area.y());
        const std::lock_guard lock(m_mutex);
        for (const auto &[at, rect] : m_drawn)
            if (at >= since)
                std::fprintf(stderr, "    %8.1f ms %dx%d at %d,%d\n", at - since, rect.width(), rect.height(), rect.x(),
                             rect.y());
    }
    // Forgets what was drawn before `before`.
    void forget(double before)
    {
        const std::lock_guard lock(m_mutex);
        m_drawn.erase(m_drawn.begin(), std::find_if(m_drawn.begin(), m_drawn.end(),
                                                    [before](const auto &d) { return d.first >= before; }));
    }

private:
    void run()
    {
        for (;;) {
            while (XPending(m_x)) {
                XEvent e;
                XNextEvent(m_x, &e);
                if (e.type != m_event + XDamageNotify)
                    continue;
                const auto &d = reinterpret_cast<const XDamageNotifyEvent &>(e);
                const std::lock_guard lock(m_mutex);
                m_drawn.emplace_back(nowMs(), QRect(d.area.x, d.area.y, d.area.width, d.area.height));
            }
            pollfd fds[2] = {{ConnectionNumber(m_x), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (poll(fds, 2, -1) > 0 && fds[1].revents)
                return;
        }
    }

    Display *m_x;
    int m_event = 0;
    Damage m_damage = 0;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::pair<double, QRect>> m_drawn;
};

DamageWatch *damage = nullptr;

// Keys sent through the X server, as a keyboard's.
class XKeyboard
{
public:
    explicit XKeyboard(const QString &display) : m_x(XOpenDisplay(display.toLatin1().constData()))
    {
        int event = 0, error = 0, major = 0, minor = 0;
        if (!m_x || !XTestQueryExtension(m_x, &event, &error, &major, &minor))
            fail(QStringLiteral("the X server %1 has no XTEST").arg(display));
    }
    ~XKeyboard() { XCloseDisplay(m_x); }

    // The window that has the keys in the window system.
    unsigned long focus() const
    {
        ::Window window = 0;
        int revert = 0;
        XGetInputFocus(m_x, &window, &revert);
        return window;
    }
    XKeyboard(const XKeyboard &) = delete;
    XKeyboard &operator=(const XKeyboard &) = delete;

    void press(int key, Qt::KeyboardModifiers modifiers)
    {
        KeySym sym = NoSymbol;
        if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
            sym = XK_F1 + KeySym(key - Qt::Key_F1);
        else if (key >= Qt::Key_A && key <= Qt::Key_Z)
            sym = XK_a + KeySym(key - Qt::Key_A);
        else if (key == Qt::Key_Return)
            sym = XK_Return;
        else
            fail(QStringLiteral("no X key for %1").arg(key));
        std::vector<KeyCode> held;
        if (modifiers & Qt::ControlModifier)
            held.push_back(XKeysymToKeycode(m_x, XK_Control_L));
        if (modifiers & Qt::AltModifier)
            held.push_back(XKeysymToKeycode(m_x, XK_Alt_L));
        if (modifiers & Qt::ShiftModifier)
            held.push_back(XKeysymToKeycode(m_x, XK_Shift_L));
        for (KeyCode c : held)
            XTestFakeKeyEvent(m_x, c, True, CurrentTime);
        const KeyCode code = XKeysymToKeycode(m_x, sym);
        XTestFakeKeyEvent(m_x, code, True, CurrentTime);
        XTestFakeKeyEvent(m_x, code, False, CurrentTime);
        for (auto c = held.rbegin(); c != held.rend(); ++c)
            XTestFakeKeyEvent(m_x, *c, False, CurrentTime);
        XFlush(m_x);
    }

private:
    Display *m_x;
};

XKeyboard *keyboard = nullptr;

// Lets the till run until `done` holds, its event loop waiting as the
// program's does when it has nothing to do (keys typed ahead are handed on
// when it waits), looked at every millisecond; false when it did not hold
// in `giveUpMs`.
bool runUntil(const std::function<bool()> &done)
{
    const double until = nowMs() + giveUpMs;
    QTimer look;
    look.start(1);
    while (!done()) {
        if (nowMs() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Waits until what is drawn since `since` covers `area` whole; the moment
// it did, or -1 when it did not.
double awaitDrawn(const QRect &area, double since, QWidget *window = nullptr)
{
    std::optional<double> at;
    // A box the window raises as it opens ends its step.
    const bool drawn = runUntil([&] {
        return bool(at = damage->coveredAt(since, area))
               || (window && QApplication::activeModalWidget() != window && (at = nowMs()));
    });
    if (qEnvironmentVariableIsSet("BR_BENCH_TRACE"))
        damage->trace(since, area);
    return drawn ? *at : -1;
}

// Waits until the screen stays still for `quietMs`; the last drawing since
// `since`, or `since` when nothing was drawn.
double awaitStill(double since)
{
    double last = since;
    double changed = nowMs();
    runUntil([&] {
        if (const auto l = damage->lastSince(since); l && *l > last) {
            last = *l;
            changed = nowMs();
        }
        return nowMs() - changed >= quietMs;
    });
    return last;
}

// Waits until the sale screen is whole again after a step: the part a
// closed window or box covered (`under`) and every part of it the till
// painted since `since`, each drawn by the X server after the till painted
// it. The moment the last of them was drawn, or -1 when they were not drawn
// in time or nothing was painted at all.
double awaitSaleScreen(const QRect &under, double since);

// Whether a widget paints into its window's backing store (what is flushed
// to the screen), not into a picture of its own (QWidget::render, a grab).
struct RenderTarget : QWidget
{
    static bool onScreen(const QWidget *widget)
    {
        QBackingStore *store = widget->window()->backingStore();
        return store && (widget->*(&RenderTarget::redirected))(nullptr) == store->paintDevice();
    }
};

// The application, noting when the key the bench sent arrives.
class BenchApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool awaitingKey = false;
    bool keyArrived = false;
    double keySent = 0;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (awaitingKey && event->spontaneous()
            && (event->type() == QEvent::KeyPress || event->type() == QEvent::Shortcut)) {
            awaitingKey = false;
            keyArrived = true;
            if (qEnvironmentVariableIsSet("BR_BENCH_TRACE"))
                std::fprintf(stderr, "    key arrived at %.1f ms\n", nowMs() - keySent);
        }
        if (recordPaints && event->type() == QEvent::Paint)
            if (auto *widget = qobject_cast<QWidget *>(receiver); widget && widget->window() == paintedWindow) {
                // Only what reaches the screen: a widget painted into a
                // picture (a grab, a render) or hidden is not on it.
                const QRegion region = static_cast<QPaintEvent *>(event)->region() & widget->visibleRegion();
                if (widget->isVisible() && !region.isEmpty() && RenderTarget::onScreen(widget)) {
                    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
                    static const bool tracing = qEnvironmentVariableIsSet("BR_BENCH_TRACE");
                    const QString name = tracing ? QStringLiteral("%1 %2").arg(
                                                       QLatin1String(widget->metaObject()->className()), widget->objectName())
                                                 : QString();
                    // What of it lies on the screen, in the window.
                    const QRect on = screenArea & paintedWindow->geometry();
                    const std::lock_guard lock(paintedMutex);
                    for (const QRect &rect : region)
                        if (const QRect shown = rect.translated(origin) & on; !shown.isEmpty())
                            painted.push_back({nowMs(), shown, name});
                }
            }
        return QApplication::notify(receiver, event);
    }

    // What the till paints of one window (the sale screen) while a wait
    // runs: the parts a step that opens no window waits for.
    struct Painted
    {
        double at;
        QRect rect; // on the screen
        QString widget;
    };
    bool recordPaints = false;
    QWidget *paintedWindow = nullptr;
    std::vector<Painted> painted;
    std::mutex paintedMutex;
};

BenchApplication *benchApp = nullptr;

double awaitSaleScreen(const QRect &under, double since)
{
    std::optional<double> at;
    const bool drawn = runUntil([&]() -> bool {
        double end = since;
        bool any = false;
        if (!under.isEmpty()) {
            const std::optional<double> c = damage->coveredAt(since, under);
            if (!c)
                return false;
            end = *c;
            any = true;
        }
        const std::lock_guard lock(benchApp->paintedMutex);
        for (const BenchApplication::Painted &p : benchApp->painted)
            if (p.at >= since) {
                const std::optional<double> c = damage->coveredAt(p.at, p.rect);
                if (!c)
                    return false;
                end = std::max(end, *c);
                any = true;
            }
        if (any)
            at = end;
        return any;
    });
    if (qEnvironmentVariableIsSet("BR_BENCH_TRACE")) {
        damage->trace(since, under);
        const std::lock_guard lock(benchApp->paintedMutex);
        for (const BenchApplication::Painted &p : benchApp->painted)
            if (p.at >= since)
                std::fprintf(stderr, "    painted %8.1f ms %dx%d at %d,%d by %s%s\n", p.at - since, p.rect.width(),
                             p.rect.height(), p.rect.x(), p.rect.y(), qPrintable(p.widget),
                             damage->coveredAt(p.at, p.rect) ? "" : " (not drawn)");
    }
    return drawn ? *at : -1;
}

// --- The steps of one wait ---

struct Step
{
    QString what;     // what ended it: a window's name, a box's text
    double ms = 0;    // -1: not drawn whole in time
    bool hourglass = false;
    double pausedMs = 0; // of ms, the till's own pauses (Pause), which block it
};

// The system's clock, counting the pauses the till makes.
class PauseCountingClock : public SystemClock
{
public:
    double pausedMs = 0;
    void sleep(double seconds) override
    {
        QElapsedTimer t;
        t.start();
        SystemClock::sleep(seconds);
        pausedMs += double(t.nsecsElapsed()) / 1e6;
    }
};
PauseCountingClock pauseClock;

bool hourglassShown = false;

class Probe
{
public:
    std::vector<Step> steps;
    bool running = false;
    bool awaiting = false; // a window's drawing, while its events are handled
    // Where the window or box that closed last lay; the sale screen under it
    // is drawn again.
    QRect closed;

    void start()
    {
        steps.clear();
        running = true;
        resume();
    }
    // A step begins: at the key, or as a box is answered or a window closed.
    void resume()
    {
        pauseClock.pausedMs = 0;
        hourglassShown = Hourglass::shown();
        closed = QRect();
        m_since = nowMs();
        damage->forget(m_since - 1000);
    }
    double since() const { return m_since; }
    // The step ends as `window` is drawn whole.
    void shown(const QString &what, QWidget *window)
    {
        if (!running)
            return;
        awaiting = true;
        m_awaited = what;
        const double at = window ? awaitDrawn(window->geometry(), m_since, window) : nowMs();
        if (awaiting)
            end(what, at);
        awaiting = false;
    }
    // The window awaited is not drawn whole before another box or window
    // opens over it (as it opens, while its events are handled).
    void cut()
    {
        if (!awaiting)
            return;
        awaiting = false;
        end(m_awaited + QStringLiteral(" (under the next)"), nowMs());
        resume();
    }
    // ... as the part of `window` that the box closed last covered is drawn.
    void shownUnder(const QString &what, QWidget *window)
    {
        const QRect part = closed & window->geometry();
        if (!running)
            return;
        awaiting = true;
        m_awaited = what;
        const double at = part.isEmpty() ? nowMs() : awaitDrawn(part, m_since);
        if (awaiting)
            end(what, at);
        awaiting = false;
    }
    void end(const QString &what, double at)
    {
        if (running)
            steps.push_back({what, at < 0 ? -1 : at - m_since, hourglassShown || Hourglass::shown(),
                             pauseClock.pausedMs});
    }

private:
    double m_since = 0;
    QString m_awaited;
};

Probe probe;

// --- The operator: answers and what to do in each window ---

struct Script
{
    // Input boxes: the answer, or nullopt (cancelled). Message boxes: the
    // button; by default the one Escape gives.
    std::function<std::optional<QString>(const QString &prompt, const QString &defaultText)> input;
    std::function<MsgResult(const QString &text, MsgButtons buttons)> box;
    // In a modal window once it is shown; by default it is closed (unloaded).
    std::function<void(Form &)> inWindow;
};

QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.size() > 46 ? text.left(43) + QStringLiteral("...") : text;
}

// The real boxes and windows of the till; each, once its loop runs, is
// waited for until it is drawn whole, then answered or closed as the script
// says.
class BenchPrompt : public QtOperatorPrompt
{
public:
    Script script;
    std::vector<Form *> modeless;
    bool verbose = false;

    MsgResult messageBoxWithDefault(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title,
                                    MsgResult defaultButton) override
    {
        const MsgResult answer = script.box ? script.box(text, buttons) : escapeAnswer(buttons);
        onceShown(QStringLiteral("box \"%1\"").arg(oneLine(text)), true, [answer](QWidget *window) {
            if (auto *box = qobject_cast<QMessageBox *>(window))
                if (QAbstractButton *button = box->button(qtButton(answer)))
                    button->click();
        });
        if (verbose)
            std::fprintf(stderr, "    box: %s -> %d\n", qPrintable(text), int(answer));
        return QtOperatorPrompt::messageBoxWithDefault(text, buttons, icon, title, defaultButton);
    }
    std::optional<QString> inputBox(const QString &question, const QString &title, const QString &defaultText,
                                    bool masked) override
    {
        const std::optional<QString> answer = script.input ? script.input(question, defaultText) : std::nullopt;
        onceShown(QStringLiteral("input \"%1\"").arg(oneLine(question)), true, [answer](QWidget *window) {
            if (auto *dialog = qobject_cast<QInputDialog *>(window)) {
                if (answer) {
                    dialog->setTextValue(*answer);
                    dialog->accept();
                } else {
                    dialog->reject();
                }
            }
        });
        if (verbose)
            std::fprintf(stderr, "    input: %s -> %s\n", qPrintable(oneLine(question)),
                         answer ? qPrintable(*answer) : "(cancelled)");
        return QtOperatorPrompt::inputBox(question, title, defaultText, masked);
    }
    void showForm(Form &form, bool modal) override
    {
        if (!modal) {
            QtOperatorPrompt::showForm(form, false);
            if (std::find(modeless.begin(), modeless.end(), &form) == modeless.end())
                modeless.push_back(&form);
            return;
        }
        const auto shown = [&form] { return Form::isLoaded(&form) && !form.isUnloaded() && form.isVisible(); };
        onceShown(
            form.name(), false,
            [this, &form, shown](QWidget *) {
                if (script.inWindow)
                    script.inWindow(form);
                if (shown())
                    form.unload();
            },
            shown);
        QtOperatorPrompt::showForm(form, true);
    }

private:
    // Once the modal loop of the box or window about to be shown runs: the
    // step ends as it is drawn whole; the next begins as the operator acts.
    // A window whose opening raises a box waits until the box is answered.
    // Such a window was drawn before the box; then it is whole again as the
    // part the box covered is drawn.
    void onceShown(const QString &what, bool box, std::function<void(QWidget *)> act,
                   std::function<bool()> stillShown = {}, bool underBox = false)
    {
        QTimer::singleShot(underBox ? 1 : 0, [this, what, box, act = std::move(act), stillShown, underBox]() mutable {
            if (stillShown && !stillShown())
                return;
            QWidget *window = QApplication::activeModalWidget();
            const bool isBox = qobject_cast<QMessageBox *>(window) || qobject_cast<QInputDialog *>(window);
            if (window && isBox != box) {
                onceShown(what, box, std::move(act), std::move(stillShown), true);
                return;
            }
            // Raised while another window's drawing was awaited: that one's
            // step ends here.
            probe.cut();
            if (window)
                window->activateWindow();
            if (underBox && window)
                probe.shownUnder(what, window);
            else
                probe.shown(what, window);
            if (verbose)
                std::fprintf(stderr, "    shown %s\n", qPrintable(what));
            probe.resume();
            if (window)
                probe.closed = window->geometry();
            act(window);
        });
    }
};

BenchPrompt *benchPrompt = nullptr;

// --- The waits ---

enum class Sale { Any, Empty, WithLines };

struct Wait
{
    QString label;      // the key or the menu item
    std::function<void()> open;
    Sale sale = Sale::Any;
    bool administrator = false;
    Script script;
    std::vector<std::vector<Step>> samples;
    std::function<void()> before = {}; // outside the time, before the wait opens
};

FrmMainView *mainView = nullptr;
QLineEdit *productBox = nullptr;
bench::BigShop shop;
std::mt19937 random(71);

// The product box has the keys, in the window system too: with no window
// manager to give them back, a window closed leaves them nowhere.
void focusProductBox()
{
    const auto hasKeys = [] {
        return QApplication::activeWindow() == mainView && keyboard->focus() == mainView->winId()
               && TypeAhead::held() == 0;
    };
    if (!hasKeys()) {
        if (qEnvironmentVariableIsSet("BR_BENCH_TRACE"))
            std::fprintf(stderr, "    the sale screen given the keys (X focus %lx, held %d)\n", keyboard->focus(),
                         TypeAhead::held());
        mainView->activateWindow();
        if (!runUntil(hasKeys))
            fail(QStringLiteral("the sale screen did not get the keys back"));
    }
    productBox->setFocus();
}

// A key through the X server; returns once the till has handled it (every
// window and box it opened closed again).
void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    benchApp->keyArrived = false;
    benchApp->awaitingKey = true;
    benchApp->keySent = nowMs();
    keyboard->press(key, modifiers);
    if (!runUntil([] { return benchApp->keyArrived; }))
        fail(QStringLiteral("the key %1 did not reach the till").arg(key));
}

void triggerMenu(MenuItem &item)
{
    QAction *action = mainView->actionFor(item);
    if (!action)
        fail(QStringLiteral("no action for ") + item.caption());
    // A hidden item is reached by its shortcut, as the operator reaches it.
    action->trigger();
}

void scanLines(int count)
{
    for (int i = 0; i < count; ++i) {
        productBox->setFocus();
        productBox->selectAll();
        QTest::keyClicks(productBox, QString::fromStdString(shop.productIds[random() % shop.productIds.size()]));
        QTest::keyClick(productBox, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
}

// The sale a wait starts from, set up outside the time.
void prepareSale(Sale sale)
{
    Script quiet;
    quiet.box = [](const QString &text, MsgButtons b) {
        return text.startsWith(QLatin1String("Skal salget avbrytes")) ? MsgResult::Yes : escapeAnswer(b);
    };
    std::swap(benchPrompt->script, quiet);
    const bool running = probe.running;
    probe.running = false;
    if (sale == Sale::Empty && gs().CurrentLineNo > 0)
        routines::SaleReset();
    if (sale == Sale::WithLines && gs().CurrentLineNo < 3)
        scanLines(3);
    probe.running = running;
    std::swap(benchPrompt->script, quiet);
}

void closeModeless()
{
    for (Form *form : benchPrompt->modeless)
        if (Form::isLoaded(form) && !form->isUnloaded())
            form->unload();
    benchPrompt->modeless.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void runWait(Wait &wait, bool keep)
{
    if (qEnvironmentVariableIsSet("BR_BENCH_TRACE"))
        std::fprintf(stderr, "%s\n", qPrintable(wait.label));
    prepareSale(wait.sale);
    if (wait.before)
        wait.before();
    GlobalState &g = gs();
    g.IsAdministrator = g.IsSuperuser = wait.administrator;
    focusProductBox();
    // The screen still, so that nothing of before is counted.
    awaitStill(nowMs());
    benchPrompt->script = wait.script;
    benchPrompt->modeless.clear();
    {
        const std::lock_guard lock(benchApp->paintedMutex);
        benchApp->painted.clear();
    }
    benchApp->recordPaints = true;
    probe.start();
    wait.open();
    // A key the type-ahead holder keeps (a busy machine's window still
    // leaving the screen) reaches the till later: the wait is for what that
    // key opens, not for a still screen before it.
    runUntil([] { return TypeAhead::held() == 0; });
    // A window left open (not modal) is the end of the wait; otherwise the
    // sale screen drawn again.
    QCoreApplication::processEvents();
    std::vector<Form *> shown;
    for (Form *form : benchPrompt->modeless)
        if (Form::isLoaded(form) && !form->isUnloaded() && form->isVisible())
            shown.push_back(form);
    if (!shown.empty()) {
        // The last window shown names the step (the database editor shows
        // its tables' windows first, then its own around them).
        QString what = shown.back()->name();
        if (shown.size() > 1)
            what += QStringLiteral(" (%1 windows in it)").arg(shown.size() - 1);
        double at = probe.since();
        for (Form *form : shown) {
            QWidget *view = benchPrompt->viewOf(*form);
            const double drawn = view ? awaitDrawn(view->window()->geometry(), probe.since()) : nowMs();
            at = drawn < 0 || at < 0 ? -1 : std::max(at, drawn);
        }
        probe.end(what, at);
    } else {
        // The sale screen whole again: what a closed window covered and
        // what the key changed in it (a line, the sums, the focus).
        probe.end(QStringLiteral("the sale screen (frmMain)"),
                  awaitSaleScreen(probe.closed & mainView->geometry(), probe.since()));
    }
    probe.running = false;
    benchApp->recordPaints = false;
    closeModeless();
    benchPrompt->script = {};
    g.IsAdministrator = g.IsSuperuser = false;
    if (keep)
        wait.samples.push_back(probe.steps);
}

std::vector<Wait> makeWaits()
{
    FrmMain &w = frmMain();
    const auto key = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) { return [k, m] { pressKey(k, m); }; };
    const auto menu = [](MenuItem &item) { return [&item] { triggerMenu(item); }; };
    // A receipt of the last settled day, for the keys that ask for one.
    const QString oldSale = QString::number(shop.lastSaleId - 400);
    const auto answer = [](QString text) {
        Script s;
        s.input = [text](const QString &, const QString &) { return std::optional<QString>(text); };
        return s;
    };

    std::vector<Wait> waits;
    const auto add = [&](QString label, std::function<void()> open, Sale sale = Sale::Any, bool admin = false,
                         Script script = {}) {
        waits.push_back({std::move(label), std::move(open), sale, admin, std::move(script), {}});
    };

    // The keys of the sale screen.
    add(QStringLiteral("F1 key help"), key(Qt::Key_F1));
    add(QStringLiteral("F2 find product"), key(Qt::Key_F2), Sale::Empty);
    {
        Script s;
        s.inWindow = [](Form &f) {
            if (f.name() == QLatin1String("frmFindProduct"))
                if (auto *b = dynamic_cast<CommandButton *>(f.control(QStringLiteral("btEditProduct"))))
                    b->click();
        };
        add(QStringLiteral("F2, Endre produkt"), key(Qt::Key_F2), Sale::Empty, true, s);
    }
    add(QStringLiteral("F3 find customer"), key(Qt::Key_F3), Sale::Empty);
    {
        Script s;
        s.inWindow = [](Form &f) {
            if (f.name() == QLatin1String("frmFindCustomer"))
                if (auto *b = dynamic_cast<CommandButton *>(f.control(QStringLiteral("btEditCustomer"))))
                    b->click();
        };
        add(QStringLiteral("F3, Endre kunde"), key(Qt::Key_F3), Sale::Empty, true, s);
    }
    {
        Script s;
        s.box = [](const QString &, MsgButtons) { return MsgResult::Yes; };
        add(QStringLiteral("F4 cancel the sale"), key(Qt::Key_F4), Sale::WithLines, false, s);
    }
    add(QStringLiteral("F5 credit a sale (cancelled)"), key(Qt::Key_F5), Sale::Empty);
    add(QStringLiteral("F5 credit a sale, its number"), key(Qt::Key_F5), Sale::Empty, false, answer(oldSale));
    add(QStringLiteral("F6 quantity"), key(Qt::Key_F6), Sale::WithLines);
    add(QStringLiteral("F7 price"), key(Qt::Key_F7), Sale::WithLines);
    add(QStringLiteral("Alt+F7 cost price"), key(Qt::Key_F7, Qt::AltModifier), Sale::WithLines);
    add(QStringLiteral("F8 discount"), key(Qt::Key_F8), Sale::WithLines);
    add(QStringLiteral("F10 cash"), key(Qt::Key_F10), Sale::WithLines);
    {
        Script s = answer(QString());
        s.input = [](const QString &, const QString &due) { return std::optional<QString>(due); };
        add(QStringLiteral("F10 cash, the amount due"), key(Qt::Key_F10), Sale::WithLines, false, s);
    }
    add(QStringLiteral("F11 bank card"), key(Qt::Key_F11), Sale::WithLines);
    add(QStringLiteral("F12 credit"), key(Qt::Key_F12), Sale::WithLines);
    add(QStringLiteral("Ctrl+F1 card 1"), key(Qt::Key_F1, Qt::ControlModifier), Sale::WithLines);
    add(QStringLiteral("Ctrl+F9 discount in kroner"), key(Qt::Key_F9, Qt::ControlModifier), Sale::WithLines);
    add(QStringLiteral("Ctrl+F10 advance payment"), key(Qt::Key_F10, Qt::ControlModifier), Sale::Empty);
    add(QStringLiteral("Ctrl+F11 IOU"), key(Qt::Key_F11, Qt::ControlModifier), Sale::WithLines);
    add(QStringLiteral("Ctrl+F12 invoice payment"), key(Qt::Key_F12, Qt::ControlModifier), Sale::Empty);
    add(QStringLiteral("Alt+H find order"), key(Qt::Key_H, Qt::AltModifier), Sale::Empty);
    add(QStringLiteral("Alt+V goods received"), key(Qt::Key_V, Qt::AltModifier), Sale::WithLines);
    add(QStringLiteral("Ctrl+R charge to room"), key(Qt::Key_R, Qt::ControlModifier), Sale::WithLines);
    add(QStringLiteral("Ctrl+A room bill (cancelled)"), key(Qt::Key_A, Qt::ControlModifier), Sale::Empty);
    {
        Script s;
        s.input = [](const QString &, const QString &) {
            static int next = 0;
            const std::optional<QString> n = QString::number(100 + next++ % 40);
            return n;
        };
        add(QStringLiteral("Ctrl+A room bill, its room"), key(Qt::Key_A, Qt::ControlModifier), Sale::Empty, false, s);
    }
    add(QStringLiteral("Ctrl+S serial number"), key(Qt::Key_S, Qt::ControlModifier), Sale::WithLines);
    add(QStringLiteral("Ctrl+P receipt copy (cancelled)"), key(Qt::Key_P, Qt::ControlModifier), Sale::Empty, true);
    add(QStringLiteral("Ctrl+P receipt copy, its number"), key(Qt::Key_P, Qt::ControlModifier), Sale::Empty, true,
        answer(oldSale));
    add(QStringLiteral("Alt+K receipt grid"), key(Qt::Key_K, Qt::AltModifier), Sale::WithLines);

    // The menus.
    add(QStringLiteral("File: specific product"), menu(w.mnuGetSpecificProductVBus), Sale::Any, true);
    add(QStringLiteral("File: new product"), menu(w.mnuFileNewProduct), Sale::Any, true);
    add(QStringLiteral("File: specific customer"), menu(w.mnuGetSpecificCustomerVBus), Sale::Any, true);
    add(QStringLiteral("File: new customer"), menu(w.mnuFileNewCustomer), Sale::Any);
    {
        // The administrator's password typed through the X server and
        // Enter: the login checks it against the stored hash.
        Script s;
        s.inWindow = [](Form &f) {
            auto *login = dynamic_cast<FrmLogin *>(&f);
            if (!login)
                return;
            const std::string password(bench::AdministratorPassword);
            for (const char c : password)
                keyboard->press(Qt::Key_A + (c - 'a'), Qt::NoModifier);
            // The typing is the operator's time; the wait is from Enter.
            if (!runUntil([&] { return login->txtPassword.text().size() == int(password.size()); }))
                fail(QStringLiteral("the password typed did not reach the login"));
            probe.resume();
            probe.closed = QApplication::activeModalWidget() ? QApplication::activeModalWidget()->geometry() : QRect();
            keyboard->press(Qt::Key_Return, Qt::NoModifier);
            if (!runUntil([&f] { return !f.isVisible(); }) || !gs().IsAdministrator)
                fail(QStringLiteral("the administrator's login did not let the administrator in"));
        };
        add(QStringLiteral("File: system login, the password"), menu(w.mnuFileLogin), Sale::Any, false, s);
        // Each round logs in anew: the menu item logs out a logged-in operator.
        waits.back().before = [&w] {
            if (w.mnuFileLogin.checked())
                LogOut();
        };
    }
    add(QStringLiteral("File: tax codes"), menu(w.mnuFileEditTax), Sale::Any, true);
    add(QStringLiteral("Proc: save as quote"), menu(w.mnuProcSaveAsQuote), Sale::WithLines);
    add(QStringLiteral("Proc: save as loan"), menu(w.mnuProcSaveAsLoan), Sale::WithLines);
    add(QStringLiteral("Proc: goods received"), menu(w.mnuProcGoodsReceived), Sale::WithLines);
    add(QStringLiteral("Proc: retrieve a quote (cancelled)"), menu(w.mnuProcRetrieveQuote), Sale::Empty);
    {
        // Each round another of the year's quotes.
        Script s;
        s.input = [](const QString &, const QString &) {
            static int next = 0;
            const std::optional<QString> n = QString::number(shop.quoteIds[std::size_t(next++) % shop.quoteIds.size()]);
            return n;
        };
        add(QStringLiteral("Proc: retrieve a quote, its number"), menu(w.mnuProcRetrieveQuote), Sale::Empty, false, s);
    }
    add(QStringLiteral("Proc: recalculate the sale"), menu(w.mnuSaleRecalc), Sale::WithLines);
    add(QStringLiteral("Proc: total discount in %"), menu(w.mnuProcDiscountPercent), Sale::WithLines);
    add(QStringLiteral("Proc: all transactions"), menu(w.mnuProcEditTrans), Sale::Any, true);
    add(QStringLiteral("Reports: day-end"), menu(w.mnuReportsDayEnd), Sale::Empty, true);
    add(QStringLiteral("Reports: price list"), menu(w.mnuReportsPriceList));
    add(QStringLiteral("Reports: shelf labels"), menu(w.mnuReportsLabels));
    add(QStringLiteral("Reports: sales per hour"), menu(w.mnuReportsTimeChart));
    add(QStringLiteral("Reports: customers per hour"), menu(w.mnuReportsTimeChart2));
    add(QStringLiteral("System: database editor"), menu(w.mnuSystemDatabaseEdit), Sale::Empty, true);
    add(QStringLiteral("System: options"), menu(w.mnuSystemOptions), Sale::Any, true);
    add(QStringLiteral("Help: about"), menu(w.mnuHelpAbout));
    return waits;
}

QString cell(const bench::Spread &s)
{
    return QStringLiteral("%1 (%2-%3)").arg(s.median, 0, 'f', 1).arg(s.low, 0, 'f', 1).arg(s.high, 0, 'f', 1);
}

// A report's first page (which comes after a pause of the item's own) is
// to be shown within half a second, every other window within 100 ms; the
// start of the program has no goal.
double goalOf(const QString &label)
{
    if (label.startsWith(QLatin1String("Start")))
        return 1e9;
    return label.startsWith(QLatin1String("Reports: shelf labels")) || label.startsWith(QLatin1String("Reports: price list"))
               ? 500
               : 100;
}

void printRows(const QString &label, const std::vector<std::vector<Step>> &samples)
{
    if (samples.empty())
        return;
    // The steps of the first round name the rows; a round that went another
    // way is counted apart.
    const std::vector<Step> &first = samples.front();
    int other = 0;
    for (const auto &s : samples)
        if (s.size() != first.size())
            ++other;
    for (std::size_t i = 0; i < first.size(); ++i) {
        std::vector<double> ms, paused;
        bool hourglass = false;
        int undrawn = 0;
        for (const auto &s : samples)
            if (s.size() == first.size()) {
                if (s[i].ms < 0) {
                    ++undrawn;
                    continue;
                }
                ms.push_back(s[i].ms);
                paused.push_back(s[i].pausedMs);
                hourglass = hourglass || s[i].hourglass;
            }
        const bench::Spread spread = bench::spreadOf(ms);
        const double pause = bench::spreadOf(paused).median;
        QString notes;
        if (pause > 0.05)
            notes += QStringLiteral(" (%1 ms of it the till's own pause)").arg(pause, 0, 'f', 1);
        if (undrawn > 0)
            notes += QStringLiteral(" (%1 rounds not drawn whole in %2 s)").arg(undrawn).arg(giveUpMs / 1000);
        if (spread.median > goalOf(label) && !hourglass)
            notes += QStringLiteral("  OVER %1 ms").arg(goalOf(label));
        std::printf("  %-34s %-52s %22s %-9s%s\n", i == 0 ? qPrintable(label) : "",
                    qPrintable(QStringLiteral("%1 %2").arg(i == 0 ? QStringLiteral("->") : QStringLiteral("then"),
                                                           first[i].what)),
                    qPrintable(ms.empty() ? QStringLiteral("-") : cell(spread)), hourglass ? "hourglass" : "",
                    qPrintable(notes));
    }
    if (other > 0)
        std::printf("  %-32s (%d rounds went another way)\n", "", other);
    std::fflush(stdout);
}

// The X server's top-level windows that are shown, with their titles and
// where they lie.
struct TopWindow
{
    unsigned long id;
    QString title;
    QRect area;
};

std::vector<TopWindow> shownWindows(Display *x)
{
    std::vector<TopWindow> found;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(x, children[i], &a) || a.map_state != IsViewable || a.c_class != InputOutput)
            continue;
        char *name = nullptr;
        QString title;
        if (XFetchName(x, children[i], &name) && name) {
            title = QString::fromLocal8Bit(name);
            XFree(name);
        }
        found.push_back({children[i], title, QRect(a.x, a.y, a.width, a.height)});
    }
    if (children)
        XFree(children);
    return found;
}

// Whether a top-level window is a dialog (a box) by the type its program
// gave it.
bool isDialog(Display *x, unsigned long id)
{
    const Atom type = XInternAtom(x, "_NET_WM_WINDOW_TYPE", False);
    const Atom dialog = XInternAtom(x, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    bool found = false;
    if (XGetWindowProperty(x, id, type, 0, 16, False, XA_ATOM, &actual, &format, &items, &after, &data) == Success
        && data) {
        const Atom *atoms = reinterpret_cast<const Atom *>(data);
        for (unsigned long i = 0; i < items; ++i)
            found = found || atoms[i] == dialog;
        XFree(data);
    }
    return found;
}

// The till program started on the register, to its first window drawn
// whole: what the operator waits for at the start of a day.
std::vector<Step> startTill(const QString &display, const QString &folder)
{
    Display *x = XOpenDisplay(display.toLatin1().constData());
    if (!x)
        fail(QStringLiteral("no connection to the X server"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("BR_WAIT_BENCH_DISPLAY"));
    env.insert(QStringLiteral("BRASTELPOS_ROOT"), folder);
    // Qt wants a runtime folder of the user's alone.
    const QString runtime = QDir(folder).filePath(QStringLiteral(".runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QProcess till;
    till.setProcessEnvironment(env);
    till.setWorkingDirectory(folder);
    till.setStandardInputFile(QProcess::nullDevice());
    till.setStandardOutputFile(QProcess::nullDevice());
    till.setStandardErrorFile(QDir(folder).filePath(QStringLiteral("till.log")));
    probe.start();
    till.start(QStringLiteral(BR_TILL_PROGRAM), {});
    if (!till.waitForStarted())
        fail(QStringLiteral("the till did not start: ") + till.errorString());
    std::optional<TopWindow> window;
    std::optional<double> at;
    const double until = nowMs() + giveUpMs;
    while (!at && nowMs() < until) {
        if (!window) {
            const std::vector<TopWindow> shown = shownWindows(x);
            if (!shown.empty())
                window = shown.front();
        }
        if (window)
            at = damage->coveredAt(probe.since(), window->area);
        if (!at)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!window)
        fail(QStringLiteral("the till showed no window (see %1)").arg(QDir(folder).filePath(QStringLiteral("till.log"))));
    // The start of a day ends at the sale screen: a box on the way (a
    // question of the upgrade, a warning) is not the start the operator
    // should meet, and the figure would be the time to that box.
    if (at) {
        const double watchUntil = nowMs() + 500;
        while (nowMs() < watchUntil) {
            for (const TopWindow &w : shownWindows(x))
                if (isDialog(x, w.id) || w.id != window->id)
                    fail(QStringLiteral("the till's start showed \"%1\" (%2) before or beside the sale screen")
                             .arg(w.title, isDialog(x, w.id) ? QStringLiteral("a box") : QStringLiteral("a window")));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    probe.end(QStringLiteral("\"%1\"").arg(window->title), at ? *at : -1);
    probe.running = false;
    till.kill();
    till.waitForFinished();
    XCloseDisplay(x);
    return probe.steps;
}

// The bench runs itself on an X server of its own.
int onDesktopOfItsOwn(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    test::XDesktop desktop(test::XDesktop::WindowManager::Absent);
    if (!desktop.failure().isEmpty())
        fail(desktop.failure());
    QTemporaryDir runtime;
    QProcessEnvironment env = desktop.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("BR_WAIT_BENCH_DISPLAY"), desktop.display());
    QProcess bench;
    bench.setProcessEnvironment(env);
    bench.setProcessChannelMode(QProcess::ForwardedChannels);
    bench.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
    if (!bench.waitForStarted())
        fail(QStringLiteral("the bench did not start on its X server"));
    bench.waitForFinished(-1);
    return bench.exitStatus() == QProcess::NormalExit ? bench.exitCode() : 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("BR_WAIT_BENCH_DISPLAY"))
        return onDesktopOfItsOwn(argc, argv);
    const QString display = qEnvironmentVariable("BR_WAIT_BENCH_DISPLAY");

    BenchApplication app(argc, argv);
    benchApp = &app;
    // A blinking caret would be drawing the bench mistook for the till's.
    QApplication::setCursorFlashTime(0);
    QString only;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--only") && i + 1 < argc)
            only = QString::fromLocal8Bit(argv[++i]);
        else
            rounds = std::max(1, arg.toInt());
    }
    const bool verbose = qEnvironmentVariableIsSet("BR_BENCH_VERBOSE");
    DamageWatch watch(display);
    damage = &watch;
    XKeyboard keys(display);
    keyboard = &keys;

    QTemporaryDir tmp;
    const QString folder = qEnvironmentVariableIsSet("BR_BENCH_DIR") ? qEnvironmentVariable("BR_BENCH_DIR") : tmp.path();
    const QString path = folder + QStringLiteral("/BrastelPOS.mdb");
    // The settings file of a till, as the set-up tool writes it.
    {
        QProcess setup;
        setup.start(QStringLiteral(BR_SETUP_PROGRAM), {QStringLiteral("--create-sample"), folder});
        if (!setup.waitForFinished(120000) || setup.exitCode() != 0)
            fail(QStringLiteral("the set-up tool failed: ") + QString::fromLocal8Bit(setup.readAllStandardError()));
    }
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    const bench::BigShopSize size = bench::BigShopSize::chosen();
    std::fprintf(stderr, "Filling %s: %d products, %d price rules, %d customers, %d sales...\n", qPrintable(path),
                 size.products, 2 * size.products, size.customers, size.sales);
    CreateNewDatabase(path);
    {
        sqlite3 *h = nullptr;
        sqlite3_open(path.toUtf8().constData(), &h);
        registerTextFunctions(h);
        std::mt19937 fillRandom(20240614);
        shop = bench::fillBigShop(h, size, fillRandom);
        // Receipts are written to text files and a copy is shown in the
        // preview, so no printer is needed; the till's report files are
        // found in the program's folder, the working folder.
        sqlite3_exec(h, "UPDATE Options SET ReceiptDestination = 2, Long4 = 0", nullptr, nullptr, nullptr);
        sqlite3_exec(h, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    std::printf("Every wait from the till's menus and keys on the X server %s (Xvfb, 1024x768x24, no window "
                "manager): %d products, %d price rules, %d customers, %d sales; %d rounds after one to warm up; "
                "ms from the key to the window drawn whole: median (lowest-highest round)\n",
                qPrintable(display), size.products, 2 * size.products, size.customers, size.sales, rounds);
    bench::printMachine("At the start", folder);

    // The start of the till program, before the bench's own windows.
    const bool startUp = only.isEmpty() || QStringLiteral("Start-up").contains(only, Qt::CaseInsensitive);
    if (startUp) {
        std::vector<std::vector<Step>> starts;
        for (int r = -1; r < rounds; ++r) {
            std::vector<Step> s = startTill(display, folder);
            if (r >= 0)
                starts.push_back(std::move(s));
        }
        printRows(QStringLiteral("Start-up"), starts);
    }

    QDir::setCurrent(QStringLiteral(BR_REPORT_DIR));
    bench::openTillIn(folder);
    // The receipt's report files as the settings name them when the INI file names none.
    gs().ReceiptReportFileName = gs().ReceiptReportFileName2 = QStringLiteral("receipt.rpt");
    BenchPrompt prompt;
    prompt.verbose = verbose;
    benchPrompt = &prompt;
    registerTillViews(prompt);
    setPrompt(&prompt);
    setClock(&pauseClock);
    Hourglass::setHandler([](bool shown) {
        if (shown)
            hourglassShown = true;
    });

    FrmMain &w = frmMain();
    w.Show();
    mainView = qobject_cast<FrmMainView *>(prompt.viewOf(w));
    if (!mainView)
        fail(QStringLiteral("the main window was not shown"));
    benchApp->paintedWindow = mainView;
    mainView->activateWindow();
    if (!QTest::qWaitForWindowExposed(mainView))
        fail(QStringLiteral("the main window was not shown on the X server"));
    productBox = qobject_cast<QLineEdit *>(mainView->widgetFor(w.tbProductID));

    std::vector<Wait> waits = makeWaits();
    if (!only.isEmpty())
        waits.erase(std::remove_if(waits.begin(), waits.end(),
                                   [&](const Wait &x) { return !x.label.contains(only, Qt::CaseInsensitive); }),
                    waits.end());

    for (int r = -1; r < rounds; ++r) {
        for (Wait &wait : waits) {
            if (verbose)
                std::fprintf(stderr, "%s\n", qPrintable(wait.label));
            runWait(wait, r >= 0);
        }
    }
    for (const Wait &wait : waits) {
        printRows(wait.label, wait.samples);
        bench::requireWork(!wait.samples.empty() && !wait.samples.front().empty(), "operator_wait_bench",
                           QStringLiteral("%1 reached nothing the operator sees").arg(wait.label));
    }
    bench::printMachine("At the end", folder);
    setPrompt(nullptr);
    setClock(nullptr);
    return 0;
}
