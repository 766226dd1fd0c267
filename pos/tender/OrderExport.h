#pragma once

#include <QtGlobal>

namespace br {

// Appends the closed sale Bong to the accounting system's order file
// (gs().EDIFileName) as one order: its head and its product and return
// lines. Only completed sales, credit sales and loans that no day-end has
// settled are written; for any other sale nothing happens and the result is
// false. The file gets its header line when it is new; otherwise the new
// order follows the orders it holds. The new file replaces the old only when
// it is fully written: on any failure the old file stays whole, the operator
// is told, and the result is false.
//
// Failures: a file that the till may not read or write (another program
// holds it) gives "Kan ikke skrive til EDI-filen. Noter Bongnummeret og
// behold en kopi av salget." after five seconds; any other failure is shown
// with its error number and ends the program.
bool WriteEDIOrder(qint32 Bong);

} // namespace br
