#pragma once

#include "form/Form.h"

namespace br {

// "Opprett kunde...": a new customer of the till, marked for the next
// transfer (Status 1). Its number is the till's customer counter
// (Options.NextCustomerNo), shown at loading but taken afresh when it is
// saved: the counter is read, advanced and used inside one write
// transaction, so two tills saving at once never take the same number. The
// operator is told when the number changed since loading. A number that a
// customer already holds (an imported one) stores nothing and leaves the
// counter alone, and so does any failure of the database, which is shown.
class FrmNewCustomer : public Form
{
public:
    FrmNewCustomer();

    BR_CONTROL(TextBox, tbID);
    BR_CONTROL(TextBox, tbName);
    BR_CONTROL(TextBox, tbAddress1);
    BR_CONTROL(TextBox, tbAddress2);
    BR_CONTROL(TextBox, tbPostalCode);
    BR_CONTROL(TextBox, tbPostalAddress);
    BR_CONTROL(TextBox, tbPhone);
    BR_CONTROL(TextBox, tbFax);
    BR_CONTROL(TextBox, tbBSNo);
    BR_CONTROL(TextBox, tbEMail);
    BR_CONTROL(CommandButton, btSave, "&Lagre");
    BR_CONTROL(CommandButton, btClose, "A&vbryt");

    void Form_Load() override;
    // Stores the customer (or refuses) and unloads the window in either case.
    BR_HANDLER(btSave_Click);
    BR_HANDLER(btClose_Click);
};

} // namespace br
