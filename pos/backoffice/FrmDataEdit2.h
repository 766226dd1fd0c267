#pragma once

#include "backoffice/FrmDataTable.h"
#include "form/Form.h"

#include <memory>
#include <vector>

namespace br {

class Database;

// "Database editor for BrastelPOS": a frame whose children are the seven
// table windows, opened in order on loading (customers, products, bar
// codes, salespeople, tax codes, price matrix, sales); the sales window,
// shown last, is the active one. "&Tabeller" lists the open windows, the
// active one checked, and activates the one chosen. Closing a table window
// closes only it; closing the frame closes them all, then the editor's own
// connection on the till's database (file work on the database closes the
// frame with it).
//
// The editor outlives the login that opened it, so every write asks for the
// administrator right when it happens (mayWrite); a login given there ends
// when the frame closes.
class FrmDataEdit2 : public Form
{
public:
    FrmDataEdit2();
    ~FrmDataEdit2() override;

    BR_MENU(mnuTables, this, "&Tabeller");

    void Form_Load() override;

    // The editor's connection; nullptr while closed.
    const std::shared_ptr<Database> &database() const { return m_db; }
    // The table windows, open or closed, in opening order.
    const std::vector<std::unique_ptr<FrmDataTable>> &tables() const { return m_tables; }
    FrmDataTable *table(const QString &name) const;
    FrmDataTable *activeTable() const { return m_active; }

    // The gate of every write: true with the administrator logged in, else
    // after a successful administrator login.
    bool mayWrite();
    // A table window tells that it became the active one.
    void childActivated(FrmDataTable &table);

private:
    void syncMenu();
    void closeAll();

    std::vector<std::unique_ptr<FrmDataTable>> m_tables;
    std::vector<std::unique_ptr<MenuItem>> m_tableItems;
    FrmDataTable *m_active = nullptr;
    std::shared_ptr<Database> m_db;
    bool m_loginGiven = false;
    bool m_tablesOpened = false;
};

// Opens the database editor, not modally; when it is open already, brings
// it forward and changes nothing else.
void ShowDataEditor();
// The open editor, or nullptr.
FrmDataEdit2 *dataEditor();

} // namespace br
