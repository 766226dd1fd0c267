#include "FormView.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace br {

namespace {

QColor qcolor(OleColor c)
{
    return QColor(redOf(c), greenOf(c), blueOf(c));
}

// Colours for the active and inactive window; a disabled control keeps the
// platform's greyed look.
void applyColors(QWidget *widget, std::optional<OleColor> back, std::optional<OleColor> fore,
                 QPalette::ColorRole backRole, QPalette::ColorRole foreRole)
{
    if (!back && !fore)
        return;
    QPalette palette = widget->palette();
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

} // namespace

FormView::FormView(Form &form, QWidget *parent) : QWidget(parent, parent ? Qt::Dialog : Qt::Window), m_form(form)
{
    setObjectName(form.name());
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    if (!form.menuBar().empty())
        buildMenus();
    for (Control *c : form.controls()) {
        if (auto *bar = dynamic_cast<StatusBarControl *>(c)) {
            m_statusControl = bar;
            break;
        }
    }

    listen(form.windowChanges(), [this] { syncWindow(); });
    syncWindow();
    m_focusListener = form.addFocusListener([this] { syncFocus(); });
    m_windowListener = form.addWindowListener([this](Form::WindowChange change) {
        if (change == Form::WindowChange::Destroyed)
            m_formGone = true;
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { onQtFocusChanged(now); });
    qApp->installEventFilter(this);
}

FormView::~FormView()
{
    // ~QWidget closes the window, which moves the focus: by then this view
    // is only a QWidget and must hear of it no more.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    qApp->removeEventFilter(this);
    if (m_formGone)
        return;
    m_form.removeFocusListener(m_focusListener);
    m_form.removeWindowListener(m_windowListener);
    for (const auto &[object, id] : m_listeners)
        object->removeChangeListener(id);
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
        if (dynamic_cast<StatusBarControl *>(c))
            continue;
        if (auto *widget = content->findChild<QWidget *>(c->objectName()))
            bind(*c, widget);
    }
    buildStatusBar();
    resize(sizeHint());
    syncWindow();
    syncFocus();
}

void FormView::placeControls(int widthTwips, int heightTwips, const std::vector<Place> &places)
{
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("designArea"));
    area->setFixedSize(pixels(widthTwips), pixels(heightTwips));
    m_scroll = new QScrollArea;
    m_scroll->setWidget(area);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area must not take the keys the window routes itself.
    m_scroll->setFocusPolicy(Qt::NoFocus);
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
    std::stable_partition(placed.begin(), placed.end(),
                          [](const auto &entry) { return dynamic_cast<ShapeControl *>(entry.first) != nullptr; });
    for (const auto &[control, rect] : placed) {
        m_places[control] = rect;
        QWidget *widget = makeWidget(*control, area);
        if (!widget)
            widget = makeGenericWidget(*control, area);
        if (widget)
            bind(*control, widget);
    }
    buildStatusBar();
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

QWidget *FormView::makeGenericWidget(Control &control, QWidget *parent)
{
    if (auto *text = dynamic_cast<TextBox *>(&control)) {
        if (text->multiLine())
            return new QPlainTextEdit(parent);
        return new QLineEdit(parent);
    }
    if (dynamic_cast<Label *>(&control))
        return new QLabel(parent);
    if (dynamic_cast<CommandButton *>(&control))
        return new QPushButton(parent);
    if (dynamic_cast<OptionButton *>(&control))
        return new QRadioButton(parent);
    if (dynamic_cast<CheckBox *>(&control))
        return new QCheckBox(parent);
    if (dynamic_cast<ListBox *>(&control))
        return new QListView(parent);
    if (dynamic_cast<ComboBox *>(&control))
        return new QComboBox(parent);
    if (dynamic_cast<FlexGrid *>(&control) || dynamic_cast<DataGrid *>(&control))
        return new QTableView(parent);
    if (dynamic_cast<ImageControl *>(&control))
        return new QLabel(parent);
    if (dynamic_cast<ShapeControl *>(&control)) {
        auto *frame = new QFrame(parent);
        frame->setFrameShape(QFrame::Box);
        frame->setFrameShadow(QFrame::Plain);
        return frame;
    }
    return nullptr;
}

// --- Binding ---

void FormView::bind(Control &control, QWidget *widget)
{
    widget->setObjectName(control.objectName());
    m_widgets[&control] = widget;
    m_controls.insert(widget, &control);
    connectWidget(control, widget);
    listen(control, [this, &control] { sync(control); });
    sync(control);
}

void FormView::connectWidget(Control &control, QWidget *widget)
{
    if (auto *text = dynamic_cast<TextBox *>(&control)) {
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            // Typed characters reach the model through the key road; what the
            // widget edits itself (paste, Delete) comes back here.
            connect(edit, &QLineEdit::textEdited, this, [this, text, edit](const QString &typed) {
                ++m_syncing;
                text->edit(typed, edit->cursorPosition());
                --m_syncing;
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
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
            connect(plain, &QPlainTextEdit::textChanged, this, [this, text, plain] {
                if (m_syncing == 0 && plain->toPlainText() != text->text()) {
                    ++m_syncing;
                    text->edit(plain->toPlainText(), plain->textCursor().position());
                    --m_syncing;
                }
            });
        }
    } else if (auto *button = dynamic_cast<CommandButton *>(&control)) {
        if (auto *push = qobject_cast<QAbstractButton *>(widget)) {
            // The model moves the focus itself on a click, after the leave check.
            push->setFocusPolicy(Qt::TabFocus);
            connect(push, &QAbstractButton::clicked, this, [button] { button->press(); });
        }
    } else if (auto *option = dynamic_cast<OptionButton *>(&control)) {
        if (auto *radio = qobject_cast<QRadioButton *>(widget)) {
            radio->setAutoExclusive(false);
            radio->setFocusPolicy(Qt::TabFocus);
            connect(radio, &QRadioButton::clicked, this, [this, option] {
                option->press();
                sync(*option);
            });
        }
    } else if (auto *check = dynamic_cast<CheckBox *>(&control)) {
        if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            box->setFocusPolicy(Qt::TabFocus);
            connect(box, &QCheckBox::clicked, this, [this, check] {
                check->press();
                sync(*check);
            });
        }
    } else if (auto *list = dynamic_cast<ListBox *>(&control)) {
        if (auto *view = qobject_cast<QListView *>(widget)) {
            view->setModel(list->model());
            view->setEditTriggers(QAbstractItemView::NoEditTriggers);
            connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                    [this, list](const QModelIndex &now) {
                        if (m_syncing == 0 && now.isValid())
                            list->setListIndex(now.row());
                    });
            connect(view, &QListView::doubleClicked, this, [list](const QModelIndex &at) { list->dblClick(at.row()); });
        }
    } else if (auto *combo = dynamic_cast<ComboBox *>(&control)) {
        if (auto *box = qobject_cast<QComboBox *>(widget)) {
            box->setModel(combo->model());
            connect(box, &QComboBox::activated, this, [combo](int index) { combo->setListIndex(index); });
            if (box->isEditable() && box->lineEdit())
                connect(box->lineEdit(), &QLineEdit::textEdited, this, [combo](const QString &t) { combo->setText(t); });
        }
    } else if (auto *grid = dynamic_cast<FlexGrid *>(&control)) {
        if (auto *table = qobject_cast<QTableView *>(widget)) {
            table->setModel(grid->model());
            table->horizontalHeader()->hide();
            table->verticalHeader()->hide();
            table->setSelectionBehavior(QAbstractItemView::SelectRows);
            table->setSelectionMode(QAbstractItemView::SingleSelection);
            table->setEditTriggers(QAbstractItemView::NoEditTriggers);
            table->setTabKeyNavigation(false);
            table->setWordWrap(false);
            table->setFocusPolicy(Qt::StrongFocus);
            connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this,
                    [this, grid](const QModelIndex &now) {
                        if (m_syncing == 0 && now.isValid()) {
                            ++m_syncing;
                            grid->setRow(now.row());
                            grid->setCol(now.column());
                            --m_syncing;
                        }
                    });
            connect(table, &QTableView::doubleClicked, this, [grid](const QModelIndex &at) { grid->dblClick(at.row()); });
            // New rows show at once; the model says which.
            connect(grid->model(), &QAbstractItemModel::rowsInserted, table, [table] { table->resizeRowsToContents(); });
        }
    } else if (auto *data = dynamic_cast<DataGrid *>(&control)) {
        if (auto *table = qobject_cast<QTableView *>(widget)) {
            table->setSelectionBehavior(QAbstractItemView::SelectRows);
            table->setSelectionMode(QAbstractItemView::SingleSelection);
            table->setEditTriggers(QAbstractItemView::NoEditTriggers);
            table->setTabKeyNavigation(false);
            table->setWordWrap(false);
            table->setFocusPolicy(Qt::StrongFocus);
            table->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
            connect(table, &QTableView::doubleClicked, this, [data](const QModelIndex &at) { data->dblClick(at.row()); });
        }
    } else if (auto *image = dynamic_cast<ImageControl *>(&control)) {
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            button->setFocusPolicy(Qt::NoFocus);
            connect(button, &QAbstractButton::clicked, this, [image] { image->click(); });
        }
    } else if (auto *label = dynamic_cast<Label *>(&control)) {
        (void)label;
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
    if (auto *text = dynamic_cast<TextBox *>(&control)) {
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            if (edit->text() != text->text())
                edit->setText(text->text());
            edit->setAlignment(qtAlign(text->alignment()));
            edit->setReadOnly(text->locked());
            edit->setFocusPolicy(text->tabIndex() >= 0 ? Qt::StrongFocus : Qt::NoFocus);
            if (!text->passwordChar().isNull()) {
                edit->setEchoMode(QLineEdit::Password);
                // The style's own mask is often a bullet; the window shows its own character.
                edit->setStyleSheet(QStringLiteral("lineedit-password-character: %1").arg(text->passwordChar().unicode()));
            } else {
                edit->setEchoMode(QLineEdit::Normal);
            }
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
            plain->setFocusPolicy(text->tabIndex() >= 0 ? Qt::StrongFocus : Qt::NoFocus);
            applyColors(plain, text->backColor(), text->foreColor(), QPalette::Base, QPalette::Text);
        }
    } else if (auto *label = dynamic_cast<Label *>(&control)) {
        if (auto *l = qobject_cast<QLabel *>(widget)) {
            l->setText(label->caption());
            l->setAlignment(qtAlign(label->alignment()));
            // Opaque, as labels are unless told otherwise: a caption stays
            // readable on a frame painted in other colours.
            l->setAutoFillBackground(true);
            applyColors(l, label->backColor(), label->foreColor(), QPalette::Window, QPalette::WindowText);
        }
    } else if (auto *button = dynamic_cast<CommandButton *>(&control)) {
        if (auto *b = qobject_cast<QAbstractButton *>(widget))
            b->setText(button->caption());
        if (auto *push = qobject_cast<QPushButton *>(widget))
            push->setDefault(m_form.defaultButton() == button);
    } else if (auto *option = dynamic_cast<OptionButton *>(&control)) {
        if (auto *radio = qobject_cast<QRadioButton *>(widget)) {
            radio->setText(option->caption());
            radio->setChecked(option->value());
        }
    } else if (auto *check = dynamic_cast<CheckBox *>(&control)) {
        if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            box->setText(check->caption());
            box->setCheckState(check->value() == 1   ? Qt::Checked
                               : check->value() == 2 ? Qt::PartiallyChecked
                                                     : Qt::Unchecked);
        }
    } else if (auto *list = dynamic_cast<ListBox *>(&control)) {
        if (auto *view = qobject_cast<QListView *>(widget)) {
            const QModelIndex current = list->model()->index(list->ListIndex(), 0);
            if (view->currentIndex() != current)
                view->setCurrentIndex(current);
            applyColors(view, list->backColor(), list->foreColor(), QPalette::Base, QPalette::Text);
        }
    } else if (auto *combo = dynamic_cast<ComboBox *>(&control)) {
        if (auto *box = qobject_cast<QComboBox *>(widget)) {
            if (box->currentIndex() != combo->ListIndex())
                box->setCurrentIndex(combo->ListIndex());
            if (box->isEditable() && box->currentText() != combo->text())
                box->setEditText(combo->text());
        }
    } else if (auto *grid = dynamic_cast<FlexGrid *>(&control)) {
        syncGrid(*grid, widget);
    } else if (auto *data = dynamic_cast<DataGrid *>(&control)) {
        syncDataGrid(*data, widget);
    } else if (auto *shape = dynamic_cast<ShapeControl *>(&control)) {
        if (auto *frame = qobject_cast<QFrame *>(widget)) {
            frame->setAutoFillBackground(shape->fillColor().has_value());
            applyColors(frame, shape->fillColor(), shape->borderColor(), QPalette::Window, QPalette::WindowText);
            frame->lower();
        }
    }
    showSpecial(control, widget);
    --m_syncing;
}

