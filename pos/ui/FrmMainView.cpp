#include "FrmMainView.h"

#include "NumberText.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace br {

namespace {

int px(int twips)
{
    return (twips + 7) / 15;
}

QColor qcolor(OleColor c)
{
    return QColor(redOf(c), greenOf(c), blueOf(c));
}

// Colours for the active and inactive window; a disabled control keeps the
// platform's greyed look.
void applyColors(QWidget *widget, std::optional<OleColor> back, std::optional<OleColor> fore,
                 QPalette::ColorRole backRole, QPalette::ColorRole foreRole)
{
    QPalette palette = QApplication::palette(widget);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        if (back)
            palette.setColor(group, backRole, qcolor(*back));
        if (fore)
            palette.setColor(group, foreRole, qcolor(*fore));
    }
    widget->setPalette(palette);
}

Qt::Alignment qtAlign(Align a)
{
    switch (a) {
    case Align::Left: return Qt::AlignLeft | Qt::AlignVCenter;
    case Align::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case Align::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

Qt::Alignment qtAlign(GridAlign a, const QString &text)
{
    const int v = static_cast<int>(a);
    if (a == GridAlign::General)
        return (isNorwegianNumber(text) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const Qt::Alignment horizontal = v / 3 == 0 ? Qt::AlignLeft : v / 3 == 1 ? Qt::AlignHCenter : Qt::AlignRight;
    const Qt::Alignment vertical = v % 3 == 0 ? Qt::AlignTop : v % 3 == 1 ? Qt::AlignVCenter : Qt::AlignBottom;
    return horizontal | vertical;
}

QFont fontOf(const Control &c, const QFont &base)
{
    QFont font = base;
    if (!c.fontName().isEmpty()) {
        font.setFamily(c.fontName());
        if (c.fontName().startsWith(QLatin1String("Courier")))
            font.setStyleHint(QFont::TypeWriter);
    }
    if (c.fontSize() > 0)
        font.setPointSizeF(c.fontSize());
    return font;
}

// A key of the touch keypad, drawn as a key cap.
class KeyCap : public QToolButton
{
public:
    explicit KeyCap(QWidget *parent) : QToolButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        QFont f = font();
        f.setBold(true);
        setFont(f);
    }
};

// The picture beside the keypad: a till receipt.
QPixmap receiptPicture(QSize size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF paper(size.width() * 0.25, 6, size.width() * 0.5, size.height() - 12);
    p.setPen(QPen(Qt::darkGray, 2));
    p.setBrush(Qt::white);
    p.drawRect(paper);
    p.setPen(QPen(Qt::gray, 2));
    for (int i = 1; i < 8; ++i) {
        const qreal y = paper.top() + i * paper.height() / 9;
        p.drawLine(QPointF(paper.left() + 8, y), QPointF(paper.right() - (i % 3 == 0 ? 30 : 8), y));
    }
    return pixmap;
}

QString keyCapText(const QString &picture)
{
    if (picture == QLatin1String("keyTab"))
        return QStringLiteral("Tab");
    if (picture == QLatin1String("keyEnter"))
        return QStringLiteral("Enter");
    return picture.mid(3);
}

} // namespace

FrmMainView::FrmMainView(FrmMain &model, QWidget *parent) : QMainWindow(parent), m_model(model)
{
    setObjectName(model.name());
    m_area = new QWidget;
    m_area->setObjectName(QStringLiteral("designArea"));
    m_area->setFixedSize(px(FrmMain::designWidth), px(FrmMain::designHeight));
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_area);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The controls end left of a vertical scroll bar; the keypad lies below.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area must not take the keys the window routes itself.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    setCentralWidget(m_scroll);

    buildControls();
    buildMenus();

    for (int i = 1; i <= m_model.StatusBar.panelCount(); ++i) {
        auto *panel = new QLabel(statusBar());
        panel->setObjectName(QStringLiteral("StatusBar.Panel%1").arg(i));
        statusBar()->addWidget(panel);
        m_panels.push_back(panel);
    }
    statusBar()->setSizeGripEnabled(false);
    m_listeners.emplace_back(&m_model.StatusBar, m_model.StatusBar.addChangeListener([this] { syncStatusBar(); }));
    syncStatusBar();

    m_listeners.emplace_back(&m_model.windowChanges(), m_model.windowChanges().addChangeListener([this] {
        syncWindow();
    }));
    syncWindow();

    m_focusListener = m_model.addFocusListener([this] { syncFocus(); });
    m_windowListener = m_model.addWindowListener([this](FormModel::WindowChange change) {
        if (change == FormModel::WindowChange::Destroyed)
            m_modelGone = true;
    });
    m_model.setKeySender([this](int keyCode, QChar character) { sendKey(keyCode, character); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { onQtFocusChanged(now); });
    qApp->installEventFilter(this);
    syncFocus();
}

FrmMainView::~FrmMainView()
{
    qApp->removeEventFilter(this);
    if (m_modelGone)
        return;
    m_model.setKeySender(nullptr);
    m_model.removeFocusListener(m_focusListener);
    m_model.removeWindowListener(m_windowListener);
    for (const auto &[object, id] : m_listeners)
        object->removeChangeListener(id);
}

QWidget *FrmMainView::widgetFor(const Control &control) const
{
    const auto it = m_widgets.find(&control);
    return it == m_widgets.end() ? nullptr : it->second;
}

QAction *FrmMainView::actionFor(const MenuItem &item) const
{
    const auto it = m_actions.find(&item);
    return it == m_actions.end() ? nullptr : it->second;
}

QLabel *FrmMainView::statusPanel(int number) const
{
    return number >= 1 && number <= int(m_panels.size()) ? m_panels[std::size_t(number - 1)] : nullptr;
}

// --- Building ---

void FrmMainView::buildControls()
{
    // Frames first, so they lie behind the fields.
    for (ShapeControl *shape : {&m_model.Shape1, &m_model.Shape3, &m_model.Shape4, &m_model.Shape5,
                                &m_model.Shape6, &m_model.Shape7}) {
        auto *frame = new QFrame(m_area);
        frame->setFrameShape(QFrame::Box);
        frame->setFrameShadow(QFrame::Plain);
        frame->setAutoFillBackground(true);
        watch(*shape, frame);
    }

    for (Control *c : m_model.controls()) {
        if (dynamic_cast<ShapeControl *>(c) || dynamic_cast<StatusBarControl *>(c))
            continue;
        if (auto *text = dynamic_cast<TextBox *>(c)) {
            if (text->multiLine()) {
                auto *edit = new QPlainTextEdit(m_area);
                connect(edit, &QPlainTextEdit::textChanged, this, [this, text, edit] {
                    if (m_syncing == 0 && edit->toPlainText() != text->text()) {
                        ++m_syncing;
                        text->edit(edit->toPlainText(), edit->textCursor().position());
                        --m_syncing;
                    }
                });
                watch(*text, edit);
            } else {
                auto *edit = new QLineEdit(m_area);
                connect(edit, &QLineEdit::textEdited, this, [this, text, edit](const QString &typed) {
                    ++m_syncing;
                    text->edit(typed, edit->cursorPosition());
                    --m_syncing;
                    // The change handling may have rewritten the field.
                    sync(*text);
                });
                connect(edit, &QLineEdit::selectionChanged, this, [this, text, edit] {
                    if (m_syncing == 0 && edit->text() == text->text()) {
                        ++m_syncing;
                        if (edit->hasSelectedText())
                            text->setSelection(edit->selectionStart(), int(edit->selectedText().size()));
                        else
                            text->setSelection(edit->cursorPosition(), 0);
                        --m_syncing;
                    }
                });
                connect(edit, &QLineEdit::cursorPositionChanged, this, [this, text, edit](int, int now) {
                    if (m_syncing == 0 && !edit->hasSelectedText() && edit->text() == text->text()) {
                        ++m_syncing;
                        text->setSelection(now, 0);
                        --m_syncing;
                    }
                });
                watch(*text, edit);
            }
        } else if (auto *label = dynamic_cast<Label *>(c)) {
            watch(*label, new QLabel(m_area));
        } else if (auto *button = dynamic_cast<CommandButton *>(c)) {
            auto *push = new QPushButton(m_area);
            // The model moves the focus itself on a click, after the leave check.
            push->setFocusPolicy(Qt::TabFocus);
            connect(push, &QPushButton::clicked, this, [button] { button->press(); });
            watch(*button, push);
        } else if (auto *option = dynamic_cast<OptionButton *>(c)) {
            auto *radio = new QRadioButton(m_area);
            radio->setAutoExclusive(false);
            radio->setFocusPolicy(Qt::TabFocus);
            connect(radio, &QRadioButton::clicked, this, [this, option] {
                option->press();
                sync(*option);
            });
            watch(*option, radio);
        } else if (auto *image = dynamic_cast<ImageControl *>(c)) {
            if (image->index() >= 0) {
                auto *key = new KeyCap(m_area);
                connect(key, &QToolButton::clicked, this, [image] { image->click(); });
                watch(*image, key);
            } else {
                auto *picture = new QLabel(m_area);
                picture->setAlignment(Qt::AlignCenter);
                watch(*image, picture);
            }
        } else if (c == &m_model.GridReceipt) {
            m_grid = new QTableWidget(m_area);
            m_grid->horizontalHeader()->hide();
            m_grid->verticalHeader()->hide();
            m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
            m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
            m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
            m_grid->setTabKeyNavigation(false);
            m_grid->setWordWrap(false);
            connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
                if (m_syncing == 0 && row >= 0 && col >= 0) {
                    ++m_syncing;
                    m_model.GridReceipt.setRow(row);
                    m_model.GridReceipt.setCol(col);
                    --m_syncing;
                }
            });
            connect(m_grid, &QTableWidget::cellDoubleClicked, this,
                    [this](int row, int) { m_model.GridReceipt.dblClick(row); });
            watch(m_model.GridReceipt, m_grid);
        }
    }
}

