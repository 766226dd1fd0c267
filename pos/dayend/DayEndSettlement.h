#pragma once

#include "base/Value.h"

#include <QDateTime>

namespace br {

class Database;

// The settlement of a day-end run, in its one short write transaction after
// the final answer. Each is one SQL statement with bound values, and each
// checks that what it changes still stands as the run read it: other tills
// go on selling while the operator answers. A failed check is DayEndError
// 3197, and the run then changes nothing.

// Marks one selected sale settled: SalesStatus 1, the run's day-end number,
// and `settledAt`, the clock's date and time when the run's marking began
// (the marks of a run take a fraction of a second, in one transaction). A
// sale that is no longer there unsettled (another run settled it, or it is
// gone) is 3197, so that no sale is posted twice and none is marked that the
// files lack.
void MarkSale(Database &db, const Value &saleId, qint32 dayEndNo, const QDateTime &settledAt);
// Options.NextDayEndNo becomes the run's day-end number plus 1 and, with
// `vouchers`, Options.NextVoucherNo the run's voucher number plus 1; 3197
// when either no longer holds the number the run read.
void AdvanceCounters(Database &db, qint32 dayEndNo, qint32 voucherNo, bool vouchers);

} // namespace br
