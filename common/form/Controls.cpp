/*
 * Holds the state of a form's controls and menu items apart from whatever displays them. A setter
 * stores its value and calls changed(), which tells the registered listeners; setters that stand
 * for an event then run a callback such as onClick or onChange, last, so that the handler finds
 * the new state in place. Operator actions such as press() and dblClick() go through the same
 * setters after checking that the control is visible and enabled. Focus is asked of the form, and
 * tab strips link controls to pages, which decides what counts as shown. connectEvents() hands
 * callbacks and their event names to a connector, base class first.
 */
#include "form/Controls.h"

#include "form/Form.h"

#include <QtGlobal>

#include <algorithm>

namespace br {

int Observed::addChangeListener(std::function<void()> listener)
{
    // Ids count up and are not used again after a removal, so an old id cannot remove a later
    // listener.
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
    for (const auto &entry : listeners) {
        // Looked up again before each call, so a listener removed by an earlier one in the same
        // round is not called. One added during the round is first told at the next change.
        const bool still = std::any_of(m_listeners.begin(), m_listeners.end(),
                                       [&](const auto &e) { return e.first == entry.first; });
        if (still)
            entry.second();
    }
}

// --- Control ---

Control::Control(Form *form, QString name) : m_form(form), m_name(std::move(name))
{
    if (m_form)
        m_form->addControl(this);
}

QString Control::objectName() const
{
    // An index of 0 or more marks one of several controls sharing a name: name "opt" with index 2
    // gives "opt_2". A negative index gives the bare name.
    return m_index >= 0 ? QStringLiteral("%1_%2").arg(m_name).arg(m_index) : m_name;
}

void Control::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    changed();
    // Told last, when m_visible is already false and canFocus() therefore answers false for this
    // control.
    if (!visible && m_form)
        m_form->controlCannotFocus(this);
}

void Control::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    changed();
    if (!enabled && m_form)
        m_form->controlCannotFocus(this);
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

void Control::setTabStop(bool tabStop)
{
    if (tabStop == m_tabStop)
        return;
    m_tabStop = tabStop;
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

void Control::setFontBold(bool bold)
{
    m_fontBold = bold;
    changed();
}

bool Control::canFocus() const
{
    // A negative tab index keeps a control out of the focus altogether. takesFocus() is the part
    // that depends on the type of control.
    return m_tabIndex >= 0 && m_visible && m_enabled && takesFocus();
}

QChar accessLetter(const QString &caption)
{
    // The loop stops one short of the end, so a lone "&" at the end marks nothing. In "A&&B&C" the
    // pair is passed as one and the answer is C. A caption without a mark gives a null QChar.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) != QLatin1Char('&'))
            return caption.at(i + 1);
        ++i; // "&&" is an ampersand
    }
    return QChar();
}

bool Control::onShownPage() const
{
    // Walks outwards through nested strips: each strip must have forward the page that holds the
    // control or the strip inside it. A control on no strip is on a shown page by definition.
    for (const Control *c = this; c->m_strip; c = c->m_strip)
        if (c->m_strip->Tab() != c->m_page)
            return false;
    return true;
}

bool Control::hasFocus() const
{
    return m_form && m_form->activeControl() == this;
}

bool Control::SetFocus()
{
    // False means the control did not get the focus, also when it has no form. Callers such as
    // press() stop on it.
    return m_form && m_form->moveFocus(this);
}

void Control::connectEvents(EventConnector &connect)
{
    connect(onGotFocus, "GotFocus");
    connect(onLostFocus, "LostFocus");
    connect(onValidate, "Validate");
}

// --- Label ---

Label::Label(Form *form, QString name, QString caption)
    : Control(form, std::move(name)), m_caption(std::move(caption))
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

bool Label::click()
{
    if (!visible() || !enabled())
        return false;
    if (onClick)
        onClick();
    // True tells that the click was taken, even when no handler is set.
    return true;
}

void Label::connectEvents(EventConnector &connect)
{
    Control::connectEvents(connect);
    connect(onClick, "Click");
}

// --- TextBox ---

TextBox::TextBox(Form *form, QString name, QString text)
    : Control(form, std::move(name)), m_text(std::move(text))
{
}

void TextBox::setText(const QString &text)
{
    // An equal text leaves the selection alone and runs no onChange, so a handler that sets the
    // same text again does not loop.
    if (text == m_text)
        return;
    m_text = text;
    // The old selection may lie beyond the end of the new text, so the caret goes back to the
    // start. m_maxLength is not applied to text set here.
    m_selStart = 0;
    m_selLength = 0;
    changed();
    if (onChange)
        onChange();
}

