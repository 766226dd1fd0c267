#pragma once

#include "form/GridModel.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringListModel>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace br {

class EventConnector;
class Form;
class TabStrip;

// A Windows colour value: red in the low byte, then green, then blue.
using OleColor = quint32;
constexpr OleColor rgbColor(int red, int green, int blue)
{
    return OleColor(red & 0xFF) | (OleColor(green & 0xFF) << 8) | (OleColor(blue & 0xFF) << 16);
}
constexpr int redOf(OleColor c) { return int(c & 0xFF); }
constexpr int greenOf(OleColor c) { return int((c >> 8) & 0xFF); }
constexpr int blueOf(OleColor c) { return int((c >> 16) & 0xFF); }

// Positions and sizes in twips (15 to the pixel on a 96-dpi screen).
struct TwipRect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const TwipRect &) const = default;
};

// Shift-state bits of the key handlers.
constexpr int vbShiftMask = 1;
constexpr int vbCtrlMask = 2;
constexpr int vbAltMask = 4;

// Key codes of the key handlers (letters and digits are their upper-case
// character codes).
constexpr int vbKeyBack = 8;
constexpr int vbKeyTab = 9;
constexpr int vbKeyReturn = 13;
constexpr int vbKeyEscape = 27;
constexpr int vbKeySpace = 32;
constexpr int vbKeyF1 = 112; // F2 to F12 follow: 113 ... 123

enum class Align { Left, Right, Center };

// Something a view shows: it learns of every change through a listener and
// redraws that object from the model.
class Observed
{
public:
    Observed() = default;
    virtual ~Observed() = default;
    Observed(const Observed &) = delete;
    Observed &operator=(const Observed &) = delete;

    int addChangeListener(std::function<void()> listener);
    void removeChangeListener(int id);
    // Tells the listeners; the setters call it on every change.
    void changed();

private:
    std::vector<std::pair<int, std::function<void()>>> m_listeners;
    int m_lastId = 0;
};

// One control of a window. Controls of an array share a name and differ by
// index. A control registers itself with its form when it is made.
class Control : public Observed
{
public:
    Control(Form *form, QString name);

    const QString &name() const { return m_name; }
    // -1 for a control that is not part of an array.
    int index() const { return m_index; }
    // "name", or "name_index" for a member of an array: the name of its widget.
    QString objectName() const;
    Form *form() const { return m_form; }

    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // A position the window's own code sets at run time; empty while the
    // control stays where the window's layout puts it.
    const std::optional<TwipRect> &geometry() const { return m_geometry; }
    void setGeometry(const TwipRect &rect);

    // Tab order; -1 for a control that never takes the focus.
    int tabIndex() const { return m_tabIndex; }
    void setTabIndex(int tabIndex);
    // False: the Tab key passes the control by; a click or SetFocus still
    // reaches it.
    bool tabStop() const { return m_tabStop; }
    void setTabStop(bool tabStop);

    // Colours; empty means the platform's own.
    std::optional<OleColor> backColor() const { return m_backColor; }
    void setBackColor(std::optional<OleColor> color);
    std::optional<OleColor> foreColor() const { return m_foreColor; }
    void setForeColor(std::optional<OleColor> color);

    const QString &fontName() const { return m_fontName; }
    void setFontName(const QString &fontName);
    // Points; 0 means the platform's own size.
    double fontSize() const { return m_fontSize; }
    void setFontSize(double points);
    bool fontBold() const { return m_fontBold; }
    void setFontBold(bool bold);

    // The page of a tab control the control lies on (TabStrip::putOnPage);
    // none by default.
    TabStrip *strip() const { return m_strip; }
    int page() const { return m_page; }
    // Whether the operator sees the page the control lies on: its own page
    // is the one shown, and so is the page of every tab control around it.
    bool onShownPage() const;

    // A control takes the focus when it has a tab index and is visible and
    // enabled, and is of a kind that takes it (a label never does: its
    // access letter gives the focus to the control after it in tab order).
    bool canFocus() const;
    virtual bool takesFocus() const { return true; }
    bool hasFocus() const;
    // Moves the focus here as the operator would (the control left may keep
    // it through its leave check). False when the focus did not move.
    bool SetFocus();

