#pragma once

#include "dayend/DayEndRun.h"

namespace br {

// The till's day-end sections, each bound to the function that does it.
DayEndSections defaultDayEndSections();

} // namespace br
