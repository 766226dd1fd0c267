#pragma once

#include <QtGlobal>

namespace br {

// Printing the receipt or document of a stored sale.
void PrintReceipt(qint32 salesID, qint32 copies, qint32 mode);

} // namespace br