    // Called by the form when the focus arrives or leaves.
    std::function<void()> onGotFocus;
    std::function<void()> onLostFocus;
    // The leave check: setting the flag keeps the focus in the control.
    std::function<void(bool &Cancel)> onValidate;

    // Hands each event of the control, by its name ("Click"), to the
    // connector that finds its handler; a type with events of its own adds them.
    virtual void connectEvents(EventConnector &connect);

private:
    template <class T>
    friend class ControlArray;
    friend class TabStrip;

    Form *m_form;
    QString m_name;
    int m_index = -1;
    TabStrip *m_strip = nullptr;
    int m_page = -1;
    bool m_visible = true;
    bool m_enabled = true;
    std::optional<TwipRect> m_geometry;
    int m_tabIndex = -1;
    bool m_tabStop = true;
    std::optional<OleColor> m_backColor;
    std::optional<OleColor> m_foreColor;
    QString m_fontName;
    double m_fontSize = 0;
    bool m_fontBold = false;
};

class Label : public Control
{
public:
    Label(Form *form, QString name, QString caption = QString());

    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption);
    Align alignment() const { return m_alignment; }
    void setAlignment(Align alignment);

    std::function<void()> onClick;
    bool click();

    bool takesFocus() const override { return false; }
    void connectEvents(EventConnector &connect) override;

private:
    QString m_caption;
    Align m_alignment = Align::Left;
};

// The access letter of a caption ("&Passord:" → P), or a null character.
QChar accessLetter(const QString &caption);

// A text field. Writing its text, from code or by typing, runs the change
// handler at once, before the writer goes on; writing the text it already
// holds changes nothing and runs nothing.
class TextBox : public Control
{
public:
    TextBox(Form *form, QString name, QString text = QString());

    const QString &text() const { return m_text; }
    void setText(const QString &text);

    // The selection: start (0-based) and length, kept inside the text.
    int selStart() const { return m_selStart; }
    int selLength() const { return m_selLength; }
    void setSelStart(int start);
    void setSelLength(int length);
    QString selText() const { return m_text.mid(m_selStart, m_selLength); }
    // Both at once (one change for the view).
    void setSelection(int start, int length);
    // An edit the view has already made (pasting, deleting): the new text
    // with the caret at `caret`; runs the change handler when the text changed.
    void edit(const QString &text, int caret);
    // Types a text at the selection as the operator does: replaces the
    // selection and leaves the caret after the typed text.
    void typeText(const QString &typed);
    // Backspace as the operator presses it.
    void typeBackspace();

    bool locked() const { return m_locked; }
    void setLocked(bool locked);
    Align alignment() const { return m_alignment; }
    void setAlignment(Align alignment);
    bool multiLine() const { return m_multiLine; }
    void setMultiLine(bool multiLine);
    // What Enter types in a multi-line field: CR LF when the text holds CR LF
    // line ends (a text read from a file), else LF. Backspace after a CR LF
    // removes both.
    QString lineBreak() const;
    // Typed characters show as this character; none when null.
    QChar passwordChar() const { return m_passwordChar; }
    void setPasswordChar(QChar mask);
    // The most characters the operator can type or paste (0: no limit). A
    // text set from code is kept whole, so a longer stored value shows as it
    // is; typing adds nothing to it, and a paste only what fits.
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int length);
    // A field a scanner types into: the operator's click into it, when it
    // has the keys, offers its text as the keys' coming does (its got-focus
    // handler, else the whole text selected), so the next scan replaces
    // it. A drag still selects what it covers. So does a key of the
    // window's (a menu's shortcut, a rule of its key handler) that leaves
    // the keys in it: the keys come back to it from whatever box the key
    // opened, also one left with Escape.
    bool offersTextOnClick() const { return m_offersTextOnClick; }
    void setOffersTextOnClick(bool offers) { m_offersTextOnClick = offers; }
    // The operator's click in the field without a drag (the view tells it).
    void clicked();
    // Offers the whole text, selected, when the field has the keys and is
    // one a scanner types into.
    void offerText();

    std::function<void()> onChange;

    void connectEvents(EventConnector &connect) override;

