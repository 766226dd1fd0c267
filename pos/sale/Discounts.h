#pragma once

namespace br {

// Total discounts and the recalculation of the open sale. Each works only on
// a sale with a number and before its first tender (otherwise it says so and
// changes nothing): it reads the sale's product lines, drops every other row
// of the sale (text lines, tender lines without amount) so that what is
// stored matches the grid, empties the grid and the totals, and adds each
// line again through AddSalesLine with the next line numbers (no linked
// product or sub-product added to them). A line whose product is no longer
// in the register stays as it was, renumbered. Then the entry line is reset
// and the customer stored on the sale, if any, is shown.

// Asks "Rabatt i kroner:" and spreads the answer (Cancel: 0) over the lines.
void AskDiscountAmount();
// Asks "Rabatt i prosent:" and gives the answer (Cancel: 0) to the lines.
void AskDiscountPercent();
// Every price and amount times 1 - Discount / (the amount due, cash-rounded);
// nothing at all when that factor is 1.
void DistributeDiscountAmount(double Discount);
// Percent to every line without a discount of its own; 0 to a product
// excluded from discounts (Products.ExcDisc above 0).
void DistributeDiscountPercent(double Percent);
// Prices every line for the current customer; a line keeps its price where
// the new one gives a higher amount, or 0 without a full discount.
void RecalcSale();

} // namespace br
