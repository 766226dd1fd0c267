#pragma once

#include "backoffice/EditableTableModel.h"
#include "form/Form.h"

#include <memory>

namespace br {

class Database;

// "Avgiftskoder": the till's tax codes in a grid that edits them in place,
// adds and deletes rows, over a connection of the window's own on the
// till's database (closed when the window is unloaded). With Visma Business
// as the accounting system (neither SAP nor GLOBAL) "&Importer fra Visma"
// replaces the table with the accounting system's codes:
// - after Yes to the question, and only while no sale is open;
// - the query runs as it stands over Options.ConnectStringOLEDB; a
//   connection or query that fails is told and the table keeps its codes;
//   an empty result is told and closes the window, the table untouched;
// - the old codes are deleted and the new ones added through the shared
//   rsTax cursor in one transaction of the till's connection, so a crash
//   leaves the old codes or the new ones; a failing deletion or commit is
//   rolled back and told. While the rows are added a missing column (3265)
//   is passed over and the work goes on past any other failure: a field
//   that failed is left out of its row, a row that failed is not stored.
//   Those failures are shown after the commit, so no transaction waits for
//   the operator;
// - the window closes when the codes are in.
class FrmEditTax : public Form
{
public:
    FrmEditTax();
    ~FrmEditTax() override;

    BR_CONTROL(Label, Label1, "Avgiftskoder");
    BR_CONTROL(DataGrid, fg);
    BR_CONTROL(CommandButton, btImport, "&Importer fra Visma");
    BR_CONTROL(CommandButton, btClose, "&Lukk");

    EditableTableModel &Data() { return m_data; }

    void Form_Load() override;
    BR_HANDLER(btImport_Click);
    BR_HANDLER(btClose_Click);

private:
    void closeConnection();

    EditableTableModel m_data;
    std::shared_ptr<Database> m_db;
};

} // namespace br
