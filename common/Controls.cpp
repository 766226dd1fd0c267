/*
 * Holds the state and behaviour of a form's controls, from labels and text boxes to a grid and
 * menu items, and draws nothing itself. Setters store a value and call changed(), which tells
 * listeners that something is different but not what. The focus belongs to the ControlContainer:
 * controls with an owner register there when built, ask it to move the focus, and report to it
 * when they are hidden or disabled. Simulated input such as typing, clicks and presses first
 * passes checks on visibility, enabling or locking, and then runs the control's callback.
 */
#include "Controls.h"

#include <QtGlobal>

#include <algorithm>

namespace br {

// Ids count up and are not handed out again, so an id kept after its removal cannot hit a later
// listener.
int Observed::addChangeListener(std::function<void()> listener)
{
    m_listeners.emplace_back(++m_lastId, std::move(listener));
    return m_lastId;
}

void Observed::removeChangeListener(int id)
{
    std::erase_if(m_listeners, [id](const auto &entry) { return entry.first == id; });
}

void Observed::changed()
{
    // A listener may remove listeners while being told.
    const auto listeners = m_listeners;
    // The walk is over a copy, so listeners can be added or removed meanwhile without upsetting
    // the loop. One added during the round is first told at the next change.
    for (const auto &entry : listeners) {
        // Looks the id up in the live list, so a listener removed by an earlier one in this round
        // is not called any more.
        const bool still = std::any_of(m_listeners.begin(), m_listeners.end(),
                                       [&](const auto &e) { return e.first == entry.first; });
        if (still)
            entry.second();
    }
}

// --- Control ---

Control::Control(ControlContainer *owner, QString name, int index)
    : m_owner(owner), m_name(std::move(name)), m_index(index)
{
    // Runs while the derived control is not yet built, so the owner can rely on nothing beyond the
    // Control part here.
    if (m_owner)
        m_owner->addControl(this);
}

void Control::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    // Set before the container is told, because its search for the next control asks canFocus()
    // and must already find this one unable. Listeners hear of the change before the focus moves.
    m_visible = visible;
    changed();
    if (!visible && m_owner)
        m_owner->controlCannotFocus(this);
}

void Control::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    // As in setVisible, the new state must be in place before the container looks for another
    // control.
    m_enabled = enabled;
    changed();
    if (!enabled && m_owner)
        m_owner->controlCannotFocus(this);
}

void Control::setGeometry(const TwipRect &rect)
{
    m_geometry = rect;
    changed();
}

void Control::setTabIndex(int tabIndex)
{
    m_tabIndex = tabIndex;
    changed();
}

void Control::setBackColor(std::optional<OleColor> color)
{
    if (color == m_backColor)
        return;
    m_backColor = color;
    changed();
}

void Control::setForeColor(std::optional<OleColor> color)
{
    if (color == m_foreColor)
        return;
    m_foreColor = color;
    changed();
}

void Control::setFontName(const QString &fontName)
{
    m_fontName = fontName;
    changed();
}

void Control::setFontSize(double points)
{
    m_fontSize = points;
    changed();
}

bool Control::canFocus() const
{
    // A negative tab index takes a control out of the focus altogether, not just out of the tab
    // order.
    return m_tabIndex >= 0 && m_visible && m_enabled;
}

bool Control::hasFocus() const
{
    return m_owner && m_owner->activeControl() == this;
}

bool Control::SetFocus()
{
    return m_owner && m_owner->moveFocus(this);
}

// --- ControlContainer ---

QString ControlContainer::activeControlName() const
{
    return m_active ? m_active->name() : QString();
}

