#pragma once

namespace br {

// The start-up's look for the printers named in Options: each may tell the
// operator that its printer is missing; the start-up goes on either way.
void CheckDefaultPrinter();
void CheckReceiptPrinter();

} // namespace br
