#pragma once

#include "form/Form.h"

namespace br {

// "Opprett produkt": a new product with its general price row, both marked
// for the next transfer (Status 1), stored in one transaction. The sales
// price is typed with VAT; the price row holds it net of the tax code's rate
// when the accounting system's prices are net (Options.GrossPrices 0). A
// blank number is refused; a number a product already holds stores nothing;
// any failure of the database rolls the whole product back and is shown. The
// window closes after saving or refusing.
class FrmNewProduct : public Form
{
public:
    FrmNewProduct();

    BR_CONTROL(TextBox, tbID);
    BR_CONTROL(TextBox, tbDescription);
    BR_CONTROL(TextBox, tbBarCode);
    BR_CONTROL(TextBox, tbCostPrice);
    BR_CONTROL(TextBox, tbPrice);
    BR_CONTROL(TextBox, tbTxCd, "3");
    BR_CONTROL(CommandButton, btSave, "&Lagre");
    BR_CONTROL(CommandButton, btClose, "A&vbryt");

    BR_HANDLER(btSave_Click);
    BR_HANDLER(btClose_Click);
};

} // namespace br
