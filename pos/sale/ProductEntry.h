#pragma once

#include <QString>

namespace br {

// The product entry of the sale screen: the product number field's handlers, the
// filling of the entry line from the product found, and the product search.

// Looks the number up at every change while products are found dynamically or
// a recalculation or retrieval re-adds lines; otherwise only marks the
// product as not found. Fills the entry line when the product is found.
void tbProductID_Change();
// Selects the number, so a scan or a typed number replaces it.
void tbProductID_GotFocus();
// Strips the asterisks around a scanned code, then (without dynamic look-up)
// looks the number up and fills the entry line. Never keeps the focus.
void tbProductID_Validate(bool &Cancel);
// Fills the entry line from the product under gs().rsProducts, priced for the
// sale's customer (tbCustNo) by the price matrix; fields set by hand keep
// their values, a sub-product is priced 0.
void UpdateProduct();
void FindProductForm();
// tbAmount from factor, quantity, price and discount; left alone while any
// of quantity, price or discount is not a number.
void CalcLineAmount();

// Puts a product number into tbProductID and makes sure the entry line holds
// that product afterwards (gs().ProductFound tells whether it was found),
// also where the change handling looks nothing up: dynamic look-up off, or
// the field already held the number.
void enterProductNumber(const QString &productNo);

// While it lives, the entry line is being emptied: emptying the product
// number does not fill the line again from the product last found (the fill
// would ask again what that product's own fill asked, a discount over 100 %
// say, and the rest of the line is emptied next).
class EmptyingEntryLine
{
public:
    EmptyingEntryLine() { ++s_depth; }
    ~EmptyingEntryLine() { --s_depth; }
    EmptyingEntryLine(const EmptyingEntryLine &) = delete;
    EmptyingEntryLine &operator=(const EmptyingEntryLine &) = delete;
    static bool active() { return s_depth > 0; }

private:
    static inline int s_depth = 0;
};

} // namespace br