void TextBox::setSelStart(int start)
{
    m_selStart = std::clamp(start, 0, int(m_text.size()));
    m_selLength = 0;
    changed();
}

void TextBox::setSelLength(int length)
{
    // The length is cut to what follows m_selStart: with 10 characters and the start at 7, a
    // length of 5 becomes 3. Set the start first, since setSelStart() drops the length.
    m_selLength = std::clamp(length, 0, int(m_text.size()) - m_selStart);
    changed();
}

void TextBox::setSelection(int start, int length)
{
    m_selStart = std::clamp(start, 0, int(m_text.size()));
    m_selLength = std::clamp(length, 0, int(m_text.size()) - m_selStart);
    changed();
}

void TextBox::offerText()
{
    // Selects the whole text only while the box has the focus, so that typing replaces it.
    if (m_offersTextOnClick && form() && form()->activeControl() == this)
        setSelection(0, int(m_text.size()));
}

void TextBox::clicked()
{
    if (!m_offersTextOnClick || !form() || form()->activeControl() != this)
        return;
    // With a handler set, a click in the focused box runs onGotFocus again and leaves the
    // selecting to it. Without one, the whole text is selected here.
    if (onGotFocus)
        onGotFocus();
    else
        setSelection(0, int(m_text.size()));
}

void TextBox::edit(const QString &edited, int caret)
{
    // Takes the whole text as it stands after an edit made elsewhere, with the caret's place, and
    // holds it to the limit. Unlike typeText() it does not look at m_locked or enabled().
    QString text = edited;
    // A text already over the limit may still be edited as long as it does not grow, so the
    // operator can shorten it step by step.
    if (m_maxLength > 0 && text.size() > m_maxLength && text.size() > m_text.size()) {
        // What the edit put in is what lies between the parts it kept at
        // either end; only as much of it goes in as the limit leaves room for.
        qsizetype head = 0;
        while (head < m_text.size() && head < text.size() && m_text.at(head) == text.at(head))
            ++head;
        qsizetype tail = 0;
        // The tail stops where the head ended, in both texts, so no character is counted twice
        // when the inserted text repeats its neighbours.
        while (tail < m_text.size() - head && tail < text.size() - head
               && m_text.at(m_text.size() - 1 - tail) == text.at(text.size() - 1 - tail))
            ++tail;
        const qsizetype kept = head + tail;
        // With a limit of 5, "abcd" edited to "abXYcd" has head 2 and tail 2, so kept is 4 and
        // room is 1: the text becomes "abXcd" with the caret at 3.
        const qsizetype room = std::max<qsizetype>(0, m_maxLength - kept);
        const QString inserted = text.mid(head, text.size() - kept).left(room);
        text = text.left(head) + inserted + text.right(tail);
        caret = int(head + inserted.size());
    }
    // Compared after the cut, so an insertion the limit refuses entirely runs no onChange.
    // changed() runs all the same, letting a listener that shows the refused text put the old one
    // back.
    const bool differs = text != m_text;
    m_text = text;
    m_selStart = std::clamp(caret, 0, int(m_text.size()));
    m_selLength = 0;
    changed();
    if (differs && onChange)
        onChange();
}

void TextBox::typeText(const QString &typedText)
{
    // Replaces the selection with the typed text, or inserts at the caret when nothing is
    // selected.
    if (m_locked || !enabled())
        return;
    QString typed = typedText;
    if (m_maxLength > 0) {
        // The selected characters are about to go, so they count as room: a limit of 5 with 4
        // characters, 2 of them selected, leaves room for 3.
        const qsizetype room = std::max<qsizetype>(0, m_maxLength - (m_text.size() - m_selLength));
        typed.truncate(room);
    }
    const int caret = m_selStart + int(typed.size());
    const QString text = m_text.left(m_selStart) + typed + m_text.mid(m_selStart + m_selLength);
    // Typing over a selection with the same characters changes no text, but the caret still moves
    // and the selection ends.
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
    // Without a selection, the character before the caret is selected first, and typeText() with
    // nothing then removes it. An existing selection is removed as it is.
    if (m_selLength == 0) {
        if (m_selStart == 0)
            return;
        // A CR LF line end goes as one.
        const int width = m_selStart >= 2 && QStringView(m_text).mid(m_selStart - 2, 2) == u"\r\n" ? 2 : 1;
        m_selStart -= width;
        m_selLength = width;
    }
    typeText(QString());
}

