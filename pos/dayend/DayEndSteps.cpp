#include "DayEndSteps.h"

namespace br {

// The sections that are not built yet stay empty: the run passes them over,
// so such a run writes no file and no voucher.
DayEndSections defaultDayEndSections()
{
    DayEndSections s;
    return s;
}

} // namespace br
