#pragma once

namespace br {

// Editing single fields of the entry line: the quantity, price, cost-price and
// discount dialogs, and the focus, leave and change handlers of the fields.
void EditQty();
void EditPrice();
void EditCostPrice();
void EditDiscount();
void tbQty_GotFocus();
void tbPrice_GotFocus();
void tbDiscount_GotFocus();
void tbSelBuy_GotFocus();
void tbQty_Validate(bool &Cancel);
void tbPrice_Validate(bool &Cancel);
void tbDiscount_Validate(bool &Cancel);
void tbAmount_Validate(bool &Cancel);
void tbSelBuy_Validate(bool &Cancel);
void tbTotalAmount_Change();

} // namespace br
