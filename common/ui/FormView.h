#pragma once

#include "form/Form.h"

#include <QApplication>
#include <QHash>
#include <QMargins>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QKeyEvent;
class QLabel;
class QMdiArea;
class QMenu;
class QMenuBar;
class QScrollArea;
class QVBoxLayout;

namespace br {

// The one view of every window: a widget per control, bound to the control
// of the same name. The window's layout is either a widget tree from a .ui
// file (object names are the control names; array members are "name_index")
// or a table of design places in twips. The view shows the model, hands it
// every key (as key code, shift state and text), click and focus move, and
// decides nothing itself. What is particular to a type of control, its
// binder does (ControlBinder.h).
class FormView : public QWidget
{
    Q_OBJECT

public:
    // A control's place in a design area: its object name and its rectangle in twips.
    struct Place
    {
        QString control;
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
    };

    explicit FormView(Form &form, QWidget *parent = nullptr);
    ~FormView() override;

    // The window a dialog opens over: the modal window that is up, else the
    // active one, else the main window; nullptr before there is one. A view
    // made with it as parent is that window's child, opens centred on it and
    // stays above it, with or without a window manager.
    static QWidget *dialogOwner();
    // The window that has the keys, or was last given them: the window
    // system tells of a new active window some moments after it is asked.
    static QWidget *keyWindow();
    // The program's main window, which dialogs belong to when no window is active.
    static void setMainWindow(QWidget *window);
    // Gives the keys back to the window a closed window or box was opened
    // over (its owner, else the main window), as a window manager does,
    // unless another window has taken them.
    static void giveKeysBack(QWidget *closed, QWidget *owner);
    // False while a window just shown has yet to run its own activation
    // (its first field given the keys, its selection offered): a key read
    // before that would land where the activation then moves away from.
    static bool readyForKeys(const QWidget *window);

    Form &form() { return m_form; }
    // Whether a window is a view whose form takes a scanner's code, and its
    // code field has the keys (Form::codeField).
    static bool codeFieldHasKeys(QWidget *window);
    // Gives the keys of a window that takes codes to its code field, as a
    // move of the operator's would (the field left runs its leave check).
    static void giveKeysToCodeField(QWidget *window);
    // The view that shows a window, or nullptr.
    static FormView *of(const Form &form);
    // The view a widget lies in: the nearest view above it within the
    // widget's own window (a child window's view inside a frame's work area,
    // not the frame's); nullptr for a widget of a box, menu or dialog that
    // is no view, whatever window it was opened over.
    static FormView *owning(QWidget *widget);

    // A multiple-document frame's work area (Form::isMdiFrame), or nullptr.
    // The prompt puts the views of the frame's children in it; activating a
    // child's window there activates the child.
    QMdiArea *mdiArea() const { return m_mdiArea; }
    // The size the window asks for: the one its code set, else its layout's.
    QSize preferredSize() const { return openingSize(); }

    // Lays the window out as a .ui file's widget tree (the view takes it)
    // and binds each control to the widget of its name. The tree scrolls
    // when the window is smaller than it.
    void setContent(QWidget *content);
    // Lays the window out as a design area of the given size (twips), each
    // control at its place; the area scrolls when the window is smaller. A
    // child of a multiple-document frame opens at that size and its area
    // takes the window's size, as its code lays the controls out (Form_Resize).
    void placeControls(int widthTwips, int heightTwips, const std::vector<Place> &places);

    // The widget that shows a control, or nullptr.
    QWidget *widgetFor(const Control &control) const;
    // The action of a menu item (a submenu's menu action), or nullptr.
    QAction *actionFor(const MenuItem &item) const;
    // A panel of the window's status bar, numbered from 1, or nullptr.
    QLabel *statusPanel(int number) const;
    QMenuBar *menuBar() const { return m_menuBar; }
    QScrollArea *scrollArea() const { return m_scroll; }

