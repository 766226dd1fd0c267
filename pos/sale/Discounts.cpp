#include "Discounts.h"

namespace br {

// Placeholders until the routines are built: each does nothing.

void AskDiscountAmount()
{
}

void AskDiscountPercent()
{
}

void RecalcSale()
{
}

} // namespace br
