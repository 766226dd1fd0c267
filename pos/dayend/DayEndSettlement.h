#pragma once

#include "Value.h"

namespace br {

class DayEndContext;

// The settlement of a day-end run, inside its transaction. Each is one SQL
// statement with bound values.

// Marks one selected sale settled: SalesStatus 1, the run's day-end number,
// and the clock's date and time as it is at this sale. A sale that is not
// there to mark is DayEndError 3034, so that no sale's vouchers are
// delivered while it stays unsettled.
void MarkSale(DayEndContext &ctx, const Value &saleId);
// Options.NextVoucherNo becomes the run's voucher number plus 1.
void AdvanceVoucherNo(DayEndContext &ctx);
// Options.NextDayEndNo becomes the run's day-end number plus 1.
void AdvanceDayEndNo(DayEndContext &ctx);

} // namespace br