// Returns whether the wanted control has the focus in the end. The control being left may refuse
// through onValidate; after that come its onLostFocus, the focus listeners and the new control's
// onGotFocus, in that order. A null target clears the focus and passes the same leave check.
bool ControlContainer::moveFocus(Control *to)
{
    // Stands before the check for a running validation, so asking for the control that already has
    // the focus succeeds even then.
    if (to == m_active)
        return true;
    if (to && !to->canFocus())
        return false;
    // The leave check of one control cannot be interrupted by another move.
    if (m_validating)
        return false;
    Control *from = m_active;
    if (from && from->onValidate) {
        bool cancel = false;
        // Further calls of moveFocus are refused from here on, but a control hidden or disabled by
        // the check still passes its focus on through controlCannotFocus. That is why m_active is
        // compared with from again below.
        m_validating = true;
        from->onValidate(cancel);
        m_validating = false;
        if (cancel) {
            // Listeners are told although the focus stayed, so they must read the active control
            // and not assume that it changed. They are walked as a copy because one may remove
            // itself.
            for (const auto &listener : std::vector(m_focusListeners))
                listener.second();
            return false;
        }
    }
    // The leave check may itself have moved the focus or locked the target.
    if (m_active != from)
        return m_active == to;
    // Asked a second time, since the leave check may have hidden or disabled the target.
    if (to && !to->canFocus())
        return false;
    // Changed before the callbacks, so activeControl() already gives the new control inside
    // onLostFocus.
    m_active = to;
    if (from && from->onLostFocus)
        from->onLostFocus();
    for (const auto &listener : std::vector(m_focusListeners))
        listener.second();
    // onLostFocus or a listener may have moved the focus on; the target is then no longer active
    // and must not be told that it got it.
    if (to && m_active == to && to->onGotFocus)
        to->onGotFocus();
    return m_active == to;
}

Control *ControlContainer::nextInTabOrder(Control *from, bool backwards) const
{
    std::vector<Control *> order;
    for (Control *c : m_controls)
        if (c->tabIndex() >= 0)
            order.push_back(c);
    // Stable, so controls with the same tab index keep the order in which the container holds
    // them.
    std::stable_sort(order.begin(), order.end(),
                     [](Control *a, Control *b) { return a->tabIndex() < b->tabIndex(); });
    if (order.empty())
        return nullptr;
    const auto n = std::ptrdiff_t(order.size());
    // Stays -1 without a starting control, or when it is not in the tab order. The search then
    // begins at the first control, or at the last when going backwards.
    std::ptrdiff_t start = -1;
    if (from) {
        const auto it = std::find(order.begin(), order.end(), from);
        if (it != order.end())
            start = it - order.begin();
    }
    // Goes round once, and with a known start the last step comes back to that control. With three
    // controls, one step back from position 0 gives (-1 % 3 + 3) % 3 = 2; the added n is needed
    // because the remainder of a negative number is negative in C++.
    for (std::ptrdiff_t step = 1; step <= n; ++step) {
        std::ptrdiff_t i;
        if (start < 0)
            i = backwards ? n - step : step - 1;
        else
            i = ((start + (backwards ? -step : step)) % n + n) % n;
        if (order[std::size_t(i)]->canFocus())
            return order[std::size_t(i)];
    }
    return nullptr;
}

