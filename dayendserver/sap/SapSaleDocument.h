#pragma once

namespace br {

// Posts one sale of the data set as a document: an invoice or credit note
// for a completed sale (type 1), an order, delivery note or return for a
// credit sale (type 2). The run's sales recordset stands on the sale's row;
// Total is the sale's product-line total.
void PostSaleToSAP(int ID, int SalesType, double Total);

} // namespace br
