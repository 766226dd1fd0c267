#pragma once

#include "sale/FindDialog.h"

namespace br {

// The customer search dialog "Søk etter kundenavn": finds customers by a part
// of their name, address or place, or by their number, and picks one for the
// open sale: number, name and discount go to the main window, a credit block
// is warned of, the memo file and the notification text are shown.
// FindCustomerForm (CustomerEntry.h) shows it.
class FrmFindCustomer : public FindDialog
{
public:
    FrmFindCustomer();

    BR_CONTROL(CommandButton, btEditCustomer, "&Endre kunde");

    // The list's data; its current row is the customer a pick takes.
    QueryListModel &DataFindCustomer() { return list(); }

    void SearchCustomers() { search(); }
    BR_HANDLER(btEditCustomer_Click);

protected:
    Filter filterFor(const QString &text) const override;
    bool hourglassForAll() const override { return false; }
    void pick() override;
};

// The dialog as long as it stays loaded; a fresh one after it was unloaded.
FrmFindCustomer &frmFindCustomer();

} // namespace br
