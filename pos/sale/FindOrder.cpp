#include "FindOrder.h"

namespace br {

// Placeholders until the routines are built: each does nothing.

void FindOrderForm()
{
}

} // namespace br
