#pragma once

#include <QString>

namespace br {

// Finds the product by number, then by bar code (the first index of the
// Products table's list), then, while Options.ScanCodeImportQuery is set,
// through the ScanCode table, and leaves gs().rsProducts on it with the index
// that found it. The outcome is gs().ProductFound. A scan code that names
// another number puts that number into frmMain().tbProductID (its change
// handling runs) and looks it up in turn; a chain of scan codes that comes
// back to a code already being followed ends as not found. With
// Options.ProductNotFound 1 a failed look-up is reported to the operator.
void SeekProduct(const QString &productNo);

} // namespace br
