#pragma once

#include "backoffice/DataEditLayout.h"
#include "backoffice/EditableTableModel.h"
#include "form/Form.h"

#include <memory>
#include <vector>

namespace br {

class FrmDataEdit2;

// What sets one of the database editor's table windows apart from the others.
struct DataTableDesign
{
    struct GridSettings
    {
        bool search = false;           // typing searches the current column
        bool fromCurrentRow = false;   // ... from the current row, else from the first
        int searchDelayMs = 0;         // keys further apart start a new search
        bool alternateRows = false;    // every second row light yellow
        bool userResizing = false;     // the operator may drag column widths
        bool clipboardKeys = false;    // Ctrl+C/X/Insert copy, Ctrl+V and Shift+Insert paste
    };
    enum class Help { Text, Empty, None };

    const char *name;
    const char *caption;
    const char *heading;
    const char *table;
    const char *detailTable; // nullptr: one grid
    Help help;
    bool rowsAddedAndDeleted; // the tax-code window's grid
    GridSettings fg, fg2;
    int clientWidth, clientHeight;
    TwipRect headingPlace, helpPlace, fgPlace, fg2Place;
    GridPlaces (*resize)(const TableWindowSize &, GridPlaces);
};

// The seven table windows, in the order the editor opens them.
const std::vector<DataTableDesign> &dataTableDesigns();

// One table window of the database editor (frmDataCustomers ...
// frmDataSales): a table in an editable grid over the editor's connection,
// all its columns headed by their names, in the table's own order. The
// products and sales windows show the detail rows of their current row
// below (price-matrix rows of the trimmed product number; lines of the
// sale number, 0 for a blank or non-numeric one), whenever the current row
// moves and the table has rows; values are bound, never spliced. Typing in a
// searching grid moves to the first row from the first or the current row
// whose cell of the current column begins with the characters typed within
// the delay (in SQL, in the grid's order). Every write asks the editor
// first (FrmDataEdit2::mayWrite). A table that cannot be opened shows its
// error in the window instead of the grid. SelBuy.Pwd shows masked, is
// never copied or pasted, and a typed password is stored as its hash.
class FrmDataTable : public Form
{
public:
    FrmDataTable(const DataTableDesign &design, FrmDataEdit2 &editor);
    ~FrmDataTable() override;

    BR_CONTROL(Label, Label1);
    BR_CONTROL(TextBox, Text1);
    BR_CONTROL(DataGrid, fg);
    BR_CONTROL(DataGrid, fg2);
    BR_CONTROL(Label, lblError);

    const DataTableDesign &design() const { return m_design; }
    // The grids' models; nullptr before loading or when the table did not open.
    EditableTableModel *Data1() { return m_data.get(); }
    EditableTableModel *Data2() { return m_detail.get(); }

    void Form_Load() override;
    void Form_Activate() override;
    void Form_Resize() override;
    BR_HANDLER(fg_KeyDown, qint16 &KeyCode, qint16 &Shift);
    BR_HANDLER(fg_KeyPress, qint16 &KeyAscii);
    BR_HANDLER(fg2_KeyDown, qint16 &KeyCode, qint16 &Shift);
    BR_HANDLER(fg2_KeyPress, qint16 &KeyAscii);

    // The selected cells as the clipboard takes them: a tab between the
    // cells of a row, a carriage return between rows.
    QString selectedText(const DataGrid &grid) const;

private:
    struct Search
    {
        QString typed;
        QDateTime last;
    };
    std::unique_ptr<EditableTableModel> openModel(const QString &table);
    void showDetail();
    void clipboardKey(DataGrid &grid, int keyCode, int shift);
    void paste(DataGrid &grid);
    void search(DataGrid &grid, Search &state, const DataTableDesign::GridSettings &settings, QChar typed);
    EditableTableModel *modelOf(const DataGrid &grid) const;
    void dropModels();

    const DataTableDesign &m_design;
    FrmDataEdit2 &m_editor;
    std::unique_ptr<EditableTableModel> m_data;
    std::unique_ptr<EditableTableModel> m_detail;
    int m_shownRow = -2;
    Search m_search1, m_search2;
};

} // namespace br
