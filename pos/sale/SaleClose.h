#pragma once

namespace br {

// Validating and closing a sale, and the subtotal line.
void CloseSale();
void PrintSubTotal();

} // namespace br
