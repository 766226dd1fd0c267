#pragma once

namespace br {

// The check before the XML day-end: an unsettled completed or credit sale of
// any date whose product lines (types 1 and 2) add up to zero or less while
// one of them is positive cannot be posted. Each such receipt is listed in
// the status list window and set back to a sale in progress (type 0, status
// 0) at once, row by row, outside any transaction; the window is then shown
// modally and the result is false. True, with no window, when there is none.
// A database failure is a DbError; rows set back before it stay so.
bool CheckNegativeReceipts();

} // namespace br
