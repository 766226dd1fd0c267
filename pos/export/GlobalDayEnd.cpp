#include "export/DayEndExports.h"

namespace br {

void GlobalDayEnd(FrmDayEnd &)
{
}

bool ValidGlobalSales()
{
    // The accounting system takes every sale as it stands.
    return true;
}

} // namespace br