// Only what is not data: the cells come through the grid's item model.
void FormView::syncGrid(FlexGrid &grid, QWidget *widget)
{
    auto *table = qobject_cast<QTableView *>(widget);
    if (!table)
        return;
    const int defaultWidth = pixels(1000);
    for (int c = 0; c < grid.cols(); ++c) {
        const int width = grid.colWidth(c) >= 0 ? pixels(grid.colWidth(c)) : defaultWidth;
        if (table->columnWidth(c) != width)
            table->setColumnWidth(c, width);
    }
    QPalette palette = table->palette();
    const FlexGrid::Colors &colors = grid.colors();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        if (const auto back = grid.backColor())
            palette.setColor(group, QPalette::Base, qcolor(*back));
        if (colors.backColorBkg)
            palette.setColor(group, QPalette::Window, qcolor(*colors.backColorBkg));
        if (const auto fore = grid.foreColor())
            palette.setColor(group, QPalette::Text, qcolor(*fore));
        if (colors.backColorSel)
            palette.setColor(group, QPalette::Highlight, qcolor(*colors.backColorSel));
        if (colors.foreColorSel)
            palette.setColor(group, QPalette::HighlightedText, qcolor(*colors.foreColorSel));
    }
    table->setPalette(palette);
    if (grid.rows() > 0) {
        const QModelIndex current = grid.model()->index(grid.row(), grid.col());
        if (table->currentIndex() != current)
            table->setCurrentIndex(current);
        table->verticalScrollBar()->setValue(grid.topRow());
    }
}

