#include "ui/FormView.h"
#include "ui/TypeAhead.h"

#include "ui/ControlBinder.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QHideEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QPointer>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace br {

namespace {

ControlBinder::Place placeOf(const Control &control)
{
    const ControlBinder *binder = ControlBinder::of(control);
    return binder ? binder->place() : ControlBinder::Place::Content;
}

QPointer<QWidget> &mainWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// With BRASTELPOS_FOCUS_LOG naming a file, every view appends a line there
// each time the keys move in its window: the window's and the control's
// names, never a field's contents. It tells where a key went (support, the
// desktop tests).
void appendFocusLine(const QString &line)
{
    static const QString path = qEnvironmentVariable("BRASTELPOS_FOCUS_LOG");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

// The window that has the keys, or that was last given them: the window
// system tells of a new active window only some moments after it is asked,
// so a dialog opened meanwhile would otherwise belong to the window before.
QPointer<QWidget> &lastKeyWindow()
{
    static QPointer<QWidget> window;
    return window;
}

std::map<const Form *, FormView *> &viewsByForm()
{
    static std::map<const Form *, FormView *> views;
    return views;
}

QScrollArea *scrollAreaFor(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area must not take the keys the window routes itself.
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

// The frame the window system draws around a shown window.
QMargins frameMargins(const QWidget &window)
{
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// A list or grid marks only its current entry when it has the keys: an
// empty one, or one beside another grid, would not show that it has them.
// This frame, drawn over its edge in the colour of a text field's focus,
// does, and leaves the view's own look as it is.
class FocusMark : public QWidget
{
public:
    explicit FocusMark(QAbstractItemView *view) : QWidget(view), m_view(view)
    {
        setObjectName(QStringLiteral("focusMark"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        view->installEventFilter(this);
        hide();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            setGeometry(m_view->rect());
            raise();
            show();
            break;
        case QEvent::FocusOut:
            hide();
            break;
        case QEvent::Resize:
            setGeometry(m_view->rect());
            break;
        default:
            break;
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QPen(QApplication::palette().color(QPalette::Active, QPalette::Highlight), 2));
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    QAbstractItemView *m_view;
};

// A menu bar keeps the keys after Escape has closed its menu (a second
// Escape gives them back to the field), but Fusion draws a menu's title
// raised only while the menu is open: the keys would be in no control the
// operator can see. The title that has them is drawn as when its menu is open.
class MenuBarStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (element == CE_MenuBarItem && item && (item->state & State_Selected) && !(item->state & State_Sunken)
            && widget && widget->hasFocus()) {
            QStyleOptionMenuItem shown(*item);
            shown.state |= State_Sunken;
            QProxyStyle::drawControl(element, &shown, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

QWidget *FormView::dialogOwner()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *keys = lastKeyWindow(); keys && keys->isVisible())
        return keys->window();
    if (QWidget *active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    QWidget *main = mainWindow();
    return main && main->isVisible() ? main : nullptr;
}

QWidget *FormView::keyWindow()
{
    return lastKeyWindow();
}

void FormView::setMainWindow(QWidget *window)
{
    mainWindow() = window;
}

FormView *FormView::of(const Form &form)
{
    const auto it = viewsByForm().find(&form);
    return it == viewsByForm().end() ? nullptr : it->second;
}

FormView *FormView::owning(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *view = qobject_cast<FormView *>(w))
            return view;
        // A box, menu or dialog opened over a view is a window of its own:
        // its widgets are not the view's, though the view is its parent.
        if (w->isWindow())
            return nullptr;
    }
    return nullptr;
}

FormView::FormView(Form &form, QWidget *parent) : QWidget(parent, parent ? Qt::Dialog : Qt::Window), m_form(form)
{
    setObjectName(form.name());
    if (form.takesScannedCodes())
        setProperty(takesScansProperty, true);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    if (!form.menuBar().empty())
        buildMenus();
    viewsByForm()[&form] = this;
    if (form.isMdiFrame()) {
        m_mdiArea = new QMdiArea(this);
        m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
        m_mdiArea->setBackground(palette().brush(QPalette::Dark));
        m_layout->addWidget(m_mdiArea, 1);
        connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow *sub) {
            auto *child = sub ? qobject_cast<FormView *>(sub->widget()) : nullptr;
            if (child && !child->m_formGone)
                child->m_form.activate();
        });
    }

    listen(form.windowChanges(), [this] { syncWindow(); });
    syncWindow();
    m_focusListener = form.addFocusListener([this] {
        logFocus();
        syncFocus();
    });
    m_windowListener = form.addWindowListener([this](Form::WindowChange change) {
        if (change != Form::WindowChange::Destroyed)
            return;
        m_formGone = true;
        unbindWidgets();
    });
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *old, QWidget *now) { onQtFocusChanged(old, now); });
    qApp->installEventFilter(this);
}

FormView::~FormView()
{
    unbindWidgets();
    // ~QWidget closes the window, which moves the focus: by then this view
    // is only a QWidget and must hear of it no more.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    qApp->removeEventFilter(this);
    if (const auto it = viewsByForm().find(&m_form); it != viewsByForm().end() && it->second == this)
        viewsByForm().erase(it);
    if (m_formGone)
        return;
    m_form.removeFocusListener(m_focusListener);
    m_form.removeWindowListener(m_windowListener);
    for (const auto &[object, id] : m_listeners)
        object->removeChangeListener(id);
}

namespace {
const char *const BoundProperty = "brBoundToForm";
} // namespace

void FormView::markBound(QObject *helper)
{
    helper->setProperty(BoundProperty, true);
}

bool FormView::stillBound(const QObject *helper)
{
    return helper->property(BoundProperty).toBool();
}

// The widgets may outlive the window (a view deleted later) and the view
// (while ~QWidget destroys them): what they still do (an edit or a click
// waiting in the queue, a timer, the focus leaving) reaches neither.
void FormView::unbindWidgets()
{
    for (QObject *child : findChildren<QObject *>()) {
        QObject::disconnect(child, nullptr, this, nullptr);
        if (stillBound(child))
            child->setProperty(BoundProperty, false);
    }
}

void FormView::listen(Observed &object, std::function<void()> listener)
{
    m_listeners.emplace_back(&object, object.addChangeListener(std::move(listener)));
}

// --- Layout ---

void FormView::setContent(QWidget *content)
{
    m_layout->addWidget(content, 1);
    for (Control *c : m_form.controls()) {
        if (placeOf(*c) == ControlBinder::Place::Foot)
            continue;
        if (auto *widget = content->findChild<QWidget *>(c->objectName()))
            bind(*c, widget);
    }
    addFoot();
    m_layoutSize = sizeHint().expandedTo(minimumSizeHint());
    // The layout at its own size, in a scroll area for a smaller screen.
    m_layout->removeWidget(content);
    m_scroll = scrollAreaFor(content);
    m_scroll->setWidgetResizable(true);
    // A layout smaller than the room for the scroll bars (a one-line progress
    // window) keeps its own size, as it needs no scrolling.
    m_scroll->setMinimumSize(m_scroll->minimumSizeHint().boundedTo(content->minimumSizeHint()));
    m_layout->insertWidget(0, m_scroll, 1);
    resize(m_layoutSize);
    syncWindow();
    syncFocus();
}

void FormView::placeControls(int widthTwips, int heightTwips, const std::vector<Place> &places)
{
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("designArea"));
    m_scroll = scrollAreaFor(area);
    if (m_form.mdiParent()) {
        m_layoutSize = QSize(pixels(widthTwips), pixels(heightTwips));
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        resize(m_layoutSize);
    } else {
        area->setFixedSize(pixels(widthTwips), pixels(heightTwips));
    }
    m_layout->addWidget(m_scroll, 1);

