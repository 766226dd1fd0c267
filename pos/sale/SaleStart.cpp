#include "SaleStart.h"

namespace br {

// Placeholders until the routines are built: each does nothing.

void SaleReset()
{
}

void LineReset()
{
}

} // namespace br