private:
    QString m_text;
    int m_selStart = 0;
    int m_selLength = 0;
    bool m_locked = false;
    Align m_alignment = Align::Left;
    bool m_multiLine = false;
    QChar m_passwordChar;
    int m_maxLength = 0;
    bool m_offersTextOnClick = false;
};

// A push button, possibly with a picture (by name; the view finds the image).
class CommandButton : public Control
{
public:
    CommandButton(Form *form, QString name, QString caption = QString());

    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption);
    const QString &pictureName() const { return m_picture; }
    void setPictureName(const QString &picture);

    // Runs the click handler when the button is visible and enabled.
    bool click();
    // The operator's click: the focus moves to the button first, and a leave
    // check that keeps the focus elsewhere stops the click.
    bool press();

    std::function<void()> onClick;

    void connectEvents(EventConnector &connect) override;

private:
    QString m_caption;
    QString m_picture;
};

// One button of a group of option buttons: the buttons of one form that
// share a name (a control array) form a group.
class OptionButton : public Control
{
public:
    OptionButton(Form *form, QString name, QString caption = QString());

    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption);
    bool value() const { return m_value; }
    // Selecting a button clears the others of its group and runs the click
    // handler; clearing one runs nothing.
    void setValue(bool value);
    // The operator's click (visible and enabled buttons only).
    bool press();

    std::function<void()> onClick;

    void connectEvents(EventConnector &connect) override;

private:
    std::vector<OptionButton *> group() const;

    QString m_caption;
    bool m_value = false;
};

// A check box: 0 unchecked, 1 checked, 2 greyed.
class CheckBox : public Control
{
public:
    CheckBox(Form *form, QString name, QString caption = QString());

    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption);
    int value() const { return m_value; }
    // A new value runs the click handler, as it does when the operator clicks.
    void setValue(int value);
    // The operator's click: the focus moves here, then the box toggles.
    bool press();

    std::function<void()> onClick;

    void connectEvents(EventConnector &connect) override;

private:
    QString m_caption;
    int m_value = 0;
};

// What a list box and a drop-down list share: the entries (an item model for
// the view; rows change one by one) and the selected one (-1 for none).
class ListControl : public Control
{
public:
    ListControl(Form *form, QString name);

    void AddItem(const QString &item);
    int ListCount() const { return m_items.rowCount(); }
    QString List(int index) const;
    QStringList items() const { return m_items.stringList(); }
    int ListIndex() const { return m_listIndex; }
    QAbstractItemModel *model() { return &m_items; }

    std::function<void()> onClick;

    void connectEvents(EventConnector &connect) override;

protected:
    QStringListModel m_items;
    int m_listIndex = -1;
};

// A list of texts with one selected entry.
class ListBox : public ListControl
{
public:
    ListBox(Form *form, QString name);

    void RemoveItem(int index);
    void Clear();
    // Selecting an entry runs the click handler.
    void setListIndex(int index);

    // 0: one entry is selected (ListIndex); 2: any set of entries, chosen
    // with click, shift-click and control-click (extended selection).
    int MultiSelect() const { return m_multiSelect; }
    void setMultiSelect(int mode);
    // Whether an entry is among the selected ones (extended selection).
    bool Selected(int index) const;
    void setSelected(int index, bool selected);

    std::function<void()> onDblClick;
    // The operator's double click on an entry.
    void dblClick(int index);

    void connectEvents(EventConnector &connect) override;

private:
    int m_multiSelect = 0;
    std::vector<bool> m_selected;
};

// A drop-down list with a text part.
class ComboBox : public ListControl
{
public:
    ComboBox(Form *form, QString name);

    void Clear();
    // Selecting an entry sets the text to it and runs the click handler.
    void setListIndex(int index);
    const QString &text() const { return m_text; }
    // A typed text: selects the entry it equals, or none; runs the change handler.
    void setText(const QString &text);

    std::function<void()> onChange;

    void connectEvents(EventConnector &connect) override;

private:
    QString m_text;
};

