#pragma once

#include "form/Form.h"

#include "base/Value.h"

namespace br {

// "Endre kunde": changes the customer current in the customer search
// dialog's list, read afresh from the list and written back (that row, by
// its rowid and unchanged number; other rows of the number are left alone)
// through the till's connection, marked changed (Status 2); then the list is
// read again. A row gone since it was read is said and nothing is written. The number is shown only. A customer created here and not yet
// transferred (Status 1) is refused when the window opens; one changed here
// (Status 2) may be changed again.
class FrmEditCustomer : public Form
{
public:
    FrmEditCustomer();

    BR_CONTROL(TextBox, tbID);
    BR_CONTROL(TextBox, tbName);
    BR_CONTROL(TextBox, tbAddress1);
    BR_CONTROL(TextBox, tbAddress2);
    BR_CONTROL(TextBox, tbPostalCode);
    BR_CONTROL(TextBox, tbPostalAddress);
    BR_CONTROL(TextBox, tbPhone);
    BR_CONTROL(TextBox, tbFax);
    BR_CONTROL(TextBox, tbBSNo);
    BR_CONTROL(TextBox, tbEmail);
    BR_CONTROL(TextBox, tbCrSusp);
    BR_CONTROL(CommandButton, btSave, "&Lagre");
    BR_CONTROL(CommandButton, btClose, "A&vbryt");

    void Form_Load() override;
    void Form_Activate() override;
    // A write the database refuses is shown and the window stays open.
    BR_HANDLER(btSave_Click);
    BR_HANDLER(btClose_Click);

private:
    // The text boxes written as text, with their columns.
    std::vector<std::pair<QString, TextBox *>> textFields();

    bool m_found = false;
    qint64 m_rowid = 0;
    Value m_id;
    Value m_status;
};

} // namespace br
