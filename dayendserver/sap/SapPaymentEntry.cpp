#include "sap/SapPaymentEntry.h"

namespace br {

void PostPaymentEntry(int, double, const QString &, int)
{
}

} // namespace br