// A picture that can be clicked (the keypad's keys).
class ImageControl : public Control
{
public:
    ImageControl(Form *form, QString name, QString picture = QString());

    const QString &pictureName() const { return m_picture; }
    void setPictureName(const QString &picture);
    // Runs the click handler when the picture is visible and enabled.
    bool click();

    std::function<void()> onClick;

    void connectEvents(EventConnector &connect) override;

private:
    QString m_picture;
};

// A rectangle behind a group of fields.
class ShapeControl : public Control
{
public:
    ShapeControl(Form *form, QString name);

    std::optional<OleColor> fillColor() const { return m_fill; }
    void setFillColor(std::optional<OleColor> color);
    std::optional<OleColor> borderColor() const { return m_border; }
    void setBorderColor(std::optional<OleColor> color);

private:
    std::optional<OleColor> m_fill;
    std::optional<OleColor> m_border;
};

enum class Bevel { None, Inset, Raised };

// A status bar of panels, numbered from 1 as the system numbers them.
class StatusBarControl : public Control
{
public:
    struct Panel
    {
        QString text;
        int width = 0; // twips
        Bevel bevel = Bevel::Inset;
    };

    StatusBarControl(Form *form, QString name, std::vector<int> panelWidths = {});

    int panelCount() const { return int(m_panels.size()); }
    // Out-of-range panel numbers are a programming error (asserted).
    const Panel &panel(int number) const;
    void setPanelText(int number, const QString &text);
    void setPanelBevel(int number, Bevel bevel);
    void setPanelWidth(int number, int width);

private:
    Panel &at(int number);
    std::vector<Panel> m_panels;
};

// The flexible grid: rows of text cells, no fixed rows or columns. Its
// cells are an item model (model()) whose signals name the rows and cells
// that change; the rest (widths, colours, the current cell) is told through
// the control's change listeners.
class FlexGrid : public Control
{
public:
    FlexGrid(Form *form, QString name);

    int rows() const { return m_cells.rowCount(); }
    // Fewer rows drops the last ones; more adds empty ones.
    void setRows(int rows);
    int cols() const { return m_cells.columnCount(); }
    // Changing the number of columns keeps the texts of the columns that stay.
    void setCols(int cols);

    // Per column; a column out of range is a programming error (asserted).
    int colWidth(int col) const;
    void setColWidth(int col, int twips);
    GridAlign colAlignment(int col) const { return m_cells.colAlignment(col); }
    void setColAlignment(int col, GridAlign alignment);
    QString colFormat(int col) const;
    void setColFormat(int col, const QString &format);
    // The caption over a column, the model's header data; a grid whose
    // columns have no caption shows no header line.
    QString colCaption(int col) const { return m_cells.caption(col); }
    void setColCaption(int col, const QString &caption);
    bool hasColCaptions() const { return m_cells.hasCaptions(); }

    QString textMatrix(int row, int col) const { return m_cells.text(row, col); }
    void setTextMatrix(int row, int col, const QString &text) { m_cells.setText(row, col, text); }
    // The texts of one row.
    QStringList rowTexts(int row) const { return m_cells.rowTexts(row); }

    // Appends a row; its texts are split at tab characters, one per column.
    void addItem(const QString &tabbedTexts);
    // Empties every cell; the rows stay.
    void clear() { m_cells.clearTexts(); }

    // The current cell.
    int row() const { return m_row; }
    void setRow(int row);
    int col() const { return m_col; }
    void setCol(int col);

    // What the code last asked of the grid's scrolling: a row made the first
    // in view (setTopRow), or a row brought wholly into the part of the grid
    // the operator sees, with the least scrolling, and kept there as the
    // grid's window changes size (showRow). The view scrolls once per
    // request; between requests the operator's scrolling stands.
    struct ScrollRequest
    {
        enum class Kind { None, TopRow, ShowRow };
        Kind kind = Kind::None;
        int row = 0;
        quint64 serial = 0; // a new request, a new serial
    };
    const ScrollRequest &scrollRequest() const { return m_scroll; }
    int topRow() const { return m_scroll.kind == ScrollRequest::Kind::TopRow ? m_scroll.row : 0; }
    void setTopRow(int row);
    void showRow(int row);