    std::vector<std::pair<Control *, QRect>> placed;
    for (const Place &p : places) {
        Control *found = nullptr;
        for (Control *c : m_form.controls())
            if (c->objectName() == p.control)
                found = c;
        Q_ASSERT_X(found, "FormView::placeControls", qPrintable(p.control));
        if (found)
            placed.emplace_back(found, QRect(pixels(p.left), pixels(p.top), pixels(p.width), pixels(p.height)));
    }
    // Frames first, so they lie behind the fields.
    std::stable_partition(placed.begin(), placed.end(), [](const auto &entry) {
        return placeOf(*entry.first) == ControlBinder::Place::Behind;
    });
    for (const auto &[control, rect] : placed) {
        m_places[control] = rect;
        QWidget *widget = makeWidget(*control, area);
        const ControlBinder *binder = ControlBinder::of(*control);
        if (!widget && binder)
            widget = binder->makeWidget(*control, area);
        if (widget)
            bind(*control, widget);
    }
    addFoot();
    syncWindow();
    syncFocus();
}

QWidget *FormView::makeWidget(Control &, QWidget *)
{
    return nullptr;
}

void FormView::showSpecial(Control &, QWidget *)
{
}

// --- Binding ---

void FormView::bind(Control &control, QWidget *widget)
{
    widget->setObjectName(control.objectName());
    m_widgets[&control] = widget;
    m_controls.insert(widget, &control);
    if (const ControlBinder *binder = ControlBinder::of(control))
        binder->connectWidget(control, widget, *this);
    if (auto *items = qobject_cast<QAbstractItemView *>(widget))
        new FocusMark(items);
    listen(control, [this, &control] { sync(control); });
    sync(control);
}

