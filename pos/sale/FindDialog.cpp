/*
 * Runs a search window over one table on a read-only connection of its own. Form_Load opens the
 * connection, hands it to the list model and lists the table unfiltered; later searches go through
 * runQuery too, which joins the filter with a sort clause read from Options over the program's
 * main connection. Characters typed in the list are moved to the search box, so the operator can
 * go on searching from either place. The connection is given up when the window is unloaded, not
 * when it is hidden.
 */
#include "sale/FindDialog.h"

#include "core/Connections.h"
#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "db/ConnectionHolders.h"
#include "prompt/Hourglass.h"
#include "core/Login.h"
#include "prompt/OperatorPrompt.h"

#include <cmath>

namespace br {

QString containsPattern(const QString &text)
{
    QString escaped;
    for (QChar c : text) {
        // The pattern characters get a backslash so that they are searched for as written: 5%_A
        // becomes *5\%\_A*.
        if (c == u'%' || c == u'_' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return QLatin1Char('*') + escaped + QLatin1Char('*');
}

bool passToSearchBox(const Control &list, TextBox &searchBox, qint16 &KeyAscii)
{
    // The unsigned type matters: a character above 32767 is negative in a qint16 and would
    // otherwise be taken for a control character.
    const char16_t typed = char16_t(KeyAscii);
    // Control characters (Enter, Esc, Backspace) and Space stay with the list.
    if (list.form()->activeControl() != &list || typed <= vbKeySpace || typed == 127)
        return false;
    searchBox.SetFocus();
    searchBox.setText(searchBox.text() + QChar(typed).toUpper());
    // Puts the caret after the text with nothing selected. Getting the focus can select the whole
    // text, and the next key would then replace it.
    searchBox.setSelection(int(searchBox.text().trimmed().size()), 0);
    // A zero drops the key, so the character is not handled a second time.
    KeyAscii = 0;
    return true;
}

FindDialog::FindDialog(QString name, QString caption, QString table, QString sortOption,
                       std::vector<QueryListModel::Column> columns)
    : Form(std::move(name), std::move(caption)), m_sortOption(std::move(sortOption)),
      m_list(std::move(table), std::move(columns))
{
    SSDBGrid.setModel(&m_list);
    tbSearchText.setFontSize(13.5);
    tbSearchText.setTabIndex(0);
    SSDBGrid.setTabIndex(1);
    cmdCancel.setTabIndex(3);
    cmdOK.setTabIndex(4);
    // A code scanned into the search is searched for.
    setCodeField(&tbSearchText);
    connectHandlers();
    addWindowListener([this](WindowChange change) {
        if (change == WindowChange::Unloaded)
            closeConnection();
    });
}

void FindDialog::Form_Load()
{
    auto db = std::make_shared<Database>();
    db->open(DatabasePath(), Database::OpenMode::ReadOnly);
    // File work on the database closes the dialog with its connection.
    setHolderClose(*db->connection(), [this] { unload(); });
    // Set only after open has succeeded: if that throws, the dialog keeps no half-opened database.
    m_db = db;
    m_list.setDatabase(db);
    runQuery({});
    // The form must see keys before its controls do, or Form_KeyDown and Form_KeyPress would miss
    // those typed in the list and the search box.
    setKeyPreview(true);
}

void FindDialog::closeConnection()
{
    // The model lets go of the database before it is closed. A second call finds m_db empty and
    // closes nothing.
    m_list.setDatabase(nullptr);
    if (m_db)
        m_db->Close();
    m_db.reset();
}

void FindDialog::Form_Activate()
{
    focusSearchBox();
}

void FindDialog::focusSearchBox()
{
    moveFocus(&tbSearchText);
    // Called directly so that the old text is selected even when the box had the focus already;
    // the next scan then replaces it.
    if (tbSearchText.hasFocus())
        tbSearchText_GotFocus();
}

void FindDialog::tbSearchText_GotFocus()
{
    tbSearchText.setSelection(0, int(tbSearchText.text().trimmed().size()));
}

// Keys typed in the list are no rule here: they stay with the buttons'
// access letters and the window system until they type a character.
bool FindDialog::hasKeyRule(int keyCode, int shift) const
{
    const bool inList = activeControl() == &SSDBGrid;
    return keyCode == vbKeyEscape || (keyCode == vbKeyReturn && shift == 0 && !inList)
           || (keyCode == vbKeyReturn && shift == vbCtrlMask);
}

void FindDialog::Form_KeyDown(qint16 &KeyCode, qint16 &Shift)
{
    // Handles the key combinations that hasKeyRule reports, so the two must be changed together.
    // Plain Enter in the list does nothing here, while Ctrl+Enter picks from anywhere in the
    // window.
    const int key = KeyCode;
    const bool inList = activeControl() == &SSDBGrid;
    if (key == vbKeyEscape)
        Hide();
    else if (key == vbKeyReturn && Shift == 0 && !inList)
        search();
    else if (key == vbKeyReturn && Shift == vbCtrlMask)
        pick();
}

void FindDialog::Form_KeyPress(qint16 &KeyAscii)
{
    passToSearchBox(SSDBGrid, tbSearchText, KeyAscii);
}

int FindDialog::twipsOfMillimetres(double millimetres)
{
    // An inch is 25.4 mm or 1440 twips: 10 mm gives 566.93, rounded to 567.
    return int(std::lround(millimetres * 1440 / 25.4));
}

void FindDialog::search()
{
    const QString text = tbSearchText.text().trimmed();
    // Shown for a search with text, and for an empty one only where hourglassForAll says so; it
    // goes when this method returns, also after a failed query.
    std::optional<Hourglass> hourglass;
    if (!text.isEmpty() || hourglassForAll())
        hourglass.emplace();
    runQuery(text.isEmpty() ? Filter{} : filterFor(text));
}

void FindDialog::runQuery(const Filter &filter)
{
    // The option's name is put into the SQL text because a column cannot be a parameter, so it
    // must be a column of Options. Without an Options row the sort clause is empty.
    try {
        // The sort clause is read afresh for every search.
        auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT %1 FROM Options").arg(m_sortOption),
                                         std::vector<Value>{}, dbOpenSnapshot);
        const QString clause = rs->Eof() ? QString() : rs->value(0).toText().trimmed();
        m_list.setQuery(filter.where, filter.params, m_list.sortTerms(clause));
    } catch (const DbError &e) {
        // The list keeps what it showed; only a fault in the query text is told.
        if (e.number() == DbErr::QuerySyntax)
            msgBox(QStringLiteral("Feil i spørring. Kan være ulovlige tegn i søkekriteriet."), MsgIcon::Information,
                   gs().AppTitle);
    }
}

void FindDialog::SSDBGrid_DblClick()
{
    pick();
}

void FindDialog::cmdOK_Click()
{
    pick();
}

void FindDialog::cmdCancel_Click()
{
    Hide();
}

std::unique_ptr<Recordset> FindDialog::currentRecord() const
{
    return m_list.record(SSDBGrid.row());
}

qint64 FindDialog::currentRowid() const
{
    return m_list.rowidAt(SSDBGrid.row());
}

void FindDialog::Requery()
{
    m_list.requery();
}

void FindDialog::editCurrentRow(const Routine<void()> &editDialog)
{
    if (SSDBGrid.row() < 0)
        return;
    // Read before requireAdministrator, which may log someone in; afterwards an earlier login
    // could not be told from a new one.
    const bool loggedIn = gs().IsAdministrator;
    if (requireAdministrator()) {
        editDialog();
        // A login made for this edit ends with it.
        if (!loggedIn)
            routines::LogOut();
    }
    // The search box gets the focus back even when the login was refused.
    focusSearchBox();
}

} // namespace br