    // The colours of the parts of the grid; empty means the platform's own.
    // The plain back and fore colours are the control's own.
    struct Colors
    {
        std::optional<OleColor> backColorFixed, backColorSel, backColorFrozen, backColorBkg;
        std::optional<OleColor> foreColorFixed, foreColorSel, foreColorFrozen;
    };
    const Colors &colors() const { return m_colors; }
    void setColors(const Colors &colors);

    QAbstractItemModel *model() { return &m_cells; }

    std::function<void()> onDblClick;
    // The operator's double click on a row.
    void dblClick(int row);

    void connectEvents(EventConnector &connect) override;

private:
    struct Column
    {
        int width = -1; // -1: the grid's default
        QString format;
    };
    Column &column(int col);
    const Column &column(int col) const;
    void clampPosition();
    void requestScroll(ScrollRequest::Kind kind, int row);

    GridModel m_cells;
    std::vector<Column> m_columns{2};
    int m_row = 0;
    int m_col = 0;
    ScrollRequest m_scroll;
    Colors m_colors;
};

// A grid over rows that an item model made elsewhere holds (a query's rows,
// read as the view scrolls to them): read-only unless allowUpdate, a whole row is current,
// column captions come from the model's header, and a selector column stands
// at the left. The grid does not own the model.
class DataGrid : public Control
{
public:
    DataGrid(Form *form, QString name);
    ~DataGrid() override;

    QAbstractItemModel *model() const { return m_model; }
    void setModel(QAbstractItemModel *model);
    // The rows the model holds now.
    int rows() const;

    // The current row, -1 while the model holds none. A reset of the model
    // (a new query) makes its first row current.
    int row() const { return m_row; }
    void setRow(int row);

    // Per column, in twips; -1 for the grid's default. A width below one
    // pixel hides the column.
    int colWidth(int col) const;
    void setColWidth(int col, int twips);
    // Lines of text in the column headers.
    int headLines() const { return m_headLines; }
    void setHeadLines(int lines);

    std::function<void()> onDblClick;
    // The operator's double click on a row.
    void dblClick(int row);

    // An updatable grid lets the operator edit the cells its model marks
    // editable (a double click, F2 or typing starts the edit); a grid is
    // read-only unless set.
    bool allowUpdate() const { return m_allowUpdate; }
    void setAllowUpdate(bool allow);
    // The Delete key on an updatable grid: the model removes the current
    // row. False when it did not.
    bool deleteCurrentRow();

    // --- A grid of cells (the database editor's); all off by default ---
    // With cell selection a cell, not a whole row, is current, and the
    // operator selects a block of cells; col() is the current cell's column.
    bool cellSelection() const { return m_cellSelection; }
    void setCellSelection(bool cells);
    int col() const { return m_col; }
    void setCol(int col);
    // Both at once; code that moves the current cell drops the selected
    // block, the operator's move (the view) keeps the one it made.
    void setCurrentCell(int row, int col, bool keepSelection = false);
    // The selected block, corners inclusive; the current cell when nothing
    // more is selected, empty (top -1) while no cell is current. The view
    // tells the operator's block here; setting it draws nothing.
    struct CellRange
    {
        int top = -1, left = -1, bottom = -1, right = -1;
        bool isEmpty() const { return top < 0 || left < 0 || bottom < top || right < left; }
        bool operator==(const CellRange &) const = default;
    };
    CellRange selection() const;
    void setSelection(const CellRange &range);
    // Every second row in this colour; empty: the platform's own.
    std::optional<OleColor> alternateRowColor() const { return m_alternateRowColor; }
    void setAlternateRowColor(std::optional<OleColor> color);
    // The operator may drag the column widths.
    bool allowUserResizing() const { return m_allowUserResizing; }
    void setAllowUserResizing(bool allow);
    // Columns take the width of what the first screenful shows.
    bool fitColumnsToContents() const { return m_fitColumns; }
    void setFitColumnsToContents(bool fit);
    // Editing starts only with a double click or Enter; other typed
    // characters go to the key-press handler (a type-ahead search, say).
    bool editOnEnter() const { return m_editOnEnter; }
    void setEditOnEnter(bool onEnter);
    // Asks the view to open the editor of the current cell; the view opens
    // it when editRequests() grows.
    void startEdit();
    int editRequests() const { return m_editRequests; }

