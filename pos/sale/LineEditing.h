#pragma once

namespace br {

// Editing single fields of the entry line: the quantity, price, cost-price and
// discount dialogs, and the focus, leave and change handlers of the fields.

// Each dialog (FrmEditValue) proposes the field's text ("0" when empty) and
// writes the answer in "###0.00" (point or comma as decimal separator, text
// that is no number as 0), the quantity as quantityText (to the gram:
// 0,235); a blank answer or Avbryt puts the field's text
// back. The field's edit flag is set either way, so a product looked up
// afterwards keeps the value; the focus goes to the product number. A field
// that the rights string locks cannot be set through its dialog either: then
// nothing happens. The cost price is not under the rights.
void EditQty();
void EditPrice();
void EditCostPrice();
void EditDiscount();

// Select the field's text, as far as it runs without its trailing blanks.
void tbQty_GotFocus();
void tbPrice_GotFocus();
void tbDiscount_GotFocus();
void tbSelBuy_GotFocus();

// Leave checks. Blank becomes "0"; a text that is no number is reported,
// becomes "0" and keeps the focus. Quantity and price then recompute the
// amount and show the field, the price in "###0.00", the quantity as
// quantityText; the discount does so (two decimals) only for a
// number, and refuses one above 100 (the field shows 0,00, selected, and
// keeps the focus). The amount is only checked, never reformatted.
void tbQty_Validate(bool &Cancel);
void tbPrice_Validate(bool &Cancel);
void tbDiscount_Validate(bool &Cancel);
void tbAmount_Validate(bool &Cancel);
// Looks the typed operator number up (blank or text: 0); never keeps the focus.
void tbSelBuy_Validate(bool &Cancel);
// "Tilbake" over a total of 0 or less, "Å betale" over one above 0.
void tbTotalAmount_Change();

} // namespace br