void TextBox::setMaxLength(int length)
{
    // 0 means no limit, and negative lengths become 0. Text already longer than the new limit is
    // not cut.
    m_maxLength = std::max(0, length);
    changed();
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

QString TextBox::lineBreak() const
{
    // One CR LF anywhere makes CR LF the answer for the whole text; a text without line ends gives
    // a plain LF.
    return m_text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

void TextBox::setMultiLine(bool multiLine)
{
    m_multiLine = multiLine;
    changed();
}

void TextBox::setPasswordChar(QChar mask)
{
    m_passwordChar = mask;
    changed();
}

void TextBox::connectEvents(EventConnector &connect)
{
    Control::connectEvents(connect);
    connect(onChange, "Change");
}

// --- CommandButton ---

CommandButton::CommandButton(Form *form, QString name, QString caption)
    : Control(form, std::move(name)), m_caption(std::move(caption))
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
    // The focus moves before the click, and a refused move stops the click. A button that cannot
    // take the focus is clicked without moving it. click() then checks visibility and enabling
    // again, in case the move changed them.
    if (canFocus() && !SetFocus())
        return false;
    return click();
}

void CommandButton::connectEvents(EventConnector &connect)
{
    Control::connectEvents(connect);
    connect(onClick, "Click");
}

// --- OptionButton ---

OptionButton::OptionButton(Form *form, QString name, QString caption)
    : Control(form, std::move(name)), m_caption(std::move(caption))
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
    // Turning one option on turns the others of its group off. They are cleared directly, not
    // through setValue(), and only the option turned on runs onClick; turning one off from code
    // runs none.
    if (value) {
        for (OptionButton *other : group()) {
            if (other != this && other->m_value) {
                other->m_value = false;
                other->changed();
            }
        }
    }
    changed();
    if (value && onClick)
        onClick();
}

std::vector<OptionButton *> OptionButton::group() const
{
    std::vector<OptionButton *> out;
    if (!form())
        return out;
    // A group is the options on the form with the same name, this one included. Without a form the
    // group is empty, so setValue() clears no others.
    for (Control *c : form()->controls())
        if (auto *option = dynamic_cast<OptionButton *>(c); option && option->name() == name())
            out.push_back(option);
    return out;
}

bool OptionButton::press()
{
    if (!visible() || !enabled())
        return false;
    if (canFocus() && !SetFocus())
        return false;
    // setValue() does nothing for an option that is already on, so a press on it runs onClick
    // here.
    if (m_value) {
        if (onClick)
            onClick();
    } else {
        setValue(true);
    }
    return true;
}

void OptionButton::connectEvents(EventConnector &connect)
{
    Control::connectEvents(connect);
    connect(onClick, "Click");
}

// --- CheckBox ---

CheckBox::CheckBox(Form *form, QString name, QString caption) : Control(form, std::move(name)), m_caption(std::move(caption))
{
}

void CheckBox::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    changed();
}

void CheckBox::setValue(int value)
{
    if (value == m_value)
        return;
    m_value = value;
    changed();
    // Runs for a value set from code as well as for a press.
    if (onClick)
        onClick();
}

bool CheckBox::press()
{
    if (!visible() || !enabled())
        return false;
    if (canFocus() && !SetFocus())
        return false;
    // Any value other than 1 is pressed to 1, so 0 and 2 both become 1. setValue() runs onClick.
    setValue(m_value == 1 ? 0 : 1);
    return true;
}

void CheckBox::connectEvents(EventConnector &connect)
{
    Control::connectEvents(connect);
    connect(onClick, "Click");
}

// --- ListControl, ListBox ---

ListControl::ListControl(Form *form, QString name) : Control(form, std::move(name))
{
}

void ListControl::AddItem(const QString &item)
{
    const int at = m_items.rowCount();
    // An inserted row reaches the model's views as a single new row, where setting the whole list
    // again would reset them.
    m_items.insertRows(at, 1);
    m_items.setData(m_items.index(at), item);
}

QString ListControl::List(int index) const
{
    // An index out of range gives an empty text, which ComboBox::setListIndex(-1) relies on to
    // empty its text.
    return index >= 0 && index < m_items.rowCount() ? m_items.index(index).data().toString() : QString();
}

void ListControl::connectEvents(EventConnector &connect)
{
    Control::connectEvents(connect);
    connect(onClick, "Click");
}

ListBox::ListBox(Form *form, QString name) : ListControl(form, std::move(name))
{
}