// The rows come through the grid's model; a new model is attached here.
void FormView::syncDataGrid(DataGrid &grid, QWidget *widget)
{
    auto *table = qobject_cast<QTableView *>(widget);
    if (!table)
        return;
    QAbstractItemModel *model = grid.model();
    if (table->model() != model) {
        table->setModel(model);
        if (model) {
            connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this,
                    [this, &grid](const QModelIndex &now) {
                        if (m_syncing == 0 && now.isValid())
                            grid.setRow(now.row());
                    });
            // After the view's own reset, which clears its current row.
            connect(model, &QAbstractItemModel::modelReset, table, [this, &grid] { sync(grid); });
        }
    }
    if (!model)
        return;
    for (int c = 0; c < model->columnCount(); ++c) {
        const int twips = grid.colWidth(c);
        const bool hidden = twips >= 0 && pixels(twips) == 0;
        table->setColumnHidden(c, hidden);
        if (twips >= 0 && !hidden && table->columnWidth(c) != pixels(twips))
            table->setColumnWidth(c, pixels(twips));
    }
    QHeaderView *header = table->horizontalHeader();
    const int lineHeight = header->fontMetrics().lineSpacing();
    header->setMinimumHeight(grid.headLines() * lineHeight + lineHeight / 2);
    if (grid.row() >= 0 && grid.row() < model->rowCount()) {
        const int col = std::max(table->currentIndex().column(), 0);
        const QModelIndex current = model->index(grid.row(), col);
        if (table->currentIndex() != current) {
            table->setCurrentIndex(current);
            table->scrollTo(current);
        }
    }
}

