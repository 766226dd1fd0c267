#pragma once

#include <QtGlobal>

namespace br {

// Validating and closing a sale, and the subtotal line.

// Tells the operator when the sale Bong mixes a credit sale with cash, bank
// card, a named card or an IOU (an invoice is made for the whole amount).
// Never refuses: the result is always true.
bool ValidSale(qint32 Bong);

// Closes the open sale once it is paid or stored: the rounding, "TOTAL",
// "Herav MVA" and "Tilbake" lines with the change row (not for a quote or
// goods received), the customer and type of the Sales row (0 becomes 1), the
// stock update (Options.StockNo above 0) and the settling of a retrieved
// room bill are stored as one step of the sale (storeSaleStep): called from
// a tender's step, they commit with the tender's row. A database failure
// rolls it all back, puts the screen back as it was, says so, and leaves the
// sale open. Only after the commit come the mix of tenders (ValidSale), the
// pole display, the receipt (PrintReceipt), the order file (WriteEDIOrder,
// when the till works online) and the next sale (LineReset, SaleReset). A
// failure of the pole display is reported and the close goes on.
void CloseSale();

// Adds a "SUBTOTAL" text line with the sale's total as it stands, unrounded.
void PrintSubTotal();

} // namespace br