// The controls that lie along the window's foot (a status bar), under the
// layout's controls whichever way they were laid out.
void FormView::addFoot()
{
    for (Control *c : m_form.controls()) {
        if (placeOf(*c) != ControlBinder::Place::Foot || widgetFor(*c))
            continue;
        QWidget *widget = ControlBinder::of(*c)->makeWidget(*c, this);
        m_layout->addWidget(widget);
        bind(*c, widget);
    }
}

// --- Model to widgets ---

void FormView::syncCommon(Control &control, QWidget *widget)
{
    if (const auto &g = control.geometry())
        widget->setGeometry(pixels(g->left), pixels(g->top), pixels(g->width), pixels(g->height));
    else if (auto place = m_places.find(&control); place != m_places.end())
        widget->setGeometry(place->second);
    widget->setVisible(control.visible());
    widget->setEnabled(control.enabled());
    // Controls without a font of their own keep the widget's.
    if (!control.fontName().isEmpty() || control.fontSize() > 0 || control.fontBold()) {
        QFont font = QApplication::font(widget);
        if (!control.fontName().isEmpty()) {
            font.setFamily(control.fontName());
            if (control.fontName().startsWith(QLatin1String("Courier")))
                font.setStyleHint(QFont::TypeWriter);
        }
        if (control.fontSize() > 0)
            font.setPointSizeF(control.fontSize());
        font.setBold(control.fontBold());
        widget->setFont(font);
    }
}

void FormView::sync(Control &control)
{
    QWidget *widget = widgetFor(control);
    if (!widget)
        return;
    ++m_syncing;
    syncCommon(control, widget);
    if (const ControlBinder *binder = ControlBinder::of(control))
        binder->syncWidget(control, widget, *this);
    showSpecial(control, widget);
    --m_syncing;
}

void FormView::fromWidget(const std::function<void()> &write)
{
    ++m_syncing;
    write();
    --m_syncing;
}

// --- Menus ---

void FormView::buildMenus()
{
    m_menuBar = new QMenuBar(this);
    auto *style = new MenuBarStyle;
    style->setParent(m_menuBar);
    m_menuBar->setStyle(style);
    m_layout->setMenuBar(m_menuBar);
    for (MenuItem *top : m_form.menuBar()) {
        QMenu *menu = m_menuBar->addMenu(top->caption());
        m_actions[top] = menu->menuAction();
        menu->menuAction()->setObjectName(top->name());
        listen(*top, [this, top] { syncMenuItem(*top); });
        for (MenuItem *child : top->children())
            addMenuItem(*child, menu);
        syncMenuItem(*top);
    }
}

void FormView::addMenuItem(MenuItem &item, QMenu *into)
{
    QAction *action = nullptr;
    if (!item.children().empty()) {
        QMenu *sub = into->addMenu(item.caption());
        for (MenuItem *child : item.children())
            addMenuItem(*child, sub);
        action = sub->menuAction();
    } else if (item.isSeparator()) {
        action = into->addSeparator();
    } else {
        action = into->addAction(item.caption());
        // The shortcut is shown only: the window routes its keys itself, so
        // a menu shortcut wins over a text field's own use of the key.
        connect(action, &QAction::triggered, this, [this, &item] {
            item.click();
            syncMenuItem(item);
        });
    }
    action->setObjectName(item.name());
    m_actions[&item] = action;
    listen(item, [this, &item] { syncMenuItem(item); });
    syncMenuItem(item);
}

