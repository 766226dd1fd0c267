#pragma once

namespace br {

// Crediting a line of the receipt grid or a whole earlier sale.

// Enter (or a double click) on a product line of the receipt grid, with the
// dynamic product search on: asks whether to credit it and fills the entry
// line with that line, its quantity times -1 on Yes (as it was on No). The
// line is added only by the operator's Enter. The grid's last row becomes
// the current one in every case.
void CreditGridLine();

// F5: refused while the open sale has something to pay. Asks for a receipt number
// (proposing the last one) and adds each product line of that sale with the
// opposite quantity through AddSalesLine (a sub-product line as a
// sub-product line, no linked product or sub-product added to them), then
// gives the sale that sale's customer. With the dynamic product search off
// no product is looked up, so no line is added.
void CreditPreviousSale();

} // namespace br
