#include "PrinterCheck.h"

namespace br {

// The printer support joins with the receipts; until then there is nothing
// to look for.
void CheckDefaultPrinter() {}
void CheckReceiptPrinter() {}

} // namespace br
