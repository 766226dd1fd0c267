#include "ui/TypeAhead.h"

#include "ui/FormView.h"
#include "prompt/ScannerFrame.h"
#include "ui/KeyUnits.h"

#include <QAbstractEventDispatcher>
#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QShortcutEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <optional>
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
// A mark asked of the window system that has not come back after this long
// is read from its clock instead.
constexpr int markAnswerMs = 250;
// The least time between a box showing and a code scanned for it: a person
// sees the box, aims the scanner and pulls its trigger.
constexpr quint64 reactionMs = 250;

TypeAhead *installed = nullptr;

bool ourWindow(xcb_window_t id)
{
    const auto windows = QGuiApplication::allWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [id](QWindow *w) { return w->handle() && xcb_window_t(w->winId()) == id; });
}

// Whether the window system's keyboard focus is on a window of the
// program's, asked of the X server itself: Qt's own active window follows
// the server's word on the focus, which a keyboard grab changes too.
bool focusOnOurWindow()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply)
        return true;
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    return ourWindow(focus);
}

// X sends a key to the window that had the keyboard when it was typed. A
// box that closes takes its window with it before the keys typed for it
// after its last one are read, and Qt drops a key for a window it no longer
// has. Such a key is read as one for a window the program still shows, and
// is then held or aimed as any other.
//
// The filter also reads the marks the holder puts into the window system's
// stream of events (a property of the screen's root changed, which comes
// back stamped with the server's time): every key the server sent before
// the mark has been read by then.
class NativeKeys : public QAbstractNativeEventFilter
{
public:
    std::function<void(quint64)> marked;

    // Asks the X server for a mark; false where there is none to ask.
    bool askMark()
    {
        xcb_connection_t *connection = x11Connection();
        if (!connection)
            return false;
        if (m_atom == XCB_ATOM_NONE) {
            static const char name[] = "_BRASTELPOS_KEY_MARK";
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
            if (!reply)
                return false;
            m_atom = reply->atom;
            std::free(reply);
        }
        QScreen *screen = QGuiApplication::primaryScreen();
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        void *root = native && screen ? native->nativeResourceForScreen(QByteArrayLiteral("rootwindow"), screen) : nullptr;
        if (!root)
            return false;
        m_root = xcb_window_t(quintptr(root));
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, m_root, m_atom, XCB_ATOM_INTEGER, 32, 0, nullptr);
        xcb_flush(connection);
        return true;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const int kind = event->response_type & ~0x80;
        if (kind == XCB_PROPERTY_NOTIFY) {
            auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
            if (m_atom == XCB_ATOM_NONE || property->atom != m_atom || property->window != m_root)
                return false;
            if (marked)
                marked(property->time);
            return true;
        }
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        // A release has the same layout as a press.
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
        if (ourWindow(key->event))
            return false;
        if (QWindow *shown = showingWindow())
            key->event = xcb_window_t(shown->winId());
        return false;
    }

private:
    static xcb_connection_t *x11Connection()
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        return x11 ? x11->connection() : nullptr;
    }

    static QWindow *showingWindow()
    {
        if (QWindow *focus = QGuiApplication::focusWindow())
            return focus;
        if (QWidget *keys = FormView::keyWindow(); keys && keys->isVisible() && keys->window()->windowHandle())
            return keys->window()->windowHandle();
        const auto windows = QGuiApplication::topLevelWindows();
        const auto shown = std::find_if(windows.begin(), windows.end(), [](QWindow *w) {
            return w->isVisible() && w->handle() && w->type() != Qt::ToolTip && w->type() != Qt::Popup;
        });
        return shown != windows.end() ? *shown : nullptr;
    }

    xcb_atom_t m_atom = XCB_ATOM_NONE;
    xcb_window_t m_root = 0;
};

// What a key is, for telling a scanner's code from typing.
KeyUnits::Kind kindOf(const QWindowSystemInterfacePrivate::KeyEvent &key)
{
    const bool command = (key.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    switch (key.key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return KeyUnits::Kind::Modifier;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return command ? KeyUnits::Kind::Other : KeyUnits::Kind::Enter;
    default:
        break;
    }
    const bool character = key.unicode.size() == 1 && typesText(key.unicode.at(0));
    return character && !command ? KeyUnits::Kind::Character : KeyUnits::Kind::Other;
}

} // namespace