// Name and index must both match, as controls may share a name and differ by index. Without a
// match the result is null.
Control *ControlContainer::control(const QString &name, int index) const
{
    for (Control *c : m_controls)
        if (c->index() == index && c->name().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

int ControlContainer::addFocusListener(std::function<void()> listener)
{
    m_focusListeners.emplace_back(++m_lastFocusListener, std::move(listener));
    return m_lastFocusListener;
}

void ControlContainer::removeFocusListener(int id)
{
    std::erase_if(m_focusListeners, [id](const auto &entry) { return entry.first == id; });
}

void ControlContainer::controlCannotFocus(Control *control)
{
    // A control that is hidden or disabled while it has the focus hands it on.
    if (control != m_active)
        return;
    // The control can no longer keep the focus, so its onValidate is not asked and its onLostFocus
    // does not run. With no other control able to take over, the focus becomes empty.
    Control *next = nextInTabOrder(control);
    m_active = next;
    for (const auto &listener : std::vector(m_focusListeners))
        listener.second();
    if (next && next->onGotFocus)
        next->onGotFocus();
}

// --- Label ---

Label::Label(ControlContainer *owner, QString name, QString caption, int index)
    : Control(owner, std::move(name), index), m_caption(std::move(caption))
{
}

void Label::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    changed();
}

void Label::setAlignment(Align alignment)
{
    m_alignment = alignment;
    changed();
}

// --- TextBox ---

TextBox::TextBox(ControlContainer *owner, QString name, QString text, int index)
    : Control(owner, std::move(name), index), m_text(std::move(text))
{
}

void TextBox::setText(const QString &text)
{
    // Also ends the recursion when an onChange handler sets the text it has just been told of.
    if (text == m_text)
        return;
    m_text = text;
    // The old selection may lie outside the new text, so the caret goes back to the start.
    m_selStart = 0;
    m_selLength = 0;
    changed();
    if (onChange)
        onChange();
}

void TextBox::setSelStart(int start)
{
    m_selStart = std::clamp(start, 0, int(m_text.size()));
    // Moving the start drops the selection, so a caller sets the start before the length.
    m_selLength = 0;
    changed();
}

void TextBox::setSelLength(int length)
{
    // Limited to what lies right of the start: with a text of 5 characters and start 3, a length
    // of 10 becomes 2.
    m_selLength = std::clamp(length, 0, int(m_text.size()) - m_selStart);
    changed();
}

void TextBox::setSelection(int start, int length)
{
    // The start is clamped first, as the limit of the length depends on it. Listeners are told
    // once for both.
    m_selStart = std::clamp(start, 0, int(m_text.size()));
    m_selLength = std::clamp(length, 0, int(m_text.size()) - m_selStart);
    changed();
}

// Takes over a text together with its caret. Unlike setText it notifies when just the caret moved,
// and unlike typeText it does not look at locked or enabled; onChange still runs for a changed
// text alone.
void TextBox::edit(const QString &text, int caret)
{
    const bool differs = text != m_text;
    m_text = text;
    m_selStart = std::clamp(caret, 0, int(m_text.size()));
    m_selLength = 0;
    changed();
    if (differs && onChange)
        onChange();
}

// Puts the typed text in place of the selection, or at the caret when nothing is selected. With
// "abcd", start 1 and length 2, typing "X" gives "aXd" with the caret at 2.
void TextBox::typeText(const QString &typed)
{
    if (m_locked || !enabled())
        return;
    const int caret = m_selStart + int(typed.size());
    const QString text = m_text.left(m_selStart) + typed + m_text.mid(m_selStart + m_selLength);
    // Typing over a selection with the same characters moves the caret and drops the selection,
    // but it is no change of the text and onChange stays silent.
    if (text == m_text) {
        m_selStart = caret;
        m_selLength = 0;
        changed();
        return;
    }
    m_text = text;
    m_selStart = caret;
    m_selLength = 0;
    changed();
    if (onChange)
        onChange();
}

void TextBox::typeBackspace()
{
    if (m_locked || !enabled())
        return;
    // Without a selection the character before the caret is selected and then replaced by nothing:
    // "abc" with the caret at 2 becomes "ac" with the caret at 1. At the start of the text there
    // is nothing to remove.
    if (m_selLength == 0) {
        if (m_selStart == 0)
            return;
        m_selStart -= 1;
        m_selLength = 1;
    }
    typeText(QString());
}

void TextBox::setLocked(bool locked)
{
    m_locked = locked;
    changed();
}

void TextBox::setAlignment(Align alignment)
{
    m_alignment = alignment;
    changed();
}

void TextBox::setMultiLine(bool multiLine)
{
    m_multiLine = multiLine;
    changed();
}

// --- CommandButton ---

CommandButton::CommandButton(ControlContainer *owner, QString name, QString caption, int index)
    : Control(owner, std::move(name), index), m_caption(std::move(caption))
{
}

void CommandButton::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    changed();
}

void CommandButton::setPictureName(const QString &picture)
{
    m_picture = picture;
    changed();
}

// Runs the action without touching the focus. True means that the button could be clicked, even if
// no handler is set.
bool CommandButton::click()
{
    if (!visible() || !enabled())
        return false;
    if (onClick)
        onClick();
    return true;
}

bool CommandButton::press()
{
    if (!visible() || !enabled())
        return false;
    // The focus moves before the action, so the control being left can refuse and stop the press.
    // A button that cannot take the focus skips this step and is clicked directly.
    if (canFocus() && !SetFocus())
        return false;
    // click() tests visibility and enabling again, which matters because the focus callbacks may
    // have changed them.
    return click();
}

// --- OptionButton ---

OptionButton::OptionButton(ControlContainer *owner, QString name, QString caption, int index)
    : Control(owner, std::move(name), index), m_caption(std::move(caption))
{
}

void OptionButton::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    changed();
}

