#pragma once

#include "form/Controls.h"
#include "form/Handlers.h"

#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// A control member that knows its own name, declared once in a window's
// class: BR_CONTROL(TextBox, tbProductID); BR_CONTROL(Label, lblQty, "Ant.");
#define BR_CONTROL(Type, name, ...) Type name{this, QStringLiteral(#name) __VA_OPT__(, ) __VA_ARGS__}
// An array of controls sharing a name; its members are added by index.
#define BR_CONTROL_ARRAY(Type, name) ::br::ControlArray<Type> name{this, QStringLiteral(#name)}
// A menu item under its parent: the window (`this`) for a top-level menu,
// or another item: BR_MENU(mnuFileExit, &mnuFile, "E&xit", ctrl('X')).
#define BR_MENU(name, parent, ...) ::br::MenuItem name{parent, QStringLiteral(#name) __VA_OPT__(, ) __VA_ARGS__}
// A handler of the window's own, declared with its parameters; its name says
// which event it handles (Form::connectHandlers): BR_HANDLER(cmdOK_Click);
// BR_HANDLER(Amount_Validate, int Index, bool &Cancel).
#define BR_HANDLER(name, ...)                                                                                          \
    void name(__VA_ARGS__);                                                                                            \
    ::br::HandlerRegistration br_handler_##name{this, #name, &std::remove_pointer_t<decltype(this)>::name}

namespace br {

class Form;

// Whether a key's character is text a field takes: never a control
// character (below 32, Delete's 127, the C1 controls), which a key such as
// Delete or Escape may carry beside its key code.
inline bool typesText(QChar character)
{
    const char16_t c = character.unicode();
    return c >= 32 && !(c >= 127 && c < 160);
}

// Enters a handler that BR_HANDLER declares in its window's table.
struct HandlerRegistration
{
    template <class W, class... P>
    HandlerRegistration(W *window, const char *name, void (W::*handler)(P...))
    {
        add(*window, QString::fromLatin1(name),
            std::function<void(P...)>([window, handler](P... args) { (window->*handler)(std::forward<P>(args)...); }));
    }

private:
    template <class... P>
    static void add(Form &window, QString name, std::function<void(P...)> handler);
};

// The base of every window's model: the window's state and handlers, with
// no widget in it. It owns the controls, the menu bar, the focus with its
// leave checks and the whole road of a key, so a key typed in a test and a
// key typed on the real window run the same rules. A view shows the model
// and hands it the operator's keys, clicks and focus moves.
class Form
{
public:
    enum class WindowChange { Shown, Hidden, Unloaded, Destroyed };
    using WindowListener = std::function<void(WindowChange)>;

    // A window is loaded from its construction until it is unloaded or
    // destroyed; showing it again loads it again.
    explicit Form(QString name, QString caption = QString());
    virtual ~Form();
    Form(const Form &) = delete;
    Form &operator=(const Form &) = delete;

    // The window's name as the system knows it ("frmMain", "frmLogin", ...).
    const QString &name() const { return m_name; }

    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // Position and size in twips, when the window's own code sets them;
    // empty while the view's layout decides.
    const std::optional<TwipRect> &geometry() const { return m_geometry; }
    void setGeometry(const TwipRect &rect);
    // The window sees every key before the focused control.
    bool keyPreview() const { return m_keyPreview; }
    void setKeyPreview(bool preview) { m_keyPreview = preview; }
    // Only a window that names a field for them takes a scanner's code (the
    // sale screen its product field, a search its search text): the code
    // goes into that field, whichever of the window's controls has the keys;
    // a code scanned while any other window has the keys (a quantity, a
    // window of settings, a wait) never reaches it and waits for a window
    // that takes it. Set before the window is first shown.
    bool takesScannedCodes() const { return m_codeField != nullptr; }
    Control *codeField() const { return m_codeField; }
    void setCodeField(Control *field) { m_codeField = field; }
    // Window-level changes (caption, geometry) for the view.
    Observed &windowChanges() { return m_windowChanges; }

    // A child window of a multiple-document frame: its view lies in the
    // frame's work area, the frame's view lists it, and it closes alone or
    // with the frame. Set before the window is first shown.
    Form *mdiParent() const { return m_mdiParent; }
    void setMdiParent(Form *frame) { m_mdiParent = frame; }
    // A multiple-document frame: its view is a work area for its children.
    bool isMdiFrame() const { return m_mdiFrame; }
    void setMdiFrame(bool frame) { m_mdiFrame = frame; }