void ListBox::RemoveItem(int index)
{
    if (index < 0 || index >= m_items.rowCount())
        return;
    m_items.removeRows(index, 1);
    // m_selected grows only when setSelected() needs it, so it may be shorter than the list.
    // Erasing the entry keeps the marks of later rows on their own items.
    if (index < int(m_selected.size()))
        m_selected.erase(m_selected.begin() + index);
    if (m_listIndex >= m_items.rowCount()) {
        // When the last remaining row is removed this gives -1, no current row. onClick is not
        // run.
        m_listIndex = m_items.rowCount() - 1;
        changed();
    }
}

void ListBox::Clear()
{
    m_items.setStringList({});
    m_selected.clear();
    // The item model tells its own views about the emptied list; listeners are told here only when
    // the current row changes.
    if (m_listIndex != -1) {
        m_listIndex = -1;
        changed();
    }
}

void ListBox::setListIndex(int index)
{
    // -1 is accepted and means no current row. Choosing the current row again does not run
    // onClick.
    if (index < -1 || index >= m_items.rowCount() || index == m_listIndex)
        return;
    m_listIndex = index;
    changed();
    if (onClick)
        onClick();
}

void ListBox::setMultiSelect(int mode)
{
    m_multiSelect = mode;
    changed();
}

bool ListBox::Selected(int index) const
{
    // Rows beyond the end of m_selected count as not selected.
    return index >= 0 && index < int(m_selected.size()) && m_selected[std::size_t(index)];
}

void ListBox::setSelected(int index, bool selected)
{
    if (index < 0 || index >= m_items.rowCount() || Selected(index) == selected)
        return;
    // Grown to the full row count at the first mark that needs it, with the new entries
    // unselected.
    if (index >= int(m_selected.size()))
        m_selected.resize(std::size_t(m_items.rowCount()), false);
    m_selected[std::size_t(index)] = selected;
    changed();
}

void ListBox::dblClick(int index)
{
    if (!visible() || !enabled() || index < 0 || index >= m_items.rowCount())
        return;
    // Makes the row current first, so onDblClick finds it there. If the row was not current
    // already, onClick runs before onDblClick.
    setListIndex(index);
    if (onDblClick)
        onDblClick();
}

void ListBox::connectEvents(EventConnector &connect)
{
    ListControl::connectEvents(connect);
    connect(onDblClick, "DblClick");
}

// --- ComboBox ---

ComboBox::ComboBox(Form *form, QString name) : ListControl(form, std::move(name))
{
}

void ComboBox::Clear()
{
    m_items.setStringList({});
    m_listIndex = -1;
    changed();
}

void ComboBox::setListIndex(int index)
{
    if (index < -1 || index >= m_items.rowCount() || index == m_listIndex)
        return;
    m_listIndex = index;
    // The text follows the chosen row without running onChange; choosing a row is told by onClick
    // alone.
    m_text = List(index);
    changed();
    if (onClick)
        onClick();
}

void ComboBox::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The first item with exactly this text becomes current, or -1 when there is none. Only
    // onChange runs, not onClick.
    m_listIndex = int(m_items.stringList().indexOf(text));
    changed();
    if (onChange)
        onChange();
}

void ComboBox::connectEvents(EventConnector &connect)
{
    ListControl::connectEvents(connect);
    connect(onChange, "Change");
}

// --- ImageControl ---

ImageControl::ImageControl(Form *form, QString name, QString picture)
    : Control(form, std::move(name)), m_picture(std::move(picture))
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

void ImageControl::connectEvents(EventConnector &connect)
{
    Control::connectEvents(connect);
    connect(onClick, "Click");
}

// --- ShapeControl ---

ShapeControl::ShapeControl(Form *form, QString name)
    : Control(form, std::move(name))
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

StatusBarControl::StatusBarControl(Form *form, QString name, std::vector<int> panelWidths)
    : Control(form, std::move(name))
{
    for (int width : panelWidths) {
        Panel p;
        p.width = width;
        m_panels.push_back(p);
    }
}

const StatusBarControl::Panel &StatusBarControl::panel(int number) const
{
    Q_ASSERT(number >= 1 && number <= int(m_panels.size()));
    // Panels are numbered from 1, so panel 1 is entry 0.
    return m_panels.at(std::size_t(number - 1));
}

StatusBarControl::Panel &StatusBarControl::at(int number)
{
    Q_ASSERT(number >= 1 && number <= int(m_panels.size()));
    return m_panels.at(std::size_t(number - 1));
}

void StatusBarControl::setPanelText(int number, const QString &text)
{
    if (at(number).text == text)
        return;
    at(number).text = text;
    changed();
}

void StatusBarControl::setPanelBevel(int number, Bevel bevel)
{
    if (at(number).bevel == bevel)
        return;
    at(number).bevel = bevel;
    changed();
}

