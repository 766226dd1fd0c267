#include "sap/DayEndSap.h"

namespace br {

void DayEndSAP(const QString &)
{
}

} // namespace br
