#pragma once

#include "form/Form.h"
#include "sale/QueryListModel.h"
#include "form/Routine.h"

#include <memory>
#include <optional>

namespace br {

// The search text as a LIKE pattern that finds it anywhere: * and ? stay
// wild, % and _ are plain characters (escaped with \). The search windows
// bind it with ESCAPE '\'.
QString containsPattern(const QString &text);

// A character typed while a search window's list has the keys goes to the
// end of its search box instead, letters as capitals, and the box takes the
// keys; the search runs on Enter. Only a key that types a character without
// Ctrl or Alt, other than Space, is passed on: Alt with a letter stays the
// access letter of its button, and a function key types nothing. Called from
// the window's Form_KeyPress; true (and KeyAscii 0) when it took the character.
bool passToSearchBox(const Control &list, TextBox &searchBox, qint16 &KeyAscii);

// What the product and customer search dialogs share: a search box, a
// read-only list over the dialog's own read-only connection to the till's
// database, searches on Enter, a pick by double click, OK or Ctrl+Enter, keys
// typed in the list passed on to the search box, and an edit button for the
// administrator. A pick, "A&vbryt" and Esc hide the dialog, so the next
// opening shows the same search; unloading it (before maintenance closes the
// database) closes its connection.
class FindDialog : public Form
{
public:
    BR_CONTROL(Label, Label1, "Søk etter:");
    BR_CONTROL(TextBox, tbSearchText);
    BR_CONTROL(DataGrid, SSDBGrid);
    BR_CONTROL(CommandButton, cmdCancel, "A&vbryt");
    BR_CONTROL(CommandButton, cmdOK, "&OK");

    // Opens the connection and lists every row in the configured order.
    void Form_Load() override;
    // The search box takes the focus with its text selected, so that typing
    // replaces the last search.
    void Form_Activate() override;
    // Esc hides the dialog; Enter searches (not in the list, where it does
    // nothing); Ctrl+Enter picks. The key handler sees every key first.
    void Form_KeyDown(qint16 &KeyCode, qint16 &Shift) override;
    // A character typed in the list goes to the search box (passToSearchBox).
    void Form_KeyPress(qint16 &KeyAscii) override;
    BR_HANDLER(tbSearchText_GotFocus);
    BR_HANDLER(SSDBGrid_DblClick);
    BR_HANDLER(cmdOK_Click);
    BR_HANDLER(cmdCancel_Click);

    // The list: its current row is the row a pick takes.
    QueryListModel &list() { return m_list; }
    // The current row of the list, read afresh; nullptr with none.
    std::unique_ptr<Recordset> currentRecord() const;
    // The current row's rowid; 0 with none.
    qint64 currentRowid() const;
    // Runs the list's search again.
    void Requery();

protected:
    struct Filter
    {
        QString where; // empty: every row
        std::vector<Value> params;
    };

    // `sortOption`: the Options column that holds the list's sort clause.
    FindDialog(QString name, QString caption, QString table, QString sortOption,
               std::vector<QueryListModel::Column> columns);

    // The search for the text in the box (every row for a blank one).
    void search();
    // The rows a trimmed, non-empty search text finds.
    virtual Filter filterFor(const QString &text) const = 0;
    // Whether the hourglass shows while a blank search lists every row.
    virtual bool hourglassForAll() const { return true; }
    virtual void pick() = 0;
    // The edit button: on the current row, for the administrator only.
    void editCurrentRow(const Routine<void()> &editDialog);
    void focusSearchBox();
    bool hasKeyRule(int keyCode, int shift) const override;

    static int twipsOfMillimetres(double millimetres);

private:
    void runQuery(const Filter &filter);
    void closeConnection();

    QString m_sortOption;
    QueryListModel m_list;
    std::shared_ptr<Database> m_db;
};

} // namespace br