void StatusBarControl::setPanelWidth(int number, int width)
{
    if (at(number).width == width)
        return;
    at(number).width = width;
    changed();
}

// --- FlexGrid ---

FlexGrid::FlexGrid(Form *form, QString name) : Control(form, std::move(name))
{
}

void FlexGrid::clampPosition()
{
    // Call this after the row or column count has changed. The inner max keeps the upper bound at
    // 0 for an empty grid, since std::clamp needs a lower bound no higher than the upper. The
    // scroll row is corrected without a new serial, so this makes no new scroll request.
    m_row = std::clamp(m_row, 0, std::max(rows() - 1, 0));
    m_scroll.row = std::clamp(m_scroll.row, 0, std::max(rows() - 1, 0));
    m_col = std::clamp(m_col, 0, std::max(cols() - 1, 0));
}

void FlexGrid::setRows(int rows)
{
    m_cells.setRowCount(rows);
    clampPosition();
    changed();
}

void FlexGrid::setCols(int cols)
{
    m_cells.setColumnCount(cols);
    // The parameter hides the method of the same name, hence this->. The settings per column must
    // match the column count, as column() indexes them directly.
    m_columns.resize(std::size_t(this->cols()));
    clampPosition();
    changed();
}

const FlexGrid::Column &FlexGrid::column(int col) const
{
    Q_ASSERT(col >= 0 && col < cols());
    return m_columns.at(std::size_t(col));
}

FlexGrid::Column &FlexGrid::column(int col)
{
    Q_ASSERT(col >= 0 && col < cols());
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

void FlexGrid::setColAlignment(int col, GridAlign alignment)
{
    m_cells.setColAlignment(col, alignment);
}

QString FlexGrid::colFormat(int col) const
{
    return column(col).format;
}

void FlexGrid::setColFormat(int col, const QString &format)
{
    column(col).format = format;
}

void FlexGrid::setColCaption(int col, const QString &caption)
{
    m_cells.setCaption(col, caption);
    changed();
}

void FlexGrid::addItem(const QString &tabbedTexts)
{
    // One text per column, split at the tabs: "a\t\tc" gives three texts with an empty one in the
    // middle.
    m_cells.appendRow(tabbedTexts.split(QLatin1Char('\t')));
}

void FlexGrid::setRow(int row)
{
    m_row = std::clamp(row, 0, std::max(rows() - 1, 0));
    changed();
}

void FlexGrid::setCol(int col)
{
    m_col = std::clamp(col, 0, std::max(cols() - 1, 0));
    changed();
}

void FlexGrid::requestScroll(ScrollRequest::Kind kind, int row)
{
    // The serial goes up on each request, so asking for the same row twice still gives two
    // distinguishable requests, for example after the operator has scrolled away in between.
    m_scroll = ScrollRequest{kind, std::clamp(row, 0, std::max(rows() - 1, 0)), m_scroll.serial + 1};
    changed();
}

void FlexGrid::setTopRow(int row)
{
    requestScroll(ScrollRequest::Kind::TopRow, row);
}

void FlexGrid::showRow(int row)
{
    requestScroll(ScrollRequest::Kind::ShowRow, row);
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
    // The row becomes current before the handler runs, so the handler can read it from the grid.
    setRow(row);
    if (onDblClick)
        onDblClick();
}

void FlexGrid::connectEvents(EventConnector &connect)
{
    Control::connectEvents(connect);
    connect(onDblClick, "DblClick");
}

// --- DataGrid ---

DataGrid::DataGrid(Form *form, QString name) : Control(form, std::move(name))
{
}

DataGrid::~DataGrid() = default;

void DataGrid::setModel(QAbstractItemModel *model)
{
    // The connections below have the watcher as their context object. Replacing it disconnects the
    // former model, and since the grid owns it, no lambda with this captured outlives the grid.
    m_watcher = std::make_unique<QObject>();
    m_model = model;
    if (model) {
        QObject *w = m_watcher.get();
        QObject::connect(model, &QAbstractItemModel::modelReset, w, [this] {
            m_row = rows() > 0 ? 0 : -1;
            // After a reset the old cells may no longer exist, so the selection goes and the
            // current row starts over at the first, or at -1 in an empty model.
            m_selection = CellRange();
            changed();
        });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, w, [this] { followModel(); });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, w, [this] { followModel(); });
        QObject::connect(model, &QObject::destroyed, w, [this] {
            // destroyed is sent from the base destructor, when the model's own part is already
            // gone. The pointer is cleared before the listeners are told, so rows() answers 0
            // instead of calling into it.
            m_model = nullptr;
            m_row = -1;
            changed();
        });
    }
    m_row = rows() > 0 ? 0 : -1;
    changed();
}

