#include "ui/TypeAhead.h"

#include "ui/FormView.h"

#include <QAbstractEventDispatcher>
#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QShortcutEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace br {

namespace {

using WindowSystem = QWindowSystemInterfacePrivate;

// How often held keys look again whether their window has the keyboard.
constexpr int recheckMs = 15;
// A window that should have the keys and still has not got them from the
// window system after this long is asked for them once more.
constexpr int askAgainMs = 400;
// Keys are never held longer than this: they then go to the window that
// should have them, or the one that has the keyboard.
constexpr int longestHoldMs = 3000;

TypeAhead *installed = nullptr;

// X sends a key to the window that had the keyboard when it was typed. A
// box that closes takes its window with it before the keys typed for it
// after its last one are read, and Qt drops a key for a window it no longer
// has. Such a key is read as one for a window the program still shows, and
// is then held or aimed as any other.
class KeysOfClosedWindows : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const int kind = event->response_type & ~0x80;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        // A release has the same layout as a press.
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
        if (known(key->event))
            return false;
        if (QWindow *shown = showingWindow())
            key->event = xcb_window_t(shown->winId());
        return false;
    }

private:
    static bool known(xcb_window_t id)
    {
        const auto windows = QGuiApplication::allWindows();
        return std::any_of(windows.begin(), windows.end(),
                           [id](QWindow *w) { return w->handle() && xcb_window_t(w->winId()) == id; });
    }

    static QWindow *showingWindow()
    {
        if (QWindow *focus = QGuiApplication::focusWindow())
            return focus;
        if (QWidget *keys = FormView::keyWindow(); keys && keys->isVisible() && keys->window()->windowHandle())
            return keys->window()->windowHandle();
        const auto windows = QGuiApplication::topLevelWindows();
        const auto shown = std::find_if(windows.begin(), windows.end(),
                                        [](QWindow *w) { return w->isVisible() && w->handle(); });
        return shown != windows.end() ? *shown : nullptr;
    }
};

} // namespace

