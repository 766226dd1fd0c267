#pragma once

#include <QtGlobal>

namespace br {

// The receipt through a report file: the receipt, quote, hotel or goods
// report by the open sale's flags, printed or written to the receipt text
// file as Options.ReceiptDestination says, the cash drawer after a printed
// receipt of a completed sale. Each failing step is skipped.
void PrintReceiptReport(qint32 salesID, qint32 copies, qint32 mode);

} // namespace br