void FormView::syncMenuItem(MenuItem &item)
{
    QAction *action = actionFor(item);
    if (!action)
        return;
    if (!action->isSeparator()) {
        QString text = item.caption();
        if (!item.shortcut().isNone())
            text += QLatin1Char('\t') + shortcutText(item.shortcut());
        action->setText(text);
        if (action->menu() == nullptr) {
            action->setCheckable(item.checked());
            action->setChecked(item.checked());
        }
    }
    action->setVisible(item.visible());
    action->setEnabled(item.enabled());
}

void FormView::syncWindow()
{
    setWindowTitle(m_form.caption());
    if (const auto &g = m_form.geometry()) {
        move(pixels(g->left), pixels(g->top));
        resize(pixels(g->width), pixels(g->height));
        if (isVisible())
            fitToScreen();
    }
}

QSize FormView::openingSize() const
{
    if (const auto &g = m_form.geometry())
        return {pixels(g->width), pixels(g->height)};
    return m_layoutSize.isValid() ? m_layoutSize : sizeHint();
}

void FormView::setVisible(bool visible)
{
    const bool opening = visible && isWindow() && !isVisible();
    if (opening)
        fitToScreen();
    QWidget::setVisible(visible);
    if (!opening)
        return;
    // The window system may draw a frame other than the one guessed, and
    // tell it only once the window is up: a window manager frames a new
    // window some moments after it is shown.
    // Later looks refit only a window whose frame has changed since it was
    // fitted and whose size has not: a size its code or the operator gave it
    // meanwhile stands.
    auto refit = [this](bool onlyIfFramed) {
        if (!isVisible() || !screen())
            return;
        if (onlyIfFramed && (frameMargins(*this) == m_fittedFrame || size() != m_fittedSize))
            return;
        if (!screen()->availableGeometry().contains(frameGeometry()))
            fitToScreen();
    };
    refit(false);
    QTimer::singleShot(0, this, [refit] { refit(false); });
    for (int ms : {50, 200, 500, 1000, 2000})
        QTimer::singleShot(ms, this, [refit] { refit(true); });
}

void FormView::fitToScreen()
{
    QWidget *owner = isWindow() && parentWidget() ? parentWidget()->window() : nullptr;
    const auto &placed = m_form.geometry();
    QScreen *screen = owner ? owner->screen() : nullptr;
    if (!screen && placed)
        screen = QGuiApplication::screenAt(QPoint(pixels(placed->left), pixels(placed->top)));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Before it is first shown the window's own frame is not known yet; its
    // owner's is as good a guess as any.
    QMargins frame = frameMargins(*this);
    if (owner && frame.isNull())
        frame = frameMargins(*owner);
    m_fittedFrame = frame;

    const QSize size = openingSize().boundedTo(area.size().shrunkBy(frame)).expandedTo(minimumSize());
    QRect outer(QPoint(), size.grownBy(frame));
    if (placed)
        outer.moveTopLeft(QPoint(pixels(placed->left), pixels(placed->top)));
    else
        outer.moveCenter(owner ? owner->frameGeometry().center() : area.center());
    outer.moveLeft(std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width())));
    outer.moveTop(std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height())));
    resize(size);
    move(outer.topLeft());
    m_fittedSize = this->size();
}

// --- Look-ups ---

QWidget *FormView::widgetFor(const Control &control) const
{
    const auto it = m_widgets.find(&control);
    return it == m_widgets.end() ? nullptr : it->second;
}

QAction *FormView::actionFor(const MenuItem &item) const
{
    const auto it = m_actions.find(&item);
    return it == m_actions.end() ? nullptr : it->second;
}

QLabel *FormView::statusPanel(int number) const
{
    for (const auto &[control, widget] : m_widgets)
        if (auto *bar = qobject_cast<QStatusBar *>(widget))
            return bar->findChild<QLabel *>(QStringLiteral("%1.Panel%2").arg(control->name()).arg(number));
    return nullptr;
}

