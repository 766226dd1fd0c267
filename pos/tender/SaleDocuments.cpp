#include "SaleDocuments.h"

namespace br {

// Placeholders until the routines are built: each does nothing.

void RegisterGoodsReceived()
{
}

void SaleInsert(qint32 receiptNo)
{
    (void)receiptNo;
}

void mnuProcSaveAsQuote_Click()
{
}

void mnuProcSaveAsLoan_Click()
{
}

void mnuProcGoodsReceived_Click()
{
}

void mnuProcRetrieveQuote_Click()
{
}

} // namespace br
