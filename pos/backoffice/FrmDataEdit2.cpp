#include "backoffice/FrmDataEdit2.h"

#include "core/Connections.h"
#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "core/Login.h"
#include "db/ConnectionHolders.h"
#include "db/Database.h"
#include "prompt/Hourglass.h"

namespace br {

namespace {

std::unique_ptr<FrmDataEdit2> &editor()
{
    static std::unique_ptr<FrmDataEdit2> frame;
    return frame;
}

} // namespace

FrmDataEdit2::FrmDataEdit2() : Form(QStringLiteral("frmDataEdit2"), QStringLiteral("Database editor for BrastelPOS"))
{
    setMdiFrame(true);
    // Every change is written as it is made (a cell being edited takes
    // Escape itself and drops the edit), so Escape leaves the editor.
    setEscapeCloses(true);
    for (const DataTableDesign &design : dataTableDesigns()) {
        m_tables.push_back(std::make_unique<FrmDataTable>(design, *this));
        FrmDataTable *table = m_tables.back().get();
        auto item = std::make_unique<MenuItem>(&mnuTables, QStringLiteral("mnuTables_") + table->name(),
                                               table->caption());
        item->setVisible(false);
        item->onClick = [this, table] {
            table->Show();
            childActivated(*table);
        };
        m_tableItems.push_back(std::move(item));
        table->addWindowListener([this](WindowChange change) {
            if (change != WindowChange::Destroyed)
                syncMenu();
        });
    }
    connectHandlers();
    addWindowListener([this](WindowChange change) {
        if (change == WindowChange::Unloaded)
            closeAll();
        // The children go into the frame once it is up, in their order;
        // the last one shown is the active one.
        if (change == WindowChange::Shown && !m_tablesOpened) {
            m_tablesOpened = true;
            for (const auto &table : m_tables)
                table->Show();
            childActivated(*m_tables.back());
        }
    });
}

FrmDataEdit2::~FrmDataEdit2()
{
    closeAll();
    m_tables.clear();
}

void FrmDataEdit2::Form_Load()
{
    auto db = std::make_shared<Database>();
    try {
        db->open(DatabasePath());
        // File work on the database closes the editor with its connection.
        setHolderClose(*db->connection(), [this] { unload(); });
        m_db = db;
    } catch (const DbError &) {
        // Each table window shows that its table could not be opened.
        m_db.reset();
    }
}

FrmDataTable *FrmDataEdit2::table(const QString &name) const
{
    for (const auto &t : m_tables) {
        if (t->name() == name)
            return t.get();
    }
    return nullptr;
}

void FrmDataEdit2::childActivated(FrmDataTable &table)
{
    m_active = &table;
    syncMenu();
}

void FrmDataEdit2::syncMenu()
{
    if (m_active && !m_active->isVisible())
        m_active = nullptr;
    for (std::size_t i = 0; i < m_tables.size(); ++i) {
        m_tableItems[i]->setVisible(m_tables[i]->isVisible());
        m_tableItems[i]->setChecked(m_tables[i].get() == m_active);
    }
}

bool FrmDataEdit2::mayWrite()
{
    if (gs().IsAdministrator)
        return true;
    if (!requireAdministrator())
        return false;
    m_loginGiven = true;
    return true;
}

void FrmDataEdit2::closeAll()
{
    for (const auto &table : m_tables)
        table->unload();
    m_active = nullptr;
    m_tablesOpened = false;
    if (m_db)
        m_db->Close();
    m_db.reset();
    if (m_loginGiven) {
        m_loginGiven = false;
        routines::LogOut();
    }
}

FrmDataEdit2 *dataEditor()
{
    FrmDataEdit2 *frame = editor().get();
    return frame && !frame->isUnloaded() ? frame : nullptr;
}

void ShowDataEditor()
{
    if (FrmDataEdit2 *open = dataEditor()) {
        open->Show();
        return;
    }
    // The seven windows read their tables as they open: on a big register
    // that is a moment, which the pointer shows.
    Hourglass hourglass;
    editor() = std::make_unique<FrmDataEdit2>();
    editor()->Show();
}

} // namespace br
