#pragma once

namespace br {

// The product and customer edit dialogs (frmEditProduct, frmEditCustomer),
// shown modally on the row current in the search dialog's list.
void EditProductForm();
void EditCustomerForm();

} // namespace br