// --- Focus ---

void FormView::logFocus()
{
    const Control *active = m_form.activeControl();
    if (active == m_loggedFocus)
        return;
    m_loggedFocus = active;
    appendFocusLine(m_form.name() + QLatin1Char(' ') + (active ? active->objectName() : QStringLiteral("-")));
}

void FormView::syncFocus()
{
    syncDefaultFrame();
    Control *active = m_form.activeControl();
    QWidget *widget = active ? widgetFor(*active) : nullptr;
    if (!widget)
        return;
    // The operator always sees where the keys are: the style draws the
    // focus frame of buttons and check boxes only in a window that the
    // keyboard has moved the focus in, so this window counts as one.
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    if (widget->hasFocus()) {
        widget->update();
        return;
    }
    // A widget inside the control (a grid cell's editor) keeps the focus.
    if (widget->isAncestorOf(QApplication::focusWidget()))
        return;
    ++m_syncing;
    widget->setFocus(Qt::OtherFocusReason);
    // A field that lies off a window too small for its layout comes into sight.
    if (m_scroll && m_scroll->isAncestorOf(widget))
        m_scroll->ensureWidgetVisible(widget);
    --m_syncing;
}

bool FormView::framedAsDefault(const CommandButton &button) const
{
    // Enter presses the button that has the keys, else the default one,
    // unless it breaks a line of the text box that has them.
    if (m_form.enterStaysInControl())
        return m_form.activeControl() == &button;
    return m_form.defaultButton() == &button;
}

void FormView::syncDefaultFrame()
{
    for (const auto &[control, widget] : m_widgets)
        if (auto *button = dynamic_cast<const CommandButton *>(control))
            if (auto *push = qobject_cast<QPushButton *>(widget))
                push->setDefault(framedAsDefault(*button));
}

void FormView::onQtFocusChanged(QWidget *old, QWidget *now)
{
    if (m_syncing > 0 || m_formGone || !now || owning(now) != this)
        return;
    Control *control = nullptr;
    for (QWidget *w = now; w && w != this && !control; w = w->parentWidget())
        control = m_controls.value(w, nullptr);
    if (!control)
        return;
    // The keys come back to the field that had them (from the menu bar, a
    // box, another window): it offers what it offered when they left, the
    // number selected so that the next scan replaces it.
    if (control == m_form.activeControl()) {
        sync(*control);
        return;
    }
    // Qt moves the focus on by itself from a widget it hides (the page a tab
    // control turns away), and a tab control gives its new page's widget
    // the focus before the window learns of the new page: neither is the
    // operator's choice, and the window's own is put back once Qt has
    // finished.
    const bool leftHidden = old && !old->isVisible() && owning(old) == this;
    if (leftHidden || !control->onShownPage()) {
        QTimer::singleShot(0, this, [this] {
            if (!m_formGone)
                syncFocus();
        });
        return;
    }
    // A leave check that keeps the focus sends it back once Qt has finished
    // moving it.
    if (!m_form.moveFocus(control))
        QTimer::singleShot(0, this, [this] { syncFocus(); });
}

// --- Keys ---

