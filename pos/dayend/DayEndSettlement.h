#pragma once

namespace br {

class DayEndContext;

// The settlement of a day-end run, inside its transaction. Each is one SQL
// statement with bound values.

// Marks the run's selected sales settled: SalesStatus 1, the run's day-end
// number, and the clock's date and time.
void MarkSelectedSales(DayEndContext &ctx);
// Options.NextVoucherNo becomes the run's voucher number plus 1.
void AdvanceVoucherNo(DayEndContext &ctx);
// Options.NextDayEndNo becomes the run's day-end number plus 1.
void AdvanceDayEndNo(DayEndContext &ctx);

} // namespace br
