#pragma once

#include <QtGlobal>

namespace br {

// Stored sale documents: quotes, loans, goods received, orders of the
// accounting system and stored sales inserted into the open one.
void RegisterGoodsReceived();
void FetchVBusOrder();
void SaleInsert(qint32 receiptNo);
void mnuProcSaveAsQuote_Click();
void mnuProcSaveAsLoan_Click();
void mnuProcGoodsReceived_Click();
void mnuProcRetrieveQuote_Click();

} // namespace br