void FrmMainView::watch(Control &control, QWidget *widget)
{
    widget->setObjectName(control.index() >= 0 ? QStringLiteral("%1(%2)").arg(control.name()).arg(control.index())
                                               : control.name());
    m_widgets[&control] = widget;
    m_controls.insert(widget, &control);
    m_listeners.emplace_back(&control, control.addChangeListener([this, &control] { sync(control); }));
    sync(control);
}

void FrmMainView::buildMenus()
{
    for (MenuItem *top : m_model.menuBar()) {
        QMenu *menu = menuBar()->addMenu(top->caption());
        m_actions[top] = menu->menuAction();
        m_listeners.emplace_back(top, top->addChangeListener([this, top] { syncMenuItem(*top); }));
        buildMenu(*top, menu);
        syncMenuItem(*top);
    }
}

QMenu *FrmMainView::buildMenu(MenuItem &item, QMenu *menu)
{
    for (MenuItem *child : item.children())
        addMenuItem(*child, menu);
    return menu;
}

void FrmMainView::addMenuItem(MenuItem &item, QMenu *into)
{
    QAction *action = nullptr;
    if (!item.children().empty()) {
        QMenu *sub = into->addMenu(item.caption());
        buildMenu(item, sub);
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
    m_listeners.emplace_back(&item, item.addChangeListener([this, &item] { syncMenuItem(item); }));
    syncMenuItem(item);
}

// --- Model to widgets ---

void FrmMainView::syncCommon(Control &control, QWidget *widget)
{
    const TwipRect &g = control.geometry();
    widget->setGeometry(px(g.left), px(g.top), px(g.width), px(g.height));
    widget->setVisible(control.visible());
    widget->setEnabled(control.enabled());
    // Controls without a font of their own keep the widget's.
    if (!control.fontName().isEmpty() || control.fontSize() > 0)
        widget->setFont(fontOf(control, QApplication::font(widget)));
}

void FrmMainView::sync(Control &control)
{
    QWidget *widget = widgetFor(control);
    if (!widget)
        return;
    if (&control == &m_model.GridReceipt) {
        syncGrid();
        return;
    }
    ++m_syncing;
    syncCommon(control, widget);
    if (auto *text = dynamic_cast<TextBox *>(&control)) {
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            if (edit->text() != text->text())
                edit->setText(text->text());
            edit->setAlignment(qtAlign(text->alignment()));
            edit->setReadOnly(text->locked());
            edit->setFocusPolicy(text->tabIndex() >= 0 ? Qt::StrongFocus : Qt::NoFocus);
            if (text->selLength() > 0) {
                if (edit->selectionStart() != text->selStart() || edit->selectedText().size() != text->selLength())
                    edit->setSelection(text->selStart(), text->selLength());
            } else if (edit->hasSelectedText() || edit->cursorPosition() != text->selStart()) {
                edit->setCursorPosition(text->selStart());
            }
            applyColors(edit, text->backColor(), text->foreColor(), QPalette::Base, QPalette::Text);
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
            if (plain->toPlainText() != text->text())
                plain->setPlainText(text->text());
            plain->setReadOnly(text->locked());
            applyColors(plain, text->backColor(), text->foreColor(), QPalette::Base, QPalette::Text);
        }
    } else if (auto *label = dynamic_cast<Label *>(&control)) {
        auto *l = static_cast<QLabel *>(widget);
        l->setText(label->caption());
        l->setAlignment(qtAlign(label->alignment()));
        // Opaque, so a caption stays readable on a frame painted in the sale colours.
        l->setAutoFillBackground(true);
        applyColors(l, label->backColor(), label->foreColor(), QPalette::Window, QPalette::WindowText);
    } else if (auto *button = dynamic_cast<CommandButton *>(&control)) {
        static_cast<QPushButton *>(widget)->setText(button->caption());
    } else if (auto *option = dynamic_cast<OptionButton *>(&control)) {
        auto *radio = static_cast<QRadioButton *>(widget);
        radio->setText(option->caption());
        radio->setChecked(option->value());
    } else if (auto *image = dynamic_cast<ImageControl *>(&control)) {
        if (auto *key = dynamic_cast<KeyCap *>(widget)) {
            const QString text = keyCapText(image->pictureName());
            QFont f = key->font();
            f.setPointSize(text.size() > 1 ? 11 : 20);
            key->setFont(f);
            key->setText(text);
        }
        else if (auto *picture = qobject_cast<QLabel *>(widget))
            picture->setPixmap(receiptPicture(widget->size()));
    } else if (auto *shape = dynamic_cast<ShapeControl *>(&control)) {
        auto *frame = static_cast<QFrame *>(widget);
        frame->setAutoFillBackground(shape->fillColor().has_value());
        applyColors(frame, shape->fillColor(), shape->borderColor(), QPalette::Window, QPalette::WindowText);
        frame->lower();
    }
    --m_syncing;
}