    // The keys of the focused grid: KeyDown sees each key with its shift
    // state before the grid does (setting KeyCode to 0 takes it); KeyPress
    // a typed character (Form::typeKey).
    std::function<void(qint16 &KeyCode, qint16 &Shift)> onKeyDown;
    std::function<void(qint16 &KeyAscii)> onKeyPress;
    // A character typed while the grid has the focus.
    void keyPress(int ascii);

    void connectEvents(EventConnector &connect) override;

private:
    void followModel();

    bool m_cellSelection = false;
    int m_col = 0;
    CellRange m_selection;
    std::optional<OleColor> m_alternateRowColor;
    bool m_allowUserResizing = true;
    bool m_fitColumns = false;
    bool m_editOnEnter = false;
    int m_editRequests = 0;
    bool m_allowUpdate = false;
    QAbstractItemModel *m_model = nullptr;
    std::unique_ptr<QObject> m_watcher; // holds the connections to the model
    std::map<int, int> m_widths;
    int m_row = -1;
    int m_headLines = 1;
};

// A date field with a calendar that drops down: the day it shows. A new
// day, the operator's or the code's, runs the change handler at once.
class DatePicker : public Control
{
public:
    DatePicker(Form *form, QString name);

    const QDate &value() const { return m_value; }
    void setValue(const QDate &day);

    std::function<void()> onChange;

    void connectEvents(EventConnector &connect) override;

private:
    QDate m_value;
};

// A month calendar that selects a range of days. A click selects the day
// clicked; a click with Shift held extends the selection from the day of the
// last plain click (the anchor), at most MaxSelCount days long.
class MonthView : public Control
{
public:
    MonthView(Form *form, QString name);

    // The current day: the day last clicked or set.
    const QDate &value() const { return m_value; }
    void setValue(const QDate &day);

    const QDate &selStart() const { return m_selStart; }
    const QDate &selEnd() const { return m_selEnd; }
    // The window's own code sets the range as it stands: the earlier day
    // first whatever the order given, and not cut to MaxSelCount.
    void setSelection(const QDate &first, const QDate &last);

    // The longest selection a click may make, in days (at least 1).
    int maxSelCount() const { return m_maxSelCount; }
    void setMaxSelCount(int days);

    // The operator's click on a day; runs the date-click handler with the day.
    void clickDate(const QDate &day, bool extend = false);
    std::function<void(const QDate &DateClicked)> onDateClick;

    void connectEvents(EventConnector &connect) override;

private:
    QDate m_value;
    QDate m_selStart;
    QDate m_selEnd;
    int m_maxSelCount = 7;
};

// A progress bar that the window's own code moves.
class ProgressBarControl : public Control
{
public:
    ProgressBarControl(Form *form, QString name);

    int min() const { return m_min; }
    int max() const { return m_max; }
    int value() const { return m_value; }
    void setRange(int min, int max);
    // Kept within the range.
    void setValue(int value);

private:
    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
};

// A tab control: pages with captions (access letters marked with "&"), one
// shown at a time. The window puts its controls on the pages. The operator
// never has the keys in a control he cannot see: Tab passes the controls of
// the pages not shown, the focus given to one brings its page forward, and
// a page the operator brings forward takes the focus to its first control
// in tab order.
class TabStrip : public Control
{
public:
    TabStrip(Form *form, QString name, QStringList captions = {});

    int Tabs() const { return int(m_captions.size()); }
    QString TabCaption(int page) const { return m_captions.value(page); }
    void setTabCaption(int page, const QString &caption);

    // The page shown, from 0.
    int Tab() const { return m_tab; }
    // Brings a page forward as the operator does (a click on its tab, its
    // access letter, Ctrl+Tab): the focus moves to the first control of the
    // new page, then the click handler runs with the page shown before. When
    // a control of the page left will not let the focus go (its leave
    // check), its page stays forward.
    void setTab(int page);
    // The next page (or the previous one), round.
    void nextTab(bool backwards = false);
    // A page's access letter: as setTab, and also when the page is shown
    // already or lies on a page of another tab control that is not (that
    // page comes forward too): the keys go to the page's first control.
    void pressTab(int page);

