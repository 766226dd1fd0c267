#include "export/DayEndExports.h"

namespace br {

void ExportDayEndXML(FrmDayEnd &)
{
}

} // namespace br
