#include "ProductEntry.h"

namespace br {

// Placeholders until the routines are built: each does nothing.

void tbProductID_Change()
{
}

void tbProductID_GotFocus()
{
}

void tbProductID_Validate(bool &Cancel)
{
    (void)Cancel;
}

void UpdateProduct()
{
}

} // namespace br