void FrmMainView::syncGrid()
{
    const FlexGrid &g = m_model.GridReceipt;
    ++m_syncing;
    syncCommon(m_model.GridReceipt, m_grid);
    m_grid->setFocusPolicy(Qt::StrongFocus);
    m_grid->setColumnCount(g.cols());
    m_grid->setRowCount(g.rows());
    const int defaultWidth = px(1000);
    for (int c = 0; c < g.cols(); ++c)
        m_grid->setColumnWidth(c, g.colWidth(c) >= 0 ? px(g.colWidth(c)) : defaultWidth);
    for (int r = 0; r < g.rows(); ++r) {
        for (int c = 0; c < g.cols(); ++c) {
            const QString text = g.textMatrix(r, c);
            QTableWidgetItem *item = m_grid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                m_grid->setItem(r, c, item);
            }
            if (item->text() != text)
                item->setText(text);
            item->setTextAlignment(qtAlign(g.colAlignment(c), text));
        }
    }
    QPalette palette = QApplication::palette(m_grid);
    const FlexGrid::Colors &colors = g.colors();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        if (const auto back = g.backColor())
            palette.setColor(group, QPalette::Base, qcolor(*back));
        if (colors.backColorBkg)
            palette.setColor(group, QPalette::Window, qcolor(*colors.backColorBkg));
        if (const auto fore = g.foreColor())
            palette.setColor(group, QPalette::Text, qcolor(*fore));
        if (colors.backColorSel)
            palette.setColor(group, QPalette::Highlight, qcolor(*colors.backColorSel));
        if (colors.foreColorSel)
            palette.setColor(group, QPalette::HighlightedText, qcolor(*colors.foreColorSel));
    }
    m_grid->setPalette(palette);
    if (g.rows() > 0) {
        if (m_grid->currentRow() != g.row())
            m_grid->setCurrentCell(g.row(), g.col());
        m_grid->verticalScrollBar()->setValue(g.topRow());
    }
    --m_syncing;
}

