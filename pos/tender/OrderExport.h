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
// with its error number and ends the program. Each message names the cause
// first (a full disk, a file that cannot be written, a failing disk, a folder
// that is not there, or the database's failure to read the sale), says that
// the sale stands closed and that its order is written at the next start,
// and gives the system's or the database's own words last.
//
// The close of a sale on an online till records the export to come
// (RecordPendingOrder, in the close's transaction); the record goes once the
// order file holds the order, or when the sale is not one to export. A
// record left by a crash or a failure is finished at the next start.
bool WriteEDIOrder(qint32 Bong);

// In the caller's transaction: the sale's order is still to be written.
void RecordPendingOrder(qint32 Bong);

// At start: the orders this till (PointID) recorded and never wrote are
// written now, each once: an order the order file already holds (the crash
// came after the file was put in place) is not written again. A till that no
// longer works online leaves them to the day-end's order export.
void FinishPendingOrders();

} // namespace br
