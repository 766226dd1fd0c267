/*
 * Runs each dialog as a local object, destroyed once its modal Show returns, and turns typed text
 * into numeric values.
 */
#include "backoffice/EditDialogs.h"

#include "backoffice/FrmEditCustomer.h"
#include "backoffice/FrmEditProduct.h"
#include "base/Helpers.h"

namespace br {

void EditProductForm()
{
    FrmEditProduct window;
    window.Show(true);
}

Value typedNumber(const QString &text)
{
    Value number = NullToZero(Value(text));
    // A value that is already numeric keeps its type.
    if (number.isNumericType())
        return number;
    return Value(ToDouble(number));
}

void EditCustomerForm()
{
    FrmEditCustomer window;
    window.Show(true);
}

} // namespace br