void FrmMainView::syncStatusBar()
{
    const StatusBarControl &bar = m_model.StatusBar;
    for (int i = 1; i <= bar.panelCount() && i <= int(m_panels.size()); ++i) {
        QLabel *panel = m_panels[std::size_t(i - 1)];
        const StatusBarControl::Panel &p = bar.panel(i);
        panel->setText(p.text);
        panel->setFixedWidth(px(p.width));
        switch (p.bevel) {
        case Bevel::None: panel->setFrameStyle(QFrame::NoFrame); break;
        case Bevel::Inset: panel->setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
        case Bevel::Raised: panel->setFrameStyle(QFrame::Panel | QFrame::Raised); break;
        }
    }
    statusBar()->setVisible(bar.visible());
}

void FrmMainView::syncMenuItem(MenuItem &item)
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

void FrmMainView::syncWindow()
{
    setWindowTitle(m_model.caption());
    const TwipRect &g = m_model.geometry();
    move(px(g.left), px(g.top));
    resize(px(g.width), px(g.height));
}

// --- Focus ---

void FrmMainView::syncFocus()
{
    Control *active = m_model.activeControl();
    QWidget *widget = active ? widgetFor(*active) : nullptr;
    if (!widget || widget->hasFocus())
        return;
    ++m_syncing;
    widget->setFocus(Qt::OtherFocusReason);
    --m_syncing;
}

