#pragma once

namespace br {

// Crediting a line of the receipt grid or a whole earlier sale.
void CreditGridLine();
void CreditPreviousSale();

} // namespace br