class TypeAhead::Holder : public QObject, public QWindowSystemEventHandler
{
public:
    Holder()
    {
        m_recheck.setInterval(recheckMs);
        QObject::connect(&m_recheck, &QTimer::timeout, this, [this] { release(); });
        qApp->installEventFilter(this);
        // The program waits for the operator again: the code that opened
        // a box that has closed has shown what comes next, or returned.
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                m_closing = false;
                if (!m_held.empty())
                    release();
            });
        }
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            qApp->installNativeEventFilter(&m_closedWindows);
        WindowSystem::installWindowSystemEventHandler(this);
    }

    ~Holder() override
    {
        WindowSystem::removeWindowSystemEventhandler(this);
        qApp->removeNativeEventFilter(&m_closedWindows);
        qApp->removeEventFilter(this);
    }

    int held() const { return int(m_held.size()); }

    bool sendEvent(WindowSystem::WindowSystemEvent *event) override
    {
        if (event->type == WindowSystem::Key) {
            auto *key = static_cast<WindowSystem::KeyEvent *>(event);
            if (m_forced > 0) {
                --m_forced;
                aim(*key, true);
            } else if (!m_held.empty() || !keysArrived()) {
                hold(*key);
                return true;
            } else {
                aim(*key, false);
            }
        }
        QGuiApplicationPrivate::processWindowSystemEvent(event);
        // An activation, a window shown or closed: the held keys may go now.
        if (!m_held.empty())
            release();
        return true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Shortcut)
            return pressAtOnce(watched, static_cast<QShortcutEvent *>(event));
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::MouseButtonPress)
            return QObject::eventFilter(watched, event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return QObject::eventFilter(watched, event);
        QWidget *window = widget->window();
        // A menu hands the keys back itself.
        if (window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
            return QObject::eventFilter(watched, event);
        if (type == QEvent::MouseButtonPress) {
            // The operator chose a window with the mouse: it has the keys.
            if (event->spontaneous())
                raise(window);
        } else if (widget->isWindow()) {
            if (type == QEvent::Show) {
                // What comes next is shown: the keys wait for it alone (a
                // wait that polls the program's events, as the card
                // terminal's does, never lets the loop sleep).
                m_closing = false;
                raise(window);
            } else {
                // The window that had the keys closes: what the code that
                // opened it does next decides where the keys go, so they
                // wait until the program next waits for the operator (its
                // event loop is about to sleep), and go where the keys are
                // then.
                // (It no longer counts as shown or modal when told.)
                const bool hadKeys = window == QApplication::activeWindow() || window->isModal()
                                     || (!m_shown.empty() && m_shown.back() == window);
                if (!event->spontaneous() && hadKeys)
                    m_closing = true;
                std::erase_if(m_shown, [window](const QPointer<QWidget> &w) { return !w || w == window; });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A button's access letter presses it at once. Qt presses it in an
    // animation and clicks only when that ends, a tenth of a second later: a
    // key typed meanwhile (Enter, a scan) would go to the window that is
    // about to close, or press its default button first.
    static bool pressAtOnce(QObject *watched, QShortcutEvent *event)
    {
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || event->isAmbiguous() || !button->isEnabled() || !button->isVisible())
            return false;
        if (button->focusPolicy() != Qt::NoFocus)
            button->setFocus(Qt::ShortcutFocusReason);
        button->click();
        return true;
    }

    // The window that should have the keys: the topmost modal window, else
    // the one shown last (or chosen last with the mouse) that is still
    // shown; nullptr when none is. The window system's activations come
    // late and in their own order, so they do not tell.
    QWidget *wanted() const
    {
        if (QWidget *modal = QApplication::activeModalWidget())
            return modal;
        for (auto it = m_shown.rbegin(); it != m_shown.rend(); ++it)
            if (*it && (*it)->isVisible())
                return *it;
        return nullptr;
    }

    void raise(QWidget *window)
    {
        std::erase_if(m_shown, [window](const QPointer<QWidget> &w) { return !w || w == window; });
        m_shown.emplace_back(window);
    }

    bool keysArrived() const
    {
        if (m_closing)
            return false;
        // A menu takes the keys from the window it belongs to.
        if (QApplication::activePopupWidget())
            return true;
        QWidget *window = wanted();
        return !window || QApplication::activeWindow() == window;
    }

    void hold(const WindowSystem::KeyEvent &key)
    {
        if (m_held.empty()) {
            m_since.start();
            m_askedAgain = false;
            m_recheck.start();
        }
        m_held.push_back(std::make_unique<WindowSystem::KeyEvent>(key));
    }

    // A key goes to the window that has the keyboard when it is read: the
    // window system sent it to the one that had it when it was typed (the
    // window under a box, a box that has closed). Held keys are released
    // only once the window that should have them has the keyboard.
    void aim(WindowSystem::KeyEvent &key, bool forced) const
    {
        QWindow *window = key.window.data();
        auto *app = QGuiApplicationPrivate::instance();
        QWindow *to = nullptr;
        if (forced) {
            QWidget *target = wanted();
            to = target ? target->windowHandle() : QGuiApplication::focusWindow();
        } else {
            to = QGuiApplication::focusWindow();
            if (!to || app->isWindowBlocked(to)) {
                if (window && window->isVisible() && !app->isWindowBlocked(window))
                    return;
                QWidget *target = wanted();
                to = target ? target->windowHandle() : nullptr;
            }
        }
        if (!to || to == window)
            return;
        key.window = to;
        key.flags &= ~WindowSystem::WindowSystemEvent::NullWindow;
    }

    // Hands the held keys back to the head of the program's queue, in the
    // order typed, once their window has the keyboard: they are read again
    // before any key typed after them, and only where the program takes
    // the operator's keys (never in a wait that leaves them aside).
    void release()
    {
        if (m_held.empty()) {
            m_recheck.stop();
            return;
        }
        const qint64 waited = m_since.elapsed();
        const bool overdue = waited >= longestHoldMs;
        if (!overdue && !keysArrived()) {
            if (waited >= askAgainMs && !m_askedAgain && !m_closing) {
                m_askedAgain = true;
                if (QWidget *window = wanted())
                    window->activateWindow();
            }
            return;
        }
        if (overdue)
            m_forced += int(m_held.size());
        while (!m_held.empty()) {
            WindowSystem::windowSystemEventQueue.prepend(m_held.back().release());
            m_held.pop_back();
        }
        m_recheck.stop();
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->wakeUp();
    }

    KeysOfClosedWindows m_closedWindows;
    std::vector<QPointer<QWidget>> m_shown;
    std::deque<std::unique_ptr<WindowSystem::KeyEvent>> m_held;
    QTimer m_recheck;
    QElapsedTimer m_since;
    bool m_askedAgain = false;
    bool m_closing = false;
    int m_forced = 0;
};

TypeAhead::TypeAhead() : m_holder(std::make_unique<Holder>())
{
    if (!installed)
        installed = this;
}

TypeAhead::~TypeAhead()
{
    if (installed == this)
        installed = nullptr;
}

int TypeAhead::held()
{
    return installed ? installed->m_holder->held() : 0;
}

} // namespace br
