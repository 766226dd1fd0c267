#include "export/DayEndExports.h"

namespace br {

// Placeholders until the exports are built: each does nothing.

void ExportDayEndXML(FrmDayEnd &)
{
}

void GlobalDayEnd(FrmDayEnd &)
{
}

} // namespace br
