#pragma once

#include "form/Form.h"

#include "base/Value.h"

namespace br {

// "Endre produkt": changes the product current in the product search
// dialog's list. The list and its connection only read, so the window reads
// the row afresh from the list and writes that row back (its rowid, its
// number unchanged) through the till's connection, marking it changed
// (Status 2); then the list is read again. Other rows of the same number
// are left alone; a row gone since it was read is said and nothing is
// written. Only the description, bar code, tax code, factor and default
// quantity are written: the number and the prices are shown only. A product
// created or changed here and not yet transferred (Status other than 0 or
// Null) is refused when the window opens.
class FrmEditProduct : public Form
{
public:
    FrmEditProduct();

    BR_CONTROL(TextBox, tbID);
    BR_CONTROL(TextBox, tbDescription);
    BR_CONTROL(TextBox, tbBarCode);
    BR_CONTROL(TextBox, tbTxCd);
    BR_CONTROL(TextBox, tbFactor);
    BR_CONTROL(TextBox, tbDefaultQty);
    BR_CONTROL(TextBox, tbCostPrice);
    BR_CONTROL(TextBox, tbPrice);
    BR_CONTROL(CommandButton, btSave, "&Lagre");
    BR_CONTROL(CommandButton, btClose, "A&vbryt");

    void Form_Load() override;
    void Form_Activate() override;
    // A write the database refuses is shown and the window stays open.
    BR_HANDLER(btSave_Click);
    BR_HANDLER(btClose_Click);

private:
    bool m_found = false;
    qint64 m_rowid = 0;
    Value m_id;
    Value m_status;
};

} // namespace br