int DataGrid::rows() const
{
    return m_model ? m_model->rowCount() : 0;
}

void DataGrid::followModel()
{
    // Keeps the row number within the model: with row 4 current and 3 rows left it becomes 2. An
    // empty model gives -1, and rows arriving after that make row 0 current.
    const int row = std::min(std::max(m_row, 0), rows() - 1);
    if (row != m_row) {
        m_row = row;
        changed();
    }
}

void DataGrid::setRow(int row)
{
    setCurrentCell(row, m_col);
}

int DataGrid::colWidth(int col) const
{
    const auto it = m_widths.find(col);
    // -1 tells that no width was set for the column.
    return it == m_widths.end() ? -1 : it->second;
}

void DataGrid::setColWidth(int col, int twips)
{
    m_widths[col] = twips;
    changed();
}

void DataGrid::setHeadLines(int lines)
{
    m_headLines = std::max(lines, 1);
    changed();
}

void DataGrid::dblClick(int row)
{
    if (!visible() || !enabled() || row < 0 || row >= rows())
        return;
    setRow(row);
    if (onDblClick)
        onDblClick();
}

void DataGrid::setAllowUpdate(bool allow)
{
    m_allowUpdate = allow;
    changed();
}

bool DataGrid::deleteCurrentRow()
{
    if (!m_allowUpdate || !m_model || !visible() || !enabled() || m_row < 0 || m_row >= rows())
        return false;
    // The current row is not moved here; it follows through followModel() when the model reports
    // the rows removed.
    return m_model->removeRows(m_row, 1);
}

void DataGrid::setCellSelection(bool cells)
{
    m_cellSelection = cells;
    changed();
}

void DataGrid::setCol(int col)
{
    setCurrentCell(m_row, col);
}

void DataGrid::setCurrentCell(int row, int col, bool keepSelection)
{
    const int cols = m_model ? m_model->columnCount() : 0;
    // -1 stands for no current row when the model is empty or not set; the column falls back to 0.
    // Other values are brought to the nearest existing cell.
    m_row = rows() > 0 ? std::clamp(row, 0, rows() - 1) : -1;
    m_col = cols > 0 ? std::clamp(col, 0, cols - 1) : 0;
    if (!keepSelection)
        m_selection = CellRange();
    changed();
}

DataGrid::CellRange DataGrid::selection() const
{
    // Without a selected block, the current cell counts as a block of one cell. The result is
    // empty only when there is no current row either.
    if (!m_selection.isEmpty())
        return m_selection;
    if (m_row < 0)
        return CellRange();
    return {m_row, m_col, m_row, m_col};
}

void DataGrid::setSelection(const CellRange &range)
{
    // The view shows the block the operator selected; it tells it here
    // while its current cell may still be moving, so nothing is redrawn.
    m_selection = range;
}

void DataGrid::setAlternateRowColor(std::optional<OleColor> color)
{
    m_alternateRowColor = color;
    changed();
}

void DataGrid::setAllowUserResizing(bool allow)
{
    m_allowUserResizing = allow;
    changed();
}

void DataGrid::setFitColumnsToContents(bool fit)
{
    m_fitColumns = fit;
    changed();
}

void DataGrid::setEditOnEnter(bool onEnter)
{
    m_editOnEnter = onEnter;
    changed();
}

void DataGrid::startEdit()
{
    if (!m_allowUpdate || m_row < 0 || !visible() || !enabled())
        return;
    // A count rather than a flag, so a second request for the same cell can be told from the
    // first.
    ++m_editRequests;
    changed();
}

void DataGrid::keyPress(int ascii)
{
    // Return is used up by starting the edit and does not reach onKeyPress, even when startEdit()
    // refuses.
    if (m_editOnEnter && ascii == vbKeyReturn) {
        startEdit();
        return;
    }
    if (onKeyPress) {
        // A local copy: whatever a handler does to the key is not read back here.
        qint16 key = qint16(ascii);
        onKeyPress(key);
    }
}

void DataGrid::connectEvents(EventConnector &connect)
{
    Control::connectEvents(connect);
    connect(onDblClick, "DblClick");
    connect(onKeyDown, "KeyDown");
    connect(onKeyPress, "KeyPress");
}

// --- MonthView ---

DatePicker::DatePicker(Form *form, QString name) : Control(form, std::move(name))
{
}

