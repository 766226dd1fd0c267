#pragma once

#include <QtGlobal>

namespace br {

// Stored sale documents: quotes, loans, goods received and stored sales
// inserted into the open one.
void RegisterGoodsReceived();
void SaleInsert(qint32 receiptNo);
void mnuProcSaveAsQuote_Click();
void mnuProcSaveAsLoan_Click();
void mnuProcGoodsReceived_Click();
void mnuProcRetrieveQuote_Click();

} // namespace br