void FrmMainView::onQtFocusChanged(QWidget *now)
{
    if (m_syncing > 0 || m_modelGone || !now || now->window() != this)
        return;
    Control *control = nullptr;
    for (QWidget *w = now; w && w != this && !control; w = w->parentWidget())
        control = m_controls.value(w, nullptr);
    if (!control || control == m_model.activeControl())
        return;
    // A leave check that keeps the focus sends it back once Qt has finished
    // moving it.
    if (!m_model.moveFocus(control))
        QTimer::singleShot(0, this, [this] { syncFocus(); });
}

// --- Keys ---

int FrmMainView::vbKeyCode(int qtKey)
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
    case Qt::Key_Space: return 32;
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

int FrmMainView::vbShift(Qt::KeyboardModifiers modifiers)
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

QString FrmMainView::shortcutText(const Shortcut &shortcut)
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

bool FrmMainView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QMainWindow::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (m_modelGone || !widget || widget->window() != this)
        return QMainWindow::eventFilter(watched, event);
    // A key travels up the parents when a widget ignores it: see it once.
    QWidget *focus = QApplication::focusWidget();
    if (focus ? widget != focus : widget != this)
        return QMainWindow::eventFilter(watched, event);

    auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::ShortcutOverride) {
        // Keys the window uses never reach the platform's shortcuts (the
        // menu bar's access letters, a text field's cut and paste).
        const int code = vbKeyCode(key->key());
        int shift = vbShift(key->modifiers());
        if (key->key() == Qt::Key_Backtab)
            shift |= vbShiftMask;
        if (code != 0 && (m_model.menuItemForShortcut(code, shift) || FrmMain::hasKeyRule(code, shift))) {
            event->accept();
            return true;
        }
        return false;
    }
    return routeKey(key);
}

// True when the key is taken and the focused widget must not get it.
bool FrmMainView::routeKey(QKeyEvent *event)
{
    const int code = vbKeyCode(event->key());
    int shift = vbShift(event->modifiers());
    if (event->key() == Qt::Key_Backtab)
        shift |= vbShiftMask;
    if (code == 0)
        return false;
    if (m_model.keyDown(code, shift))
        return true;
    if (code == vbKeyTab && (shift & (vbCtrlMask | vbAltMask)) == 0) {
        m_model.moveFocus(m_model.nextInTabOrder(m_model.activeControl(), (shift & vbShiftMask) != 0));
        return true;
    }
    // Alt with a letter never types into a field, as on the system's platform.
    if ((shift & (vbAltMask | vbCtrlMask)) == vbAltMask && !event->text().isEmpty())
        return true;
    int ascii = 0;
    // Ctrl+Enter types a line feed, as on the system's platform, so it is no Enter.
    if (code == vbKeyReturn)
        ascii = (shift & vbCtrlMask) != 0 ? 10 : vbKeyReturn;
    else if (code == vbKeyBack || code == vbKeyEscape)
        ascii = code;
    else if ((shift & (vbCtrlMask | vbAltMask)) == 0 && event->text().size() == 1 && event->text().at(0).unicode() >= 32)
        ascii = event->text().at(0).unicode();
    if (ascii != 0 && !m_model.keyPress(ascii))
        return true;
    return false;
}

// The keypad's keystrokes go to the focused field as typed keys, posted so
// the click returns before they are handled.
void FrmMainView::sendKey(int keyCode, QChar character)
{
    QWidget *target = QApplication::focusWidget();
    if (!target || target->window() != this) {
        Control *active = m_model.activeControl();
        target = active ? widgetFor(*active) : nullptr;
    }
    if (!target)
        target = this;
    int key = 0;
    QString text;
    if (keyCode == vbKeyTab) {
        key = Qt::Key_Tab;
        text = QStringLiteral("\t");
    } else if (keyCode == vbKeyReturn) {
        key = Qt::Key_Return;
        text = QStringLiteral("\r");
    } else {
        key = keyCode;
        text = QString(character);
    }
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

// --- Window events ---

void FrmMainView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_modelGone && m_model.isLoaded())
        m_model.Form_Activate();
    QMainWindow::changeEvent(event);
}

void FrmMainView::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (m_modelGone)
        return;
    qint16 cancel = 0;
    m_model.Form_Unload(cancel);
}

} // namespace br