    // Puts controls on a page; a control lies on one page at most.
    void putOnPage(int page, std::initializer_list<Control *> controls);
    // Puts the window's controls from `first` to `last`, in the order the
    // window declares them, on a page.
    void putOnPage(int page, const Control &first, const Control &last);
    // Whether the control lies on one of this strip's pages, or on a tab
    // control that does.
    bool holds(const Control &control) const;

    std::function<void(int PreviousTab)> onClick;

    void connectEvents(EventConnector &connect) override;

private:
    friend class Control;
    friend class Form;
    // Brings the page forward and the pages around the strip with it,
    // without moving the focus.
    void showPage(int page);
    // Shows the page and takes the keys to its first control; a control of
    // the page left that will not let the focus go keeps every page as it was.
    void bringForward(int page);

    QStringList m_captions;
    int m_tab = 0;
};

// A key with its shift state, as menu shortcuts and the key handler see it.
struct Shortcut
{
    int keyCode = 0; // 0: none
    int shift = 0;
    bool isNone() const { return keyCode == 0; }
    bool operator==(const Shortcut &) const = default;
};

// Function key n (1 to 12) and a key with Ctrl, for writing shortcuts.
constexpr int keyF(int n)
{
    return vbKeyF1 + n - 1;
}
constexpr Shortcut ctrl(int keyCode)
{
    return Shortcut{keyCode, vbCtrlMask};
}

// One item of a menu bar: a top-level menu (made with its form), a submenu
// or an item (made with its parent menu), or a separator. Items take their
// place in the order they are made.
class MenuItem : public Observed
{
public:
    MenuItem(Form *form, QString name, QString caption, Shortcut shortcut = {});
    MenuItem(MenuItem *parent, QString name, QString caption, Shortcut shortcut = {});

    const QString &name() const { return m_name; }
    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // A caption of "-" makes a separator, as the system writes them.
    bool isSeparator() const { return m_caption == QLatin1String("-"); }
    const Shortcut &shortcut() const { return m_shortcut; }

    bool checked() const { return m_checked; }
    void setChecked(bool checked);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool visible() const { return m_visible; }
    void setVisible(bool visible);

    MenuItem *parent() const { return m_parent; }
    const std::vector<MenuItem *> &children() const { return m_children; }
    // Visible and enabled, and so is every menu above it.
    bool reachable() const;

    // Runs the click handler when the item is reachable and not a separator.
    bool click();
    std::function<void()> onClick;

    void connectEvents(EventConnector &connect);

private:
    QString m_name;
    QString m_caption;
    Shortcut m_shortcut;
    bool m_checked = false;
    bool m_enabled = true;
    bool m_visible = true;
    MenuItem *m_parent = nullptr;
    std::vector<MenuItem *> m_children;
};

// Gives a control added to an array the handlers of its window, when the
// window has connected them already.
void connectAddedControl(Control &control);

// The controls of an array by index; indexes need not be contiguous.
template <class T>
class ControlArray
{
public:
    ControlArray(Form *form, QString name) : m_form(form), m_name(std::move(name)) {}

    T &operator[](int index) { return *m_items.at(index); }
    const T &operator[](int index) const { return *m_items.at(index); }
    bool contains(int index) const { return m_items.count(index) != 0; }
    std::vector<int> indexes() const
    {
        std::vector<int> out;
        for (const auto &entry : m_items)
            out.push_back(entry.first);
        return out;
    }
    // Makes the control of an index: add(0, "&NOK").
    template <class... Args>
    T &add(int index, Args &&...args)
    {
        auto item = std::make_unique<T>(m_form, m_name, std::forward<Args>(args)...);
        item->m_index = index;
        T &ref = *item;
        m_items[index] = std::move(item);
        connectAddedControl(ref);
        return ref;
    }

private:
    Form *m_form;
    QString m_name;
    std::map<int, std::unique_ptr<T>> m_items;
};

} // namespace br
