#include "ReceiptPrint.h"

namespace br {

// Placeholders until the routines are built: each does nothing.

void PrintReceipt(qint32 salesID, qint32 copies, qint32 mode)
{
    (void)salesID;
    (void)copies;
    (void)mode;
}

} // namespace br