    // Whether the button shows the default frame: the one Enter presses.
    bool framedAsDefault(const CommandButton &button) const;

    // Redraws the control's widget from the control. Meanwhile the widget's
    // own signals do not reach the model (syncing() is true).
    void sync(Control &control);
    bool syncing() const { return m_syncing > 0; }
    // A binder's helper object that reaches the window's controls (an event
    // filter on a widget) marks itself so, and asks before each use whether
    // it still may: no longer once the window is gone or the view is going.
    static void markBound(QObject *helper);
    static bool stillBound(const QObject *helper);
    // Runs a write to the model that the operator made in a widget, without
    // the view redrawing widgets from it meanwhile.
    void fromWidget(const std::function<void()> &write);

    // The key handlers' key code and shift state of a Qt key; 0 for keys
    // without one.
    static int vbKeyCode(int qtKey);
    static int vbShift(Qt::KeyboardModifiers modifiers);
    // The Qt key sequence of a menu shortcut, for showing it.
    static QString shortcutText(const Shortcut &shortcut);
    static int pixels(int twips) { return (twips + 7) / 15; }

    // Showing a window fits it into the available area of the screen it
    // opens on (its owner's): the size its layout or its code asks for, no
    // larger than that area, centred on its owner unless its code placed it.
    void setVisible(bool visible) override;

protected:
    // The size the window asks for before it fits the screen: the one its
    // code set, else its layout's.
    virtual QSize openingSize() const;

    // A window's own view makes the widget of a control that needs a
    // special look; nullptr leaves it to the generic one.
    virtual QWidget *makeWidget(Control &control, QWidget *parent);
    // A window's own view redraws what is special about a control.
    virtual void showSpecial(Control &control, QWidget *widget);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void bind(Control &control, QWidget *widget);
    void addFoot();
    void syncCommon(Control &control, QWidget *widget);
    void buildMenus();
    void addMenuItem(MenuItem &item, QMenu *into);
    void syncMenuItem(MenuItem &item);
    void syncWindow();
    void fitToScreen();
    void syncFocus();
    void logFocus();
    void syncDefaultFrame();
    void onQtFocusChanged(QWidget *old, QWidget *now);
    bool routeKey(QKeyEvent *event);
    bool windowKey(const QKeyEvent &key);
    void listen(Observed &object, std::function<void()> listener);
    void tellSize();

    Form &m_form;
    QVBoxLayout *m_layout = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QScrollArea *m_scroll = nullptr;
    QMdiArea *m_mdiArea = nullptr;
    QSize m_layoutSize;
    QMargins m_fittedFrame; // the frame the window was last fitted with
    QSize m_fittedSize;     // and the size it was given then
    std::map<const Control *, QWidget *> m_widgets;
    QHash<QWidget *, Control *> m_controls;
    std::map<const MenuItem *, QAction *> m_actions;
    std::map<const Control *, QRect> m_places; // pixels, from the layout table
    std::vector<std::pair<Observed *, int>> m_listeners;
    int m_focusListener = 0;
    int m_windowListener = 0;
    bool m_formGone = false;
    // Cuts every widget off from the window: done when the window is gone
    // and when the view goes.
    void unbindWidgets();
    bool m_watchingSubWindow = false;
    bool m_activationPending = false;
    int m_syncing = 0;
    const Control *m_loggedFocus = nullptr;
};

// The factory of a window whose layout is a .ui file: registers as
// prompt.registerView("frmLogin", uiView<FrmLogin, Ui::FrmLogin>).
template <class Model, class Ui, class View = FormView>
QWidget *uiView(Form &form)
{
    auto *model = dynamic_cast<Model *>(&form);
    if (!model)
        return nullptr;
    auto *view = new View(*model, FormView::dialogOwner());
    auto *content = new QWidget;
    Ui ui;
    ui.setupUi(content);
    view->setContent(content);
    return view;
}

} // namespace br