void OptionButton::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    // Turning a button on turns off the others in its group; turning one off leaves the group
    // without a choice if it was the one chosen.
    if (value) {
        for (OptionButton *other : group) {
            if (other != this && other->m_value) {
                // Written directly and not through setValue, which would notify in the same way
                // but is meant for the button being set; the others run no onClick.
                other->m_value = false;
                other->changed();
            }
        }
    }
    changed();
    // Runs when code turns the button on as well as when it is pressed.
    if (value && onClick)
        onClick();
}

bool OptionButton::press()
{
    if (!visible() || !enabled())
        return false;
    if (canFocus() && !SetFocus())
        return false;
    // Pressing the chosen button runs onClick again. setValue would return early here, as the
    // value does not change.
    if (m_value) {
        if (onClick)
            onClick();
    } else {
        setValue(true);
    }
    return true;
}

// --- ImageControl ---

ImageControl::ImageControl(ControlContainer *owner, QString name, QString picture, int index)
    : Control(owner, std::move(name), index), m_picture(std::move(picture))
{
}

void ImageControl::setPictureName(const QString &picture)
{
    m_picture = picture;
    changed();
}

bool ImageControl::click()
{
    if (!visible() || !enabled())
        return false;
    if (onClick)
        onClick();
    return true;
}

// --- ShapeControl ---

ShapeControl::ShapeControl(ControlContainer *owner, QString name, int index)
    : Control(owner, std::move(name), index)
{
}

void ShapeControl::setFillColor(std::optional<OleColor> color)
{
    if (color == m_fill)
        return;
    m_fill = color;
    changed();
}

void ShapeControl::setBorderColor(std::optional<OleColor> color)
{
    if (color == m_border)
        return;
    m_border = color;
    changed();
}

// --- StatusBarControl ---

StatusBarControl::StatusBarControl(ControlContainer *owner, QString name, std::vector<int> panelWidths)
    : Control(owner, std::move(name))
{
    for (int width : panelWidths) {
        Panel p;
        p.width = width;
        m_panels.push_back(p);
    }
}

const StatusBarControl::Panel &StatusBarControl::panel(int number) const
{
    // Panels are numbered from 1. In a build without assertions a wrong number still ends in the
    // std::out_of_range of at(), since number 0 turns into a huge unsigned position.
    Q_ASSERT(number >= 1 && number <= int(m_panels.size()));
    return m_panels.at(std::size_t(number - 1));
}

StatusBarControl::Panel &StatusBarControl::at(int number)
{
    Q_ASSERT(number >= 1 && number <= int(m_panels.size()));
    return m_panels.at(std::size_t(number - 1));
}

void StatusBarControl::setPanelText(int number, const QString &text)
{
    at(number).text = text;
    changed();
}

void StatusBarControl::setPanelBevel(int number, Bevel bevel)
{
    at(number).bevel = bevel;
    changed();
}

void StatusBarControl::setPanelWidth(int number, int width)
{
    at(number).width = width;
    changed();
}

// --- FlexGrid ---

FlexGrid::FlexGrid(ControlContainer *owner, QString name, int index)
    : Control(owner, std::move(name), index)
{
}

void FlexGrid::setRows(int rows)
{
    rows = std::max(rows, 0);
    const auto n = std::size_t(rows);
    // Rows are taken from or added at the bottom, so the texts of the remaining rows are kept.
    while (m_cells.size() > n)
        m_cells.pop_back();
    while (m_cells.size() < n) {
        QStringList row;
        // Gives a new row one cell per column; textMatrix and setTextMatrix rely on rows being
        // m_cols long.
        for (int c = 0; c < m_cols; ++c)
            row.append(QString());
        m_cells.push_back(row);
    }
    // Keeps the current and the top row inside the grid; in an empty grid both are 0, although
    // there is no such row.
    const int last = std::max(rows - 1, 0);
    m_row = std::min(m_row, last);
    m_topRow = std::min(m_topRow, last);
    changed();
}

void FlexGrid::setCols(int cols)
{
    cols = std::max(cols, 0);
    m_cols = cols;
    // Columns that remain keep their width, alignment and format, and new ones start with the
    // defaults.
    m_columns.resize(std::size_t(cols));
    // Existing rows are cut or filled up to the new width, so the cells stay in step with
    // m_columns.
    for (QStringList &row : m_cells) {
        while (row.size() > cols)
            row.removeLast();
        while (row.size() < cols)
            row.append(QString());
    }
    m_col = std::min(m_col, std::max(cols - 1, 0));
    changed();
}