// --- Menus and status bar ---

void FormView::buildMenus()
{
    m_menuBar = new QMenuBar(this);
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

void FormView::buildStatusBar()
{
    if (!m_statusControl || m_statusBar)
        return;
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(m_statusControl->name());
    m_statusBar->setSizeGripEnabled(false);
    // Panels wider than the window are cut at its edge; they never widen it.
    m_statusBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    for (int i = 1; i <= m_statusControl->panelCount(); ++i) {
        auto *panel = new QLabel(m_statusBar);
        panel->setObjectName(QStringLiteral("%1.Panel%2").arg(m_statusControl->name()).arg(i));
        m_statusBar->addWidget(panel);
        m_panels.push_back(panel);
    }
    m_layout->addWidget(m_statusBar);
    listen(*m_statusControl, [this] { syncStatusBar(); });
    syncStatusBar();
}

void FormView::syncStatusBar()
{
    const StatusBarControl &bar = *m_statusControl;
    for (int i = 1; i <= bar.panelCount() && i <= int(m_panels.size()); ++i) {
        QLabel *panel = m_panels[std::size_t(i - 1)];
        const StatusBarControl::Panel &p = bar.panel(i);
        panel->setText(p.text);
        panel->setFixedWidth(pixels(p.width));
        switch (p.bevel) {
        case Bevel::None: panel->setFrameStyle(QFrame::NoFrame); break;
        case Bevel::Inset: panel->setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
        case Bevel::Raised: panel->setFrameStyle(QFrame::Panel | QFrame::Raised); break;
        }
    }
    m_statusBar->setVisible(bar.visible());
}

void FormView::syncWindow()
{
    setWindowTitle(m_form.caption());
    if (const auto &g = m_form.geometry()) {
        move(pixels(g->left), pixels(g->top));
        resize(pixels(g->width), pixels(g->height));
    }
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
    return number >= 1 && number <= int(m_panels.size()) ? m_panels[std::size_t(number - 1)] : nullptr;
}

// --- Focus ---

void FormView::syncFocus()
{
    Control *active = m_form.activeControl();
    QWidget *widget = active ? widgetFor(*active) : nullptr;
    if (!widget || widget->hasFocus())
        return;
    ++m_syncing;
    widget->setFocus(Qt::OtherFocusReason);
    --m_syncing;
}

void FormView::onQtFocusChanged(QWidget *now)
{
    if (m_syncing > 0 || m_formGone || !now || now->window() != this)
        return;
    Control *control = nullptr;
    for (QWidget *w = now; w && w != this && !control; w = w->parentWidget())
        control = m_controls.value(w, nullptr);
    if (!control || control == m_form.activeControl())
        return;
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
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (m_formGone || !widget || widget->window() != this)
        return QWidget::eventFilter(watched, event);
    // A key travels up the parents when a widget ignores it: see it once.
    QWidget *focus = QApplication::focusWidget();
    if (focus ? widget != focus : widget != this)
        return QWidget::eventFilter(watched, event);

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
    return routeKey(key) || used;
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
    if (code == 0 && !character.isNull() && character.unicode() >= 32)
        code = character.toUpper().unicode();
    if (code == 0)
        return false;
    return m_form.typeKey(code, shift, character);
}

// --- Window events ---

void FormView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_formGone)
        m_form.activate();
    QWidget::changeEvent(event);
}

void FormView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once the window is up, as the activation of a shown window comes.
    QTimer::singleShot(0, this, [this] {
        if (!m_formGone && isVisible())
            m_form.activate();
    });
}

void FormView::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (!m_formGone)
        m_form.closeByFrame();
}

} // namespace br