    // The window's place (a child's in its frame's work area), the size of
    // its area in twips and whether it is minimised, as the view last told
    // them; each change of size or of minimising runs Form_Resize.
    int left() const { return m_left; }
    int top() const { return m_top; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool minimised() const { return m_minimised; }
    void placed(int leftTwips, int topTwips, int widthTwips, int heightTwips, bool minimised);

    // --- Loading and showing ---
    // Runs Form_Load once per loading; later calls do nothing.
    void Load();
    // Loads the window and shows it through the operator prompt; a modal
    // show returns when the window is hidden or unloaded.
    void Show(bool modal = false);
    void Hide() { setVisible(false); }

    bool isVisible() const { return m_visible; }
    // Showing an unloaded window loads it again, as the system's forms do.
    void setVisible(bool visible);
    bool isUnloaded() const { return m_unloaded; }
    // The window's own code unloads it ("Unload Me").
    void unload();
    // The operator closes the window by its frame: Form_Unload may cancel;
    // otherwise the window is unloaded.
    void closeByFrame();
    // The view tells that the window became the active one.
    void activate();

    // The program's loaded windows, in the order they were loaded (the
    // system's list of open windows, walked from first to last).
    static std::vector<Form *> loadedForms();
    // The loaded windows of that name (compared exactly), in the same order.
    static std::vector<Form *> loadedForms(const QString &name);
    static bool isLoaded(const Form *form);

    // The prompt and the view listen here. Returns an id for removeWindowListener.
    int addWindowListener(WindowListener listener);
    void removeWindowListener(int id);

    // --- Controls and focus ---
    const std::vector<Control *> &controls() const { return m_controls; }
    // By name without regard to case; arrays need their index.
    Control *control(const QString &name, int index = -1) const;

    Control *activeControl() const { return m_active; }
    // The name of the focused control, "" when none has it.
    QString activeControlName() const;
    // Moves the focus: the control left runs its leave check, and when that
    // lets it go, its lost-focus handler; then the new one its got-focus
    // handler. A control that cannot take the focus is passed over (false).
    // A move asked for inside a leave check is made instead, once the check
    // lets the control go, with the field's whole text offered.
    // A one-line text box that Tab moves the focus to has its whole text
    // selected before its got-focus handler runs.
    bool moveFocus(Control *to);
    // The next (or previous) control in tab order that can take the focus,
    // is a tab stop and lies on a page the operator sees.
    Control *nextInTabOrder(Control *from, bool backwards = false) const;
    // The first of them (the first within the strip's pages, when a strip
    // is given); nullptr when there is none.
    Control *firstInTabOrder(const TabStrip *within = nullptr) const;
    // The view follows the focus through this.
    int addFocusListener(std::function<void()> listener);
    void removeFocusListener(int id);

    // Enter clicks the default button unless a button has the focus (Enter
    // presses that one) or a text box of several lines that the operator
    // may type in (Enter breaks the line there); Escape clicks the cancel
    // button.
    bool enterStaysInControl() const;
    CommandButton *defaultButton() const { return m_defaultButton; }
    void setDefaultButton(CommandButton *button) { m_defaultButton = button; }
    CommandButton *cancelButton() const { return m_cancelButton; }
    void setCancelButton(CommandButton *button) { m_cancelButton = button; }
    // A window without a cancel button that Escape closes as its frame's
    // close box does (Form_Unload may refuse); Escape in a child of such a
    // frame closes the frame.
    bool escapeCloses() const { return m_escapeCloses; }
    void setEscapeCloses(bool closes) { m_escapeCloses = closes; }

    // --- Handlers ---
    enum class Handlers { Own, OwnAndRoutines };
    // Gives each event of every control and menu item the handler named
    // "<control>_<Event>" (BR_HANDLER), as Qt's connectSlotsByName does; with
    // OwnAndRoutines, an event the window has no handler for takes the
    // program's routine of that name (Routine.h). A window calls it once, at
    // the end of its constructor: setting the design state runs no handler,
    // and a handler set by hand afterwards replaces the one found. A
    // declared handler that no event takes ends the program: its name is
    // misspelt.
    void connectHandlers(Handlers from = Handlers::Own);

    // --- Menus ---
    // The top-level menus, left to right.
    const std::vector<MenuItem *> &menuBar() const { return m_menuBar; }
    // Every menu item, depth first in menu order.
    std::vector<MenuItem *> allMenuItems() const;
    MenuItem *menuItem(const QString &name) const;
    // The reachable menu item whose shortcut this is, or nullptr.
    MenuItem *menuItemForShortcut(int keyCode, int shift) const;

    // --- Keys ---
    // One key as the operator types it (key code, shift state and the
    // character it types, if any). In this order: a reachable menu item with
    // the key as shortcut runs and takes it; the key handler (with key
    // preview) sees it and may take it; a focused grid's key-down handler
    // sees it and may take it; Ctrl+Tab and Ctrl+PgDn bring the next page of
    // the tab control around the focus forward (with Shift, and Ctrl+PgUp,
    // the previous one); Tab moves the focus; Alt with a letter types
    // nothing; Enter clicks the default button and Escape the cancel button
    // (or closes a window that Escape closes); the character handler (with
    // key preview) sees the character and may take or change it; the
    // focused control gets it.
    // False for a key that types nothing (arrows, Delete, Home...) and for a
    // character the focused control leaves to its widget (a list's or a
    // drop-down's type-ahead and Space): the view leaves those to the widget.
    bool typeKey(int keyCode, int shift = 0, QChar character = QChar());
    // Types each character of a text ("\t" Tab, "\r" or "\n" Enter).
    void typeKeys(const QString &keys);
    // True when the window uses the key before any control (a menu shortcut,
    // a rule of its key handler, or Alt with the access letter of a label or
    // a page title), so the view keeps it from the platform's own shortcuts.
    bool takesKey(int keyCode, int shift) const;

    // --- Window events; a window overrides those it handles ---
    virtual void Form_Load() {}
    virtual void Form_Activate() {}
    virtual void Form_Resize() {}
    virtual void Form_KeyDown(qint16 &KeyCode, qint16 &Shift) { (void)KeyCode, (void)Shift; }
    virtual void Form_KeyPress(qint16 &KeyAscii) { (void)KeyAscii; }
    virtual void Form_Unload(qint16 &Cancel) { (void)Cancel; }

protected:
    // True when the key handler has a rule for the key and shift state.
    virtual bool hasKeyRule(int keyCode, int shift) const
    {
        (void)keyCode, (void)shift;
        return false;
    }

private:
    friend class Control;
    friend class TabStrip;
    friend class MenuItem;
    friend struct HandlerRegistration;
    friend void connectAddedControl(Control &control);
    QHash<QString, RoutineBase *> routineHandlers() const;
    void addControl(Control *control) { m_controls.push_back(control); }
    void addMenu(MenuItem *menu) { m_menuBar.push_back(menu); }
    void controlCannotFocus(Control *control);
    std::vector<Control *> tabOrder() const;
    // What an access letter reaches: a label's field, or a page of a tab
    // control; none when no label or page title of the window has it.
    struct AccessTarget
    {
        Control *field = nullptr;
        TabStrip *strip = nullptr;
        int page = -1;
        bool found() const { return field || strip; }
    };
    AccessTarget accessTarget(QChar letter) const;
    bool turnPage(bool backwards);
    void tellFocusListeners();
    void registerLoaded();
    void unregisterLoaded();
    void notify(WindowChange change);
    bool deliverCharacter(int ascii);

    QString m_name;
    QString m_caption;
    std::optional<TwipRect> m_geometry;
    bool m_keyPreview = false;
    Control *m_codeField = nullptr;
    Observed m_windowChanges;
    Form *m_mdiParent = nullptr;
    bool m_mdiFrame = false;
    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_minimised = false;

    bool m_visible = false;
    bool m_unloaded = false;
    bool m_loadRan = false;
    bool m_activating = false;
    std::vector<std::pair<int, WindowListener>> m_windowListeners;
    int m_lastWindowListener = 0;

    std::vector<Control *> m_controls;
    Control *m_active = nullptr;
    bool m_validating = false;
    // A move the running leave check asked for.
    Control *m_focusAfterCheck = nullptr;
    bool m_focusByTab = false;
    // The window is loading or being shown: the keys it is given now are where it opens.
    bool m_opening = false;
    std::vector<std::pair<int, std::function<void()>>> m_focusListeners;
    int m_lastFocusListener = 0;
    CommandButton *m_defaultButton = nullptr;
    CommandButton *m_cancelButton = nullptr;
    bool m_escapeCloses = false;

    std::vector<MenuItem *> m_menuBar;

    HandlerTable m_handlers;
    bool m_handlersWaiting = false; // declared since the last connectHandlers
    bool m_handlersConnected = false;
    Handlers m_handlersFrom = Handlers::Own;
};

template <class... P>
void HandlerRegistration::add(Form &window, QString name, std::function<void(P...)> handler)
{
    window.m_handlers.add(std::move(name), std::move(handler));
    window.m_handlersWaiting = true;
}

} // namespace br
