#pragma once

#include <QString>

#include <optional>

namespace br {

// Adding the entry line to the open sale.

// Adds the filled entry line (gs().ProductFound, gs().rsProducts on the
// product) to the open sale: asks for a serial number, a missing quantity
// and price, writes the detail text line and the product line through
// AddReceiptLine, adds the line to the totals, asks whether a returned
// product goes back into stock, then adds the linked product and (with the
// setting SubProducts 1) the sub-products of its structure, a product
// already being added in this chain passed over. AddLineType 2 adds a
// sub-product line. Lines copied from a stored sale (a recalculation,
// gs().InRecalc, or a CopyingStoredLines) bring their linked products and
// sub-products with them, so none is added for them; a recalculated line
// keeps the serial number the caller puts in gs().EntrySerialNo, unasked. Database and device failures are reported as
// "number - text" and the next step follows; a line that could not be
// stored is not counted in the totals.
void AddSalesLine(int AddLineType);

// The text line that explains a product line, from the entry line's texts of
// quantity, factor, price and discount as they stand, and its mark ("x", or
// "%" for a discount alone). None for quantity 0, or quantity 1 without
// factor and discount.
struct DetailLine
{
    QString text;
    QString mark;
};
std::optional<DetailLine> detailLineFor(const QString &qty, const QString &factor, const QString &price,
                                        const QString &discount);

} // namespace br
