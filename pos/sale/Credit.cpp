#include "Credit.h"

namespace br {

// Placeholders until the routines are built: each does nothing.

void CreditGridLine()
{
}

void CreditPreviousSale()
{
}

} // namespace br
