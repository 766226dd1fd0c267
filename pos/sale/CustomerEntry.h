#pragma once

#include "Value.h"

namespace br {

// The customer entry of the sale screen: the customer number, the discount
// field's limit, the customer search and the memo loader.
void tbCustNo_Validate(bool &Cancel);
void tbDiscount_Change();
void tbDescription_Validate(bool &Cancel);
void FindCustomerForm();
void LoadMemo(const Value &fileName);

} // namespace br