int FormView::vbKeyCode(int qtKey)
{
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return vbKeyF1 + (qtKey - Qt::Key_F1);
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return vbKeyReturn;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vbKeyTab;
    case Qt::Key_Backspace: return vbKeyBack;
    case Qt::Key_Escape: return vbKeyEscape;
    case Qt::Key_Space: return vbKeySpace;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

int FormView::vbShift(Qt::KeyboardModifiers modifiers)
{
    int shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= vbShiftMask;
    if (modifiers & Qt::ControlModifier)
        shift |= vbCtrlMask;
    if (modifiers & Qt::AltModifier)
        shift |= vbAltMask;
    return shift;
}

QString FormView::shortcutText(const Shortcut &shortcut)
{
    if (shortcut.isNone())
        return QString();
    int key = 0;
    if (shortcut.keyCode >= vbKeyF1 && shortcut.keyCode < vbKeyF1 + 24)
        key = Qt::Key_F1 + (shortcut.keyCode - vbKeyF1);
    else
        key = shortcut.keyCode;
    int modifiers = 0;
    if (shortcut.shift & vbShiftMask)
        modifiers |= Qt::ShiftModifier;
    if (shortcut.shift & vbCtrlMask)
        modifiers |= Qt::ControlModifier;
    if (shortcut.shift & vbAltMask)
        modifiers |= Qt::AltModifier;
    return QKeySequence(key | modifiers).toString(QKeySequence::NativeText);
}

bool FormView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowActivate) {
        if (auto *window = qobject_cast<QWidget *>(watched); window && window->isWindow())
            lastKeyWindow() = window;
        return QWidget::eventFilter(watched, event);
    }
    // A child's window moving in its frame's work area, or this window moving.
    if (type == QEvent::Move
        && (watched == this || (watched == parentWidget() && qobject_cast<QMdiSubWindow *>(watched)))) {
        tellSize();
        return QWidget::eventFilter(watched, event);
    }
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (m_formGone || !widget || owning(widget) != this)
        return QWidget::eventFilter(watched, event);
    // A key travels up the parents when a widget ignores it: see it once.
    QWidget *focus = QApplication::focusWidget();
    if (focus ? widget != focus : widget != this)
        return QWidget::eventFilter(watched, event);

    // A cell's editor inside an updatable grid is no control of the window:
    // its keys edit the cell (Enter stores it, Esc cancels it).
    for (QWidget *up = widget->parentWidget(); up && up != this; up = up->parentWidget()) {
        if (qobject_cast<QAbstractItemView *>(up))
            return QWidget::eventFilter(watched, event);
    }

    auto *key = static_cast<QKeyEvent *>(event);
    const int code = vbKeyCode(key->key());
    int shift = vbShift(key->modifiers());
    if (key->key() == Qt::Key_Backtab)
        shift |= vbShiftMask;
    if (type == QEvent::ShortcutOverride) {
        // Keys the window uses never reach the platform's shortcuts (the
        // menu bar's access letters, a text field's cut and paste).
        if (m_form.takesKey(code, shift)) {
            event->accept();
            return true;
        }
        return false;
    }
    // A key the window uses goes no further, even when it types nothing:
    // every view filters the application's keys, and a view that the key's
    // handler opened would otherwise join the filters and hand this same key
    // to the window once more.
    const bool used = m_form.takesKey(code, shift);
    if (!used && windowKey(*key))
        return true;
    return routeKey(key) || used;
}

// The keys of the window system and of a frame's work area: Alt+F4 closes
// the window, Ctrl+F4 a child window of the work area and Ctrl+Tab (with
// Shift backwards) goes to its next child window, as a window manager and a
// frame do; without a window manager nothing else would. Closing runs the
// window's own close rules.
bool FormView::windowKey(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers held =
        key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    const bool pages = std::any_of(m_form.controls().begin(), m_form.controls().end(),
                                   [](const Control *c) { return dynamic_cast<const TabStrip *>(c) != nullptr; });
    if (sub && sub->mdiArea() && !pages && (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab)
        && (held & ~Qt::ShiftModifier) == Qt::ControlModifier) {
        QMdiArea *area = sub->mdiArea();
        // Once the key has returned: the view that has the keys changes.
        const bool back = key.key() == Qt::Key_Backtab || (held & Qt::ShiftModifier);
        QTimer::singleShot(0, area, [area, back] {
            back ? area->activatePreviousSubWindow() : area->activateNextSubWindow();
        });
        return true;
    }
    if (key.key() != Qt::Key_F4)
        return false;
    FormView *closing = nullptr;
    if (held == Qt::AltModifier)
        closing = qobject_cast<FormView *>(window());
    else if (held == Qt::ControlModifier && qobject_cast<QMdiSubWindow *>(parentWidget()))
        closing = this;
    if (!closing)
        return false;
    // Once the key has returned: closing may take the view away.
    QPointer<FormView> guard(closing);
    QTimer::singleShot(0, closing, [guard] {
        if (guard && !guard->m_formGone)
            guard->m_form.closeByFrame();
    });
    return true;
}

