#include "SaleLine.h"

namespace br {

// Placeholders until the routines are built: each does nothing.

void AddSalesLine(int AddLineType)
{
    (void)AddLineType;
}

} // namespace br
