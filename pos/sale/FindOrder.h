#pragma once

#include "form/Form.h"

#include <QStringList>
#include <QtGlobal>

namespace br {

// The open-order search window frmFindOrder: the quotes stored in the till
// (Sales.SalesType 3), the highest receipt number first, narrowed by a
// fragment of the customer name; a pick inserts the quote's product lines
// into the sale (routine SaleInsert) and closes the window. It writes nothing
// to the database itself. It lists quotes only while the till takes its
// orders from its own database (setting OrdersFromVisma 0, not SAP Business
// One); otherwise its list stays empty.
class FrmFindOrder : public Form
{
public:
    FrmFindOrder();

    BR_CONTROL(Label, Label1, "Søk etter:");
    BR_CONTROL(TextBox, tbSearchText);
    // Column 0 the receipt number, 1 the customer name.
    BR_CONTROL(FlexGrid, SSDBGrid);
    BR_CONTROL(CommandButton, cmdCancel, "A&vbryt");
    BR_CONTROL(CommandButton, cmdOK, "&OK");

    // Lists every quote.
    void Form_Load() override;
    // The list is read again (a quote saved meanwhile in the main window
    // shows up) and the search box takes the focus, its text selected.
    void Form_Activate() override;
    // Esc closes; Enter searches (not in the list, where it does nothing);
    // Ctrl+Enter picks. The key handler sees every key first.
    void Form_KeyDown(qint16 &KeyCode, qint16 &Shift) override;
    // A character typed in the list goes to the search box (passToSearchBox).
    void Form_KeyPress(qint16 &KeyAscii) override;
    BR_HANDLER(SSDBGrid_DblClick);
    BR_HANDLER(cmdOK_Click);
    BR_HANDLER(cmdCancel_Click);
    // Lists the quotes whose customer name holds the search text (every
    // quote for a blank text). The text is a value of the query, never part
    // of its SQL; * and ? in it stay wild as the engine has them.
    void SearchOrders();

    // The receipt number of the current row; 0 without one.
    qint32 currentBong() const;

protected:
    bool hasKeyRule(int keyCode, int shift) const override;

private:
    void pick();
    void runQuery();
    void focusSearchBox();

    QString m_search; // the search in force, trimmed and in capitals; empty: every quote
    bool m_listJustRead = false;
};

// Alt+H: loads frmFindOrder unless it is loaded and shows it, not modal.
void FindOrderForm();

} // namespace br
