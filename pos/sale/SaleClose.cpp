#include "SaleClose.h"

namespace br {

// Placeholders until the routines are built: each does nothing.

void CloseSale()
{
}

void PrintSubTotal()
{
}

} // namespace br
