#pragma once

#include "base/Value.h"

#include <QString>

namespace br {

// The product and customer edit dialogs (frmEditProduct, frmEditCustomer),
// shown modally on the row current in the search dialog's list.
void EditProductForm();
void EditCustomerForm();

// A number typed in an edit window as its column takes it: NullToZero of the
// text (0 for a blank or a text that is no number), and a numeric text as
// its number, with a decimal comma or point.
Value typedNumber(const QString &text);

} // namespace br
