#pragma once

namespace br {

// The product entry of the sale screen: the product number field's handlers, the
// filling of the entry line from the product found, and the product search.
void tbProductID_Change();
void tbProductID_GotFocus();
void tbProductID_Validate(bool &Cancel);
void UpdateProduct();
void FindProductForm();

} // namespace br
