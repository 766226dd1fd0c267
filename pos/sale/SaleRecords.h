#pragma once

#include <QtGlobal>

namespace br {

// Takes the sold and returned quantities of the sale's product lines
// (TransTypeCode Product and ReturnToStock) off the stock balance of each
// product the till keeps stock of (StockStatus 0), line by line in LineNo
// order, in one transaction (a savepoint within the caller's): a database
// error leaves every balance as it was and passes to the caller. Nothing for
// a quote or goods received.
void CalcStockBalance(qint32 Bong);

// Looks the operator number up in SelBuy and shows the name in
// frmMain().tbSelBuyNm; an unknown number is reported and both operator
// fields are emptied.
void FindSelBuy(qint32 SelBuyNo);

// The ID of the last row of the Sales cursor in its current order, plus 1;
// leaves the cursor on that row. DbError 3021 on an empty table.
qint32 NextSalesID();

// The highest receipt number in Sales, or 1 when there is none.
qint32 LastSalesID();

// The leave check of the total-discount field: a text that is not a number
// is reported, replaced by 0 and keeps the focus (Cancel); the text is then
// shown with two decimals, a blank field staying blank.
void tbTotDcP_Validate(bool &Cancel);

} // namespace br
