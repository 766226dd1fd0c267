#include "LineEditing.h"

namespace br {

// Placeholders until the routines are built: each does nothing.

void EditQty()
{
}

void EditPrice()
{
}

void EditCostPrice()
{
}

void EditDiscount()
{
}

void tbQty_GotFocus()
{
}

void tbPrice_GotFocus()
{
}

void tbDiscount_GotFocus()
{
}

void tbSelBuy_GotFocus()
{
}

void tbQty_Validate(bool &Cancel)
{
    (void)Cancel;
}

void tbPrice_Validate(bool &Cancel)
{
    (void)Cancel;
}

void tbDiscount_Validate(bool &Cancel)
{
    (void)Cancel;
}

void tbAmount_Validate(bool &Cancel)
{
    (void)Cancel;
}

void tbSelBuy_Validate(bool &Cancel)
{
    (void)Cancel;
}

void tbTotalAmount_Change()
{
}

} // namespace br