class TypeAhead::Holder : public QObject, public QWindowSystemEventHandler
{
public:
    Holder()
    {
        m_clock.start();
        m_recheck.setInterval(recheckMs);
        m_grabCheck.setInterval(recheckMs);
        QObject::connect(&m_grabCheck, &QTimer::timeout, this, [this] { maybeUngrab(); });
        QObject::connect(&m_recheck, &QTimer::timeout, this, [this] { release(); });
        m_unitTimer.setSingleShot(true);
        QObject::connect(&m_unitTimer, &QTimer::timeout, this, [this] { askMark(); });
        m_native.marked = [this](quint64 time) { marked(time); };
        qApp->installEventFilter(this);
        // The program waits for the operator again: the code that opened
        // a box that has closed has shown what comes next, or returned.
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                m_closing = false;
                maybeUngrab();
                applyMark();
                if (!m_held.empty())
                    release();
            });
        }
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            qApp->installNativeEventFilter(&m_native);
        WindowSystem::installWindowSystemEventHandler(this);
    }

    ~Holder() override
    {
        ungrabKeys();
        WindowSystem::removeWindowSystemEventhandler(this);
        qApp->removeNativeEventFilter(&m_native);
        qApp->removeEventFilter(this);
    }

    int held() const { return int(m_held.size()); }
    // Keys that wait for a box or window to close (not for the keys to
    // arrive somewhere, nor for the rest of their unit).
    int heldForABox() const
    {
        return int(std::count_if(m_held.begin(), m_held.end(), [this](const HeldKey &held) {
            return waitsForABox(*held.key, held.tag) || waitsForTheWindowTypedFor(held.tag)
                   || (codeFor(*held.key, held.tag) == KeyUnits::Verdict::Code && waitsForATaker(*held.key, held.tag));
        }));
    }

    bool sendEvent(WindowSystem::WindowSystemEvent *event) override
    {
        if (event->type == WindowSystem::Key) {
            auto *key = static_cast<WindowSystem::KeyEvent *>(event);
            const Tag tag = tagOf(*key);
            // The release of a code's frame key, after the code was told.
            if (m_units.inFrame(tag.unit, tag.place)) {
                trace(*key, tag, "frame dropped");
                return true;
            }
            if (m_forced > 0) {
                --m_forced;
                aim(*key, true);
                trace(*key, tag, "forced");
            } else if (!ready(*key, tag) || anyReady() || !keysArrived()) {
                trace(*key, tag, "held");
                hold(*key, tag);
                applyMark();
                showWaitingCodes();
                return true;
            } else {
                aim(*key, false);
                trace(*key, tag, "passed");
            }
        }
        QGuiApplicationPrivate::processWindowSystemEvent(event);
        applyMark();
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
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::MouseButtonPress
            && type != QEvent::WindowActivate)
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
        } else if (type == QEvent::WindowActivate) {
            if (widget->isWindow()) {
                settled(window);
                activated(window);
            }
        } else if (widget->isWindow()) {
            if (type == QEvent::Show) {
                // What comes next is shown: the keys wait for it alone (a
                // wait that polls the program's events, as the card
                // terminal's does, never lets the loop sleep).
                m_closing = false;
                watchLeaving(window);
                raise(window);
                m_opening.push_back({window, m_clock.elapsed()});
                if (window->property(raisedByProgramProperty).toBool())
                    m_boxes.push_back({window, TypeAhead::now()});
            } else {
                // The window that had the keys closes: what the code that
                // opened it does next decides where the keys go, so they
                // wait until the program next waits for the operator (its
                // event loop is about to sleep), and go where the keys are
                // then.
                // (It no longer counts as shown or modal when told.)
                if (!event->spontaneous() && hadKeys(window)) {
                    m_closing = true;
                    grabKeys(nullptr);
                }
                std::erase_if(m_shown, [window](const QPointer<QWidget> &w) { return !w || w == window; });
                std::erase_if(m_opening, [window](const Opening &o) { return !o.window || o.window == window; });
                windowClosed(window);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // What the holder knows of a key: the unit it belongs to (a scanner's
    // code or typing) and, for a key typed in a window that a modal one
    // blocks, chosen by the operator, that window.
    struct Tag
    {
        quint64 unit = 0;
        int place = -1; // among its unit's characters
        QPointer<QWindow> typedFor;
    };
    struct HeldKey
    {
        std::unique_ptr<WindowSystem::KeyEvent> key;
        qint64 heldAt = 0;
        Tag tag;
        bool waited = false;
    };
    // A box the program raised by itself, and the window system's time
    // when it was shown.
    struct Box
    {
        QPointer<QWidget> window;
        quint64 shownAt = 0;
    };
    struct Opening
    {
        QPointer<QWidget> window;
        qint64 shownAt = 0;
    };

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
    // the one shown last (or chosen last by the operator) that is still
    // shown; nullptr when none is. The window system's activations come
    // late and in their own order, so they tell only once nothing opens.
    QWidget *wanted() const { return wantedBesides(nullptr); }

    QWidget *wantedBesides(const QWidget *leaving) const
    {
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != leaving)
            return modal;
        for (auto it = m_shown.rbegin(); it != m_shown.rend(); ++it)
            if (*it && *it != leaving && (*it)->isVisible())
                return *it;
        return nullptr;
    }

    void raise(QWidget *window)
    {
        std::erase_if(m_shown, [window](const QPointer<QWidget> &w) { return !w || w == window; });
        m_shown.emplace_back(window);
    }

    bool opening() const
    {
        const qint64 now = m_clock.elapsed();
        return std::any_of(m_opening.begin(), m_opening.end(), [now](const Opening &o) {
            return o.window && o.window->isVisible() && now - o.shownAt < longestHoldMs;
        });
    }

    // A window has the keyboard. Once no window opens, that is the
    // operator's choice (the window manager's list, Alt+Tab): the keys are
    // that window's from now on. While one opens, the activation may be an
    // old one the window system tells late, and the opening window keeps
    // its claim.
    void activated(QWidget *window)
    {
        std::erase_if(m_opening, [window](const Opening &o) { return !o.window || o.window == window; });
        if (opening() || m_closing)
            return;
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != window)
            return;
        raise(window);
    }

    // A window has closed: the keys that waited for it (typed before a box
    // the program raised, a scanner's code that no box takes, keys typed in
    // the window it blocked) may go on, once the program waits for the
    // operator again, as from their hold anew.
    void windowClosed(QWidget *window)
    {
        std::erase_if(m_boxes, [window](const Box &b) { return !b.window || b.window == window; });
        QWindow *handle = window->windowHandle();
        std::erase_if(m_settled, [handle](const auto &settled) { return settled.first.isNull() || settled.first == handle; });
        if (!m_held.empty())
            m_recheck.start();
    }

    // A modal window has had the keys from the window system: from then on
    // a key the window system gives a window it blocks was typed there by
    // the operator's choice (the window manager's list, Alt+Tab, a click),
    // not ahead of the modal window.
    void settled(QWidget *window)
    {
        QWindow *handle = window->windowHandle();
        if (!handle || !(window->isModal() || window == QApplication::activeModalWidget()))
            return;
        if (std::none_of(m_settled.begin(), m_settled.end(), [handle](const auto &s) { return s.first == handle; }))
            m_settled.emplace_back(handle, TypeAhead::now());
    }

    // When a key was typed, for the boxes: when its unit began, so a code
    // that straddles a box's show counts whole as typed before it.
    quint64 typedAt(const WindowSystem::KeyEvent &key, const Tag &tag) const
    {
        return m_units.typedAt(tag.unit).value_or(quint64(key.timestamp));
    }

    // Typed before a box the program raised by itself, still shown, was
    // shown: the key is for the window under it.
    bool waitsForABox(const WindowSystem::KeyEvent &key, const Tag &tag) const
    {
        const quint64 typed = typedAt(key, tag);
        return std::any_of(m_boxes.begin(), m_boxes.end(), [typed](const Box &b) {
            return b.window && b.window->isVisible() && typed <= b.shownAt;
        });
    }

    // Typed in a window that a modal one blocks, which the operator chose
    // while the modal one was up: it waits for that window.
    static bool waitsForTheWindowTypedFor(const Tag &tag)
    {
        QWindow *window = tag.typedFor.data();
        return window && window->isVisible() && QGuiApplicationPrivate::instance()->isWindowBlocked(window);
    }

    // Whether a window takes a scanner's code: only one that says so (the
    // sale screen, a search, a box whose value is a code). A box whose value
    // is typed by hand (a quantity, a price, an amount), a question or
    // message, a wait, a window of settings or a preview does not.
    static bool takesScans(const QWidget *window)
    {
        return window && window->property(takesScansProperty).toBool();
    }

    // A box the program raised that takes a code, shown too short a while
    // before the unit began for anyone to have seen it and scanned for it:
    // the unit is the next item's (the serial number box and the code
    // scanned right behind the product that raised it).
    bool tooSoonForTheBox(const QWidget *window, quint64 typed) const
    {
        return std::any_of(m_boxes.begin(), m_boxes.end(), [window, typed](const Box &b) {
            return b.window == window && typed < b.shownAt + reactionMs;
        });
    }

    // Whether a key's unit is a scanner's code for the window that should
    // have the keys. Keys that come in one stream with an operator's key
    // are typing ("F10 150 Enter"), but not into a box the program raised
    // before they came: a code scanned right after the key that raised it
    // is a code.
    KeyUnits::Verdict codeFor(const WindowSystem::KeyEvent &key, const Tag &tag) const
    {
        const QWidget *window = wanted();
        const quint64 typed = typedAt(key, tag);
        const bool afterABox = std::any_of(m_boxes.begin(), m_boxes.end(), [window, typed](const Box &b) {
            return b.window == window && b.shownAt < typed;
        });
        return m_units.verdict(tag.unit, afterABox ? KeyUnits::Seen::Alone : KeyUnits::Seen::InItsMovement);
    }

    // A scanner's code, or what may still become one, while the window that
    // would take it takes none (a menu takes none either): it waits for one
    // that does.
    bool waitsForATaker(const WindowSystem::KeyEvent &key, const Tag &tag) const
    {
        if (codeFor(key, tag) == KeyUnits::Verdict::Typing)
            return false;
        if (QApplication::activePopupWidget())
            return true;
        const QWidget *window = wanted();
        return !takesScans(window) || tooSoonForTheBox(window, typedAt(key, tag));
    }

    // A unit that began with the scanner's frame waits whole until it is
    // told, in every window: a code goes on without its frame, and typing
    // as typed.
    bool waitsForItsFrame(const Tag &tag) const
    {
        return m_units.framing(tag.unit) && m_units.verdict(tag.unit, KeyUnits::Seen::Alone) == KeyUnits::Verdict::Open;
    }

    // A code, or what may still become one, for a window that takes codes
    // into a field that has not the keys (the sale screen's seller field or
    // receipt has them): an open unit waits until it is told; a code waits
    // until the keys are in its field, and then goes there.
    bool waitsForItsField(const WindowSystem::KeyEvent &key, const Tag &tag) const
    {
        QWidget *window = wanted();
        if (!qobject_cast<FormView *>(window) || !takesScans(window) || QApplication::activePopupWidget()
            || FormView::codeFieldHasKeys(window))
            return false;
        return codeFor(key, tag) != KeyUnits::Verdict::Typing;
    }

    // Waits for the operator: a box to close, a window to take a code.
    bool waitsForTheOperator(const WindowSystem::KeyEvent &key, const Tag &tag) const
    {
        return waitsForABox(key, tag) || waitsForTheWindowTypedFor(tag) || waitsForATaker(key, tag);
    }

    bool ready(const WindowSystem::KeyEvent &key, const Tag &tag) const
    {
        return !waitsForTheOperator(key, tag) && !waitsForItsFrame(tag) && !waitsForItsField(key, tag);
    }

    // A code whose window has the keys in another field than the code's:
    // the keys go to its field first, as a move of the operator's would,
    // once the program waits for the operator again (the field left may
    // ask something first, and the code then waits for that).
    void giveCodesTheirField()
    {
        if (m_fieldAsked || !keysArrived())
            return;
        const bool waiting = std::any_of(m_held.begin(), m_held.end(), [this](const HeldKey &held) {
            return held.key->keyType == QEvent::KeyPress && codeFor(*held.key, held.tag) == KeyUnits::Verdict::Code
                   && !waitsForTheOperator(*held.key, held.tag) && waitsForItsField(*held.key, held.tag);
        });
        if (!waiting)
            return;
        m_fieldAsked = true;
        QTimer::singleShot(0, this, [this] {
            m_fieldAsked = false;
            if (QWidget *window = wanted(); window && keysArrived())
                FormView::giveKeysToCodeField(window);
            if (!m_held.empty())
                release();
        });
    }

    bool anyReady() const
    {
        return std::any_of(m_held.begin(), m_held.end(),
                           [this](const HeldKey &held) { return ready(*held.key, held.tag); });
    }

    // What the holder knows of a key read now: a key it handed back to the
    // queue keeps what it was told before.
    Tag tagOf(const WindowSystem::KeyEvent &key)
    {
        if (const auto it = m_requeued.find(&key); it != m_requeued.end()) {
            Tag tag = it->second;
            m_requeued.erase(it);
            return tag;
        }
        Tag tag;
        // The frame the shop's scanner sends, as the settings name it.
        if (const ScannerFrame &frame = scannerFrame(); frame.prefix != m_units.prefix() || frame.suffix != m_units.suffix())
            m_units.setFrame(frame.prefix, frame.suffix);
        const QChar character = key.unicode.size() == 1 ? key.unicode.at(0) : QChar();
        tag.unit = m_units.add(quint64(key.timestamp), key.keyType == QEvent::KeyPress, kindOf(key), key.key, character,
                               &tag.place);
        tag.typedFor = chosenBlockedWindow(key);
        return tag;
    }

    // The window a key was typed in, when the window system gave it a
    // window that a modal one blocks after the modal one had the keys (and
    // no grab of the program's own sent it there).
    QWindow *chosenBlockedWindow(const WindowSystem::KeyEvent &key) const
    {
        QWindow *window = key.window.data();
        if (!window || !window->isVisible() || m_grab)
            return nullptr;
        QWindow *blocker = nullptr;
        if (!QGuiApplicationPrivate::instance()->isWindowBlocked(window, &blocker) || !blocker)
            return nullptr;
        const auto settled = std::find_if(m_settled.begin(), m_settled.end(),
                                          [blocker](const auto &s) { return s.first == blocker; });
        const quint64 typed = quint64(key.timestamp);
        if (settled == m_settled.end() || typed <= settled->second || typed <= m_ungrabbedAt)
            return nullptr;
        return window;
    }

    // With BR_KEYS_TRACE set, each key's road is written to the log: where
    // a key typed at the till went, and why, when it went astray.
    void trace(const WindowSystem::KeyEvent &key, const Tag &tag, const char *what) const
    {
        static const bool on = qEnvironmentVariableIsSet("BR_KEYS_TRACE");
        if (!on)
            return;
        const KeyUnits::Verdict verdict = codeFor(key, tag);
        const QWidget *window = wanted();
        qInfo("key %s %x '%s' at %llu: unit %llu (%s%s), for %s: %s", key.keyType == QEvent::KeyPress ? "press" : "release",
              unsigned(key.key), qPrintable(key.unicode), quint64(key.timestamp), tag.unit,
              verdict == KeyUnits::Verdict::Code ? "code" : verdict == KeyUnits::Verdict::Open ? "open" : "typing",
              m_units.framing(tag.unit) ? ", framed" : "", window ? qPrintable(window->objectName() + QLatin1Char('/') + window->windowTitle()) : "none",
              what);
    }

    // --- Telling a code's end: the window system's clock ---

    // An open unit's next key is overdue by the local clock: asks the
    // window system where its own clock stands, once every key it sent
    // before has been read.
    void askMark()
    {
        if (m_markAsked && m_clock.elapsed() - m_markAskedAt < markAnswerMs) {
            m_unitTimer.start(markAnswerMs);
            return;
        }
        // Where no mark can be asked, or one did not come back: the clock
        // read now (keys handed to Qt without a window system are queued
        // at once, so every key stamped before it has been read).
        if (m_markAsked || QGuiApplication::platformName() != QLatin1String("xcb") || !m_native.askMark()) {
            marked(TypeAhead::now());
            return;
        }
        m_markAsked = true;
        m_markAskedAt = m_clock.elapsed();
        m_unitTimer.start(markAnswerMs);
    }

    void marked(quint64 time)
    {
        m_markAsked = false;
        m_mark = std::max(m_mark.value_or(0), time);
        applyMark();
        if (!m_held.empty())
            release();
    }

    // The mark counts once every key the window system sent before it has
    // been told here: none waits in Qt's queue.
    void applyMark()
    {
        if (!m_mark || WindowSystem::windowSystemEventQueue.peekAtFirstOfType(WindowSystem::Key))
            return;
        const quint64 time = *m_mark;
        m_mark.reset();
        m_units.timeIs(time);
        if (const std::optional<quint64> until = m_units.openUntil(); until && anyOpenHeld() && !m_markAsked)
            askMarkAfter(*until, time);
    }

    // Asks the window system's clock once it should have passed `until`
    // (its time), counted from `from` on.
    void askMarkAfter(quint64 until, quint64 from)
    {
        m_unitTimer.start(int(std::min<quint64>(until > from ? until - from + 1 : 1, KeyUnits::framedGapMs + 1)));
    }

    bool anyOpenHeld() const
    {
        return std::any_of(m_held.begin(), m_held.end(), [this](const HeldKey &held) {
            return m_units.verdict(held.tag.unit, KeyUnits::Seen::Alone) == KeyUnits::Verdict::Open;
        });
    }

    bool hadKeys(QWidget *window) const
    {
        return window == QApplication::activeWindow() || window->isModal()
               || (!m_shown.empty() && m_shown.back() == window);
    }

    // A window's handle says it is no longer shown before Qt tells the
    // window system to take it off the screen, and its widget hears of it
    // (Hide) only after: the keys are held from that first moment, so not
    // one key falls between the window that goes and the next (below).
    void watchLeaving(QWidget *window)
    {
        QWindow *handle = window->windowHandle();
        if (!handle || m_watched.contains(handle))
            return;
        m_watched.insert(handle);
        QObject::connect(handle, &QObject::destroyed, this, [this, handle] { m_watched.remove(handle); });
        QPointer<QWidget> widget(window);
        QObject::connect(handle, &QWindow::visibleChanged, this, [this, widget](bool visible) {
            if (!visible && widget && widget->isWindow() && hadKeys(widget))
                grabKeys(widget);
        });
    }

    // A window that had the keys goes from the screen, and the window
    // system gives them to another only some moments later (a window
    // manager decides which): a key typed meanwhile would go to no window
    // of the program's and be lost. The program takes every key itself,
    // from before the window goes, until the window that should have the
    // keys has them; the keys are read as any other and go where the keys
    // are. `leaving` is the window that goes, still shown as this is asked.
    void grabKeys(QWidget *leaving)
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        // A grab ends with its window's place on the screen: a grab held
        // by the window that goes moves to the next.
        QWindow *going = leaving ? leaving->windowHandle() : nullptr;
        if (m_grab && m_grab != going)
            return;
        QWidget *under = wantedBesides(leaving);
        QWindow *window = under && under->isVisible() ? under->windowHandle() : nullptr;
        if (window && window->setKeyboardGrabEnabled(true)) {
            m_grab = window;
            m_grabbedFor.start();
            m_grabCheck.start();
        } else if (m_grab) {
            ungrabKeys();
        }
    }

    // The keys are where they should be, and the window system's focus is
    // on a window of the program's again (while the grab lasts, the focus
    // may still be on no window, as a window manager moves it later), or
    // the window system never gave them there: the window system may have
    // them again.
    void maybeUngrab()
    {
        if (m_grab && !m_closing
            && ((keysArrived() && focusOnOurWindow()) || m_grabbedFor.elapsed() >= longestHoldMs))
            ungrabKeys();
    }

    void ungrabKeys()
    {
        m_grabCheck.stop();
        if (m_grab) {
            m_grab->setKeyboardGrabEnabled(false);
            m_ungrabbedAt = TypeAhead::now();
        }
        m_grab = nullptr;
    }

    bool keysArrived() const
    {
        if (m_closing)
            return false;
        // A menu takes the keys from the window it belongs to.
        if (QApplication::activePopupWidget())
            return true;
        QWidget *window = wanted();
        return !window || (QApplication::activeWindow() == window && FormView::readyForKeys(window));
    }

    void hold(const WindowSystem::KeyEvent &key, const Tag &tag)
    {
        m_held.push_back({std::make_unique<WindowSystem::KeyEvent>(key), m_clock.elapsed(), tag});
        if (ready(key, tag) && !m_recheck.isActive()) {
            m_askedAgain = false;
            m_recheck.start();
        }
        // A code's next key is due within its gap; after it, the window
        // system's clock tells whether it came.
        if (key.keyType == QEvent::KeyPress && m_units.verdict(tag.unit, KeyUnits::Seen::Alone) == KeyUnits::Verdict::Open
            && !m_markAsked)
            askMarkAfter(m_units.openUntil().value_or(quint64(key.timestamp)), quint64(key.timestamp));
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

    // Hands the held keys that may go back to the head of the program's
    // queue, in the order typed, once their window has the keyboard: they
    // are read again before any key typed after them, and only where the
    // program takes the operator's keys (never in a wait that leaves them
    // aside). Keys typed before a box the program raised stay held.
    void release()
    {
        releaseKeys();
        giveCodesTheirField();
        showWaitingCodes();
    }

    // While a scanner's code waits for a window that takes it, the screen
    // says so, beside the window that has the keys: the code, and that it
    // is sold once that window has closed (or the main window has the keys
    // again, beside a window that is not modal).
    void showWaitingCodes()
    {
        QStringList codes;
        std::vector<quint64> units;
        for (const HeldKey &held : m_held) {
            // (A release left behind by a code already sold is no code waiting.)
            if (held.key->keyType != QEvent::KeyPress || std::find(units.begin(), units.end(), held.tag.unit) != units.end()
                || !waitsForTheOperator(*held.key, held.tag) || codeFor(*held.key, held.tag) != KeyUnits::Verdict::Code)
                continue;
            units.push_back(held.tag.unit);
            codes << m_units.code(held.tag.unit);
        }
        QWidget *over = wanted();
        if (codes.isEmpty() || !over || !over->isVisible()) {
            if (m_note)
                m_note->hide();
            return;
        }
        const bool modal = QApplication::activeModalWidget() || QApplication::activePopupWidget();
        const QString when = modal ? QStringLiteral("når vinduet er lukket")
                                   : QStringLiteral("når hovedvinduet har tastaturet igjen");
        const QString text = codes.size() == 1
                                 ? QStringLiteral("Skannet kode %1 venter: den selges %2.").arg(codes.front(), when)
                                 : QStringLiteral("Skannede koder %1 venter: de selges %2.")
                                       .arg(codes.join(QStringLiteral(", ")), when);
        if (!m_note) {
            m_note = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
            m_note->setObjectName(QStringLiteral("waitingCodes"));
            m_note->setAttribute(Qt::WA_ShowWithoutActivating);
            m_note->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_note->setFocusPolicy(Qt::NoFocus);
            m_note->setMargin(6);
            m_note->setStyleSheet(QStringLiteral("QLabel { background: #fff3b0; color: black; border: 1px solid #806000; }"));
        }
        if (m_note->text() != text) {
            m_note->setText(text);
            // The note's window bears its text, so the window system's list
            // of windows shows it too.
            m_note->setWindowTitle(text);
            m_note->resize(m_note->sizeHint());
        }
        // Below the window that has the keys, or above it where the screen
        // ends first.
        const QRect frame = over->frameGeometry();
        const QRect screen = over->screen() ? over->screen()->availableGeometry() : frame;
        const QSize size = m_note->sizeHint();
        int x = std::clamp(frame.center().x() - size.width() / 2, screen.left(), std::max(screen.left(), screen.right() - size.width()));
        int y = frame.bottom() + 4;
        if (y + size.height() > screen.bottom())
            y = std::max(screen.top(), frame.top() - size.height() - 4);
        if (m_note->pos() != QPoint(x, y))
            m_note->move(x, y);
        if (!m_note->isVisible()) {
            m_note->show();
            m_note->raise();
        }
    }

    void releaseKeys()
    {
        // A code goes on without the scanner's frame.
        std::erase_if(m_held, [this](const HeldKey &held) {
            const bool frame = m_units.inFrame(held.tag.unit, held.tag.place);
            if (frame)
                trace(*held.key, held.tag, "frame dropped");
            return frame;
        });
        std::vector<std::size_t> ready;
        const qint64 now = m_clock.elapsed();
        qint64 oldest = now;
        for (std::size_t i = 0; i < m_held.size(); ++i) {
            HeldKey &held = m_held[i];
            if (!this->ready(*held.key, held.tag)) {
                held.waited = true;
                continue;
            }
            // A key that waited for a window to close is held from now on.
            if (held.waited) {
                held.waited = false;
                held.heldAt = now;
            }
            ready.push_back(i);
            oldest = std::min(oldest, held.heldAt);
        }
        if (ready.empty()) {
            m_recheck.stop();
            return;
        }
        const qint64 waited = m_clock.elapsed() - oldest;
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
            m_forced += int(ready.size());
        for (auto it = ready.rbegin(); it != ready.rend(); ++it) {
            trace(*m_held[*it].key, m_held[*it].tag, overdue ? "released, overdue" : "released");
            WindowSystem::KeyEvent *key = m_held[*it].key.release();
            m_requeued[key] = m_held[*it].tag;
            WindowSystem::windowSystemEventQueue.prepend(key);
            m_held.erase(m_held.begin() + std::ptrdiff_t(*it));
        }
        m_recheck.stop();
        m_askedAgain = false;
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->wakeUp();
    }

    NativeKeys m_native;
    KeyUnits m_units;
    std::unique_ptr<QLabel> m_note;
    std::map<const WindowSystem::KeyEvent *, Tag> m_requeued;
    std::vector<std::pair<QPointer<QWindow>, quint64>> m_settled;
    quint64 m_ungrabbedAt = 0;
    QTimer m_unitTimer;
    std::optional<quint64> m_mark;
    bool m_markAsked = false;
    qint64 m_markAskedAt = 0;
    std::vector<QPointer<QWidget>> m_shown;
    QSet<QWindow *> m_watched;
    std::vector<Opening> m_opening;
    std::vector<Box> m_boxes;
    std::deque<HeldKey> m_held;
    QTimer m_recheck;
    QElapsedTimer m_clock;
    QPointer<QWindow> m_grab;
    QTimer m_grabCheck;
    QElapsedTimer m_grabbedFor;
    bool m_askedAgain = false;
    bool m_fieldAsked = false;
    bool m_closing = false;
    int m_forced = 0;
};

TypeAhead::TypeAhead()
{
    if (!sameQt(qVersion(), QT_VERSION_STR)) {
        qWarning("Keys typed ahead go where Qt sends them: this program was built with Qt %s and runs on Qt %s",
                 QT_VERSION_STR, qVersion());
        return;
    }
    m_holder = std::make_unique<Holder>();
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
    return installed && installed->m_holder ? installed->m_holder->held() : 0;
}

int TypeAhead::heldForABox()
{
    return installed && installed->m_holder ? installed->m_holder->heldForABox() : 0;
}

quint64 TypeAhead::now()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        QScreen *screen = QGuiApplication::primaryScreen();
        if (native && screen)
            return quint64(quintptr(native->nativeResourceForScreen(QByteArrayLiteral("gettimestamp"), screen)));
    }
    return quint64(WindowSystem::eventTime.elapsed());
}

bool TypeAhead::sameQt(const char *running, const char *built)
{
    return running && built && std::strcmp(running, built) == 0;
}

} // namespace br