const FlexGrid::Column &FlexGrid::column(int col) const
{
    Q_ASSERT(col >= 0 && col < m_cols);
    return m_columns.at(std::size_t(col));
}

FlexGrid::Column &FlexGrid::column(int col)
{
    Q_ASSERT(col >= 0 && col < m_cols);
    return m_columns.at(std::size_t(col));
}

int FlexGrid::colWidth(int col) const
{
    return column(col).width;
}

void FlexGrid::setColWidth(int col, int twips)
{
    column(col).width = twips;
    changed();
}

GridAlign FlexGrid::colAlignment(int col) const
{
    return column(col).alignment;
}

void FlexGrid::setColAlignment(int col, GridAlign alignment)
{
    column(col).alignment = alignment;
    changed();
}

QString FlexGrid::colFormat(int col) const
{
    return column(col).format;
}

void FlexGrid::setColFormat(int col, const QString &format)
{
    column(col).format = format;
    changed();
}

QString FlexGrid::textMatrix(int row, int col) const
{
    Q_ASSERT(row >= 0 && row < rows() && col >= 0 && col < m_cols);
    return m_cells.at(std::size_t(row)).at(col);
}

void FlexGrid::setTextMatrix(int row, int col, const QString &text)
{
    Q_ASSERT(row >= 0 && row < rows() && col >= 0 && col < m_cols);
    m_cells.at(std::size_t(row))[col] = text;
    changed();
}

QStringList FlexGrid::rowTexts(int row) const
{
    Q_ASSERT(row >= 0 && row < rows());
    return m_cells.at(std::size_t(row));
}

void FlexGrid::addItem(const QString &tabbedTexts)
{
    const QStringList parts = tabbedTexts.split(QLatin1Char('\t'));
    QStringList row;
    // Fitted to the number of columns: with three, "a" and "b" leave the third cell empty, and a
    // fourth text would be dropped.
    for (int c = 0; c < m_cols; ++c)
        row.append(c < parts.size() ? parts.at(c) : QString());
    m_cells.push_back(row);
    changed();
}

void FlexGrid::clear()
{
    // Empties the texts but leaves the rows, the columns with their settings and the current cell
    // as they are.
    for (QStringList &row : m_cells)
        for (QString &cell : row)
            cell.clear();
    changed();
}

void FlexGrid::setRow(int row)
{
    // A row outside the grid goes to the nearest valid one, and an empty grid gives 0.
    m_row = std::clamp(row, 0, std::max(rows() - 1, 0));
    changed();
}

void FlexGrid::setCol(int col)
{
    m_col = std::clamp(col, 0, std::max(m_cols - 1, 0));
    changed();
}

void FlexGrid::setTopRow(int row)
{
    m_topRow = std::clamp(row, 0, std::max(rows() - 1, 0));
    changed();
}

void FlexGrid::setColors(const Colors &colors)
{
    m_colors = colors;
    changed();
}

void FlexGrid::dblClick(int row)
{
    if (!visible() || !enabled() || row < 0 || row >= rows())
        return;
    // The row becomes current before the handler runs, so the handler can read which row was
    // meant.
    setRow(row);
    if (onDblClick)
        onDblClick();
}

// --- MenuItem ---

MenuItem::MenuItem(QString name, QString caption, Shortcut shortcut)
    : m_name(std::move(name)), m_caption(std::move(caption)), m_shortcut(shortcut)
{
}

void MenuItem::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    changed();
}

void MenuItem::setChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    changed();
}

void MenuItem::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    changed();
}

void MenuItem::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    changed();
}

void MenuItem::addChild(MenuItem *child)
{
    // The link upwards is what reachable() follows, so an item added without it would ignore the
    // state of its menu.
    child->m_parent = this;
    m_children.push_back(child);
}

// Climbs from the item to the top menu. An item that is visible and enabled itself is still out of
// reach below a hidden or disabled one.
bool MenuItem::reachable() const
{
    for (const MenuItem *item = this; item; item = item->m_parent)
        if (!item->m_visible || !item->m_enabled)
            return false;
    return true;
}

bool MenuItem::click()
{
    // A separator takes no click, whatever its state, and its handler would not run.
    if (isSeparator() || !reachable())
        return false;
    if (onClick)
        onClick();
    return true;
}

} // namespace br
