#pragma once

namespace br {

// Total discounts and the recalculation of the open sale.
void AskDiscountAmount();
void AskDiscountPercent();
void RecalcSale();

} // namespace br