// True when the window took the key and the focused widget must not get it.
bool FormView::routeKey(QKeyEvent *event)
{
    int code = vbKeyCode(event->key());
    int shift = vbShift(event->modifiers());
    if (event->key() == Qt::Key_Backtab)
        shift |= vbShiftMask;
    const QString text = event->text();
    QChar character = text.size() == 1 ? text.at(0) : QChar();
    // A character without a key code of its own (æ, ø, å, punctuation).
    if (code == 0 && typesText(character))
        code = character.toUpper().unicode();
    if (code == 0)
        return false;
    return m_form.typeKey(code, shift, character);
}

// --- Window events ---

void FormView::changeEvent(QEvent *event)
{
    // A child of a frame is activated by the frame's work area.
    if (event->type() == QEvent::ActivationChange && isWindow() && isActiveWindow() && !m_formGone)
        m_form.activate();
    QWidget::changeEvent(event);
}

void FormView::tellSize()
{
    if (m_formGone)
        return;
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    const bool minimised = isMinimized() || (sub && sub->isMinimized());
    const QPoint at = sub ? sub->pos() : pos();
    m_form.placed(at.x() * 15, at.y() * 15, width() * 15, height() * 15, minimised);
}

void FormView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    tellSize();
    // A layout that has room needs no scroll bars, not even for a moment
    // while a page or a list in it changes its size.
    if (m_scroll && m_scroll->widgetResizable() && m_scroll->widget()) {
        const QWidget *content = m_scroll->widget();
        const QSize least = content->minimumSizeHint().expandedTo(content->minimumSize());
        const QSize room = m_scroll->maximumViewportSize();
        const bool fits = room.width() >= least.width() && room.height() >= least.height();
        const Qt::ScrollBarPolicy policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
        m_scroll->setHorizontalScrollBarPolicy(policy);
        m_scroll->setVerticalScrollBarPolicy(policy);
    }
}

void FormView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        // A child of a frame: minimising it hides this view without resizing it.
        if (!m_watchingSubWindow)
            connect(sub, &QMdiSubWindow::windowStateChanged, this, [this] { tellSize(); });
        m_watchingSubWindow = true;
        tellSize();
        return;
    }
    // Once the window is up, as the activation of a shown window comes. A
    // window manager gives a new window the keys; without one the window
    // asks for them itself, or its menus' access letters would go nowhere.
    // A dialog opened meanwhile belongs to it.
    if (isWindow())
        lastKeyWindow() = this;
    logFocus();
    syncFocus();
    m_activationPending = true;
    QTimer::singleShot(0, this, [this] {
        m_activationPending = false;
        if (m_formGone || !isVisible())
            return;
        if (isWindow() && !isActiveWindow())
            activateWindow();
        m_form.activate();
    });
}

bool FormView::codeFieldHasKeys(QWidget *window)
{
    auto *view = qobject_cast<FormView *>(window);
    return view && view->m_form.codeField() && view->m_form.activeControl() == view->m_form.codeField();
}

void FormView::giveKeysToCodeField(QWidget *window)
{
    auto *view = qobject_cast<FormView *>(window);
    if (view && view->m_form.codeField() && !codeFieldHasKeys(window))
        view->m_form.moveFocus(view->m_form.codeField());
}

bool FormView::readyForKeys(const QWidget *window)
{
    const auto *view = qobject_cast<const FormView *>(window);
    return !view || !view->m_activationPending;
}

void FormView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (isWindow() && !event->spontaneous())
        giveKeysBack(this, parentWidget());
}

void FormView::giveKeysBack(QWidget *closed, QWidget *owner)
{
    // A window manager hands the keys back to the window under one that
    // closes; without one the keys would fall to the screen's root. The
    // keys go back to the window the closed one was opened over, unless a
    // window has taken them since (one shown meanwhile, or chosen by the
    // operator), which keeps them.
    QWidget *under = owner ? owner->window() : static_cast<QWidget *>(mainWindow());
    if (under && (under == closed || !under->isVisible()))
        under = mainWindow();
    if (!under || under == closed || !under->isVisible())
        return;
    QWidget *keys = lastKeyWindow();
    if (keys && keys->isVisible() && keys->window() != closed && keys->window() != under)
        return;
    lastKeyWindow() = under;
    under->activateWindow();
}

void FormView::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (!m_formGone)
        m_form.closeByFrame();
}

} // namespace br