void DatePicker::setValue(const QDate &day)
{
    if (day == m_value)
        return;
    m_value = day;
    changed();
    if (onChange)
        onChange();
}

void DatePicker::connectEvents(EventConnector &connect)
{
    Control::connectEvents(connect);
    connect(onChange, "Change");
}

MonthView::MonthView(Form *form, QString name) : Control(form, std::move(name))
{
}

void MonthView::setValue(const QDate &day)
{
    if (day == m_value)
        return;
    m_value = day;
    changed();
}

void MonthView::setSelection(const QDate &first, const QDate &last)
{
    // The two days may come in either order. m_maxSelCount is not applied here, only in
    // clickDate().
    m_selStart = std::min(first, last);
    m_selEnd = std::max(first, last);
    changed();
}

void MonthView::setMaxSelCount(int days)
{
    m_maxSelCount = std::max(1, days);
    changed();
}

void MonthView::clickDate(const QDate &day, bool extend)
{
    if (!day.isValid() || !visible() || !enabled())
        return;
    if (extend && m_value.isValid()) {
        // Both ends count, so the reach is one day less than the limit. With a limit of 7 and
        // m_value on the 10th, a click on the 20th selects the 10th to the 16th.
        const qint64 reach = m_maxSelCount - 1;
        const QDate limited = day < m_value ? std::max(day, m_value.addDays(-reach))
                                            : std::min(day, m_value.addDays(reach));
        m_selStart = std::min(m_value, limited);
        m_selEnd = std::max(m_value, limited);
    } else {
        // A plain click sets the day that later extending clicks measure from; an extending click
        // leaves m_value where it is.
        m_value = day;
        m_selStart = m_selEnd = day;
    }
    changed();
    if (onDateClick)
        onDateClick(day);
}

void MonthView::connectEvents(EventConnector &connect)
{
    Control::connectEvents(connect);
    connect(onDateClick, "DateClick");
}

// --- ProgressBarControl ---

ProgressBarControl::ProgressBarControl(Form *form, QString name) : Control(form, std::move(name))
{
}

void ProgressBarControl::setRange(int min, int max)
{
    m_min = min;
    // A maximum below the minimum is raised to it: a range of 10 to 5 becomes 10 to 10, and the
    // value becomes 10. The clamp below needs the bounds in this order.
    m_max = std::max(min, max);
    m_value = std::clamp(m_value, m_min, m_max);
    changed();
}

void ProgressBarControl::setValue(int value)
{
    // Limited before the comparison, so repeated values past the end cause no further redraw.
    value = std::clamp(value, m_min, m_max);
    if (value == m_value)
        return;
    m_value = value;
    changed();
}

// --- TabStrip ---

TabStrip::TabStrip(Form *form, QString name, QStringList captions)
    : Control(form, std::move(name)), m_captions(std::move(captions))
{
}

void TabStrip::setTabCaption(int page, const QString &caption)
{
    Q_ASSERT(page >= 0);
    // Pages before the named one that have no caption yet get an empty one.
    while (m_captions.size() <= page)
        m_captions.append(QString());
    if (m_captions.at(page) == caption)
        return;
    m_captions[page] = caption;
    changed();
}

void TabStrip::showPage(int page)
{
    // The strips around this one come forward first, also when the page is already the current one
    // here, as it may be hidden by an outer strip. Neither the focus nor onClick is touched.
    if (m_strip)
        m_strip->showPage(m_page);
    if (page == m_tab || page < 0 || page >= Tabs())
        return;
    m_tab = page;
    changed();
}

namespace {

// Whether the control lies on the page, itself or through a tab control on it.
bool liesOnPage(const Control &c, const TabStrip &strip, int page)
{
    // For a control in an inner strip the walk goes on to the inner strip itself, and its page on
    // the outer strip is what gets compared.
    for (const Control *up = &c; up->strip(); up = up->strip())
        if (up->strip() == &strip)
            return up->page() == page;
    return false;
}

} // namespace

void TabStrip::setTab(int page)
{
    // Unlike pressTab(), setting the page already forward does nothing, so the focus stays where
    // it is.
    if (page == m_tab || page < 0 || page >= Tabs())
        return;
    bringForward(page);
}

void TabStrip::pressTab(int page)
{
    if (page < 0 || page >= Tabs())
        return;
    // Pressing the tab already forward still moves the focus into its page; bringForward() runs
    // onClick only when the page changed.
    bringForward(page);
}

