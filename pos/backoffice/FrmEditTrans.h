#pragma once

#include "backoffice/AdministratorWrites.h"
#include "backoffice/EditableTableModel.h"
#include "backoffice/FrameGeometry.h"
#include "form/Form.h"

#include <QDateTime>

#include <memory>

namespace br {

class Database;

// Where the browser's grid and close button stand for a frame: the rules
// that fit them to the window's size. Minimised, nothing changes; wider than
// 500 the grid is the window less 600 wide; higher than 6000 it is the
// window less 2300 high and the button stands 1500 above the window's foot;
// more than 50 from the screen's left edge the button stands at left 500.
// Below those limits a size or place stays as it was; no size goes below 0.
struct EditTransLayout
{
    TwipRect fg;
    TwipRect btClose;
    bool operator==(const EditTransLayout &) const = default;
};
EditTransLayout layOutEditTrans(const FrameGeometry &frame, EditTransLayout now);

// "Transaksjoner": every receipt line of SalesLines in one grid, all its
// columns in the table's order, by ID, over a connection of the window's own
// on the till's database (DatabasePath), closed with the window. A changed
// cell is written to its line at once, each write under the administrator
// right as it stands then (AdministratorWrites). Columns fit their contents
// and cannot be dragged; typed characters look in the current column, from
// the current row down, for a cell that begins with what was typed in the
// last 2 seconds (F2 or a double click edits a cell); the search runs in
// SQL, but the grid holds its rows from the top, so reaching a line far down
// reads the rows before it. Lines the till adds meanwhile show at the next
// opening.
class FrmEditTrans : public Form
{
public:
    FrmEditTrans();
    ~FrmEditTrans() override;

    BR_CONTROL(Label, Label1, "Oppslag i alle transaksjoner");
    BR_CONTROL(DataGrid, fg);
    BR_CONTROL(CommandButton, btClose, "&Lukk");

    // The grid's rows; nullptr until the window is loaded.
    EditableTableModel *Data1() { return m_data.get(); }

    void Form_Load() override;
    void Form_KeyPress(qint16 &KeyAscii) override;
    // The view tells each change of the window's size or place.
    void Form_Resize(const FrameGeometry &frame);
    BR_HANDLER(btClose_Click);

private:
    void typeSearch(QChar c);
    void closeConnection();

    std::unique_ptr<EditableTableModel> m_data;
    std::shared_ptr<Database> m_db;
    AdministratorWrites m_right;
    QString m_typed;
    QDateTime m_lastTyped;
};

// Opens the browser, not modal; while it is open, brings it forward as it is.
void ShowEditTrans();

} // namespace br