void TabStrip::bringForward(int page)
{
    const int previous = m_tab;
    // The pages shown before, of this strip and of every strip around it.
    std::vector<std::pair<TabStrip *, int>> shown;
    // Saved before showPage(), which may change the page of each of these strips, so that a
    // refused focus move can restore them all.
    for (TabStrip *s = this; s; s = s->m_strip)
        shown.emplace_back(s, s->m_tab);
    showPage(page);
    if (Form *f = form()) {
        Control *active = f->activeControl();
        // A page without a control that takes the keys (its only box
        // disabled) sends them on to the next control the operator sees
        // after it, never leaving them in a field of another page.
        Control *first = f->firstInTabOrder(this);
        if (!first) {
            Control *last = nullptr;
            for (Control *c : f->tabOrder())
                if (liesOnPage(*c, *this, page))
                    last = c;
            // With controls on the page but none to take the focus, the search goes on after the
            // last of them in tab order. On a page with no controls the focus moves only if the
            // active control has just been hidden.
            if (last)
                first = f->nextInTabOrder(last);
            else if (active && !active->onShownPage())
                first = f->nextInTabOrder(active);
        }
        // A control of the page left that will not let the focus go keeps
        // its page forward.
        if (first && !f->moveFocus(first) && active && f->activeControl() == active && !active->onShownPage()) {
            for (const auto &[s, tab] : shown) {
                if (s->m_tab != tab) {
                    // Set directly, without moving the focus again. onClick does not run, since
                    // the page has not changed in the end.
                    s->m_tab = tab;
                    s->changed();
                }
            }
            return;
        }
    }
    // The handler gets the number of the page left, not of the one shown. m_tab is read again here
    // because the focus move may have changed it.
    if (onClick && previous != m_tab)
        onClick(previous);
}

void TabStrip::nextTab(bool backwards)
{
    // Wraps at both ends: with 3 pages, going backwards from 0 gives (0 + 2) % 3 = 2. The check
    // also keeps the division from a count of 0.
    if (Tabs() > 1)
        setTab((m_tab + (backwards ? Tabs() - 1 : 1)) % Tabs());
}

void TabStrip::putOnPage(int page, std::initializer_list<Control *> controls)
{
    for (Control *c : controls) {
        // A control lies directly on at most one strip and is placed once; deeper nesting comes
        // from placing a strip on another strip's page.
        Q_ASSERT(c != this && !c->m_strip);
        c->m_strip = this;
        c->m_page = page;
    }
}

void TabStrip::putOnPage(int page, const Control &first, const Control &last)
{
    Form *f = form();
    Q_ASSERT(f);
    bool inside = false;
    // Takes the controls from first to last, both included, in the order of the form's list.
    // Neither this strip nor a control already placed may lie in between, or the assertion in the
    // other putOnPage() stops it.
    for (Control *c : f->controls()) {
        inside = inside || c == &first;
        if (inside)
            putOnPage(page, {c});
        if (c == &last) {
            Q_ASSERT(inside);
            return;
        }
    }
    Q_ASSERT_X(false, "TabStrip::putOnPage", "the last control is not declared after the first");
}

bool TabStrip::holds(const Control &control) const
{
    // Counts controls at any depth, on shown and hidden pages alike, but not the strip itself.
    for (const Control *c = &control; c->strip(); c = c->strip())
        if (c->strip() == this)
            return true;
    return false;
}

void TabStrip::connectEvents(EventConnector &connect)
{
    Control::connectEvents(connect);
    connect(onClick, "Click");
}

// --- MenuItem ---

MenuItem::MenuItem(Form *form, QString name, QString caption, Shortcut shortcut)
    : m_name(std::move(name)), m_caption(std::move(caption)), m_shortcut(shortcut)
{
    // Only top-level items are added to the form; an item with a parent is reached through the
    // parent's m_children.
    if (form)
        form->addMenu(this);
}

MenuItem::MenuItem(MenuItem *parent, QString name, QString caption, Shortcut shortcut)
    : m_name(std::move(name)), m_caption(std::move(caption)), m_shortcut(shortcut), m_parent(parent)
{
    if (parent)
        parent->m_children.push_back(this);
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

bool MenuItem::reachable() const
{
    // A hidden or disabled menu makes everything below it unreachable, whatever the items' own
    // settings.
    for (const MenuItem *item = this; item; item = item->m_parent)
        if (!item->m_visible || !item->m_enabled)
            return false;
    return true;
}

bool MenuItem::click()
{
    // The same check holds for a click made from code, so an item in a disabled menu does not run
    // its handler.
    if (isSeparator() || !reachable())
        return false;
    if (onClick)
        onClick();
    return true;
}

void MenuItem::connectEvents(EventConnector &connect)
{
    connect(onClick, "Click");
}

} // namespace br
