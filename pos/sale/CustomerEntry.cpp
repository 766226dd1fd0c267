#include "CustomerEntry.h"

namespace br {

// Placeholders until the routines are built: each does nothing.

void tbCustNo_Validate(bool &Cancel)
{
    (void)Cancel;
}

void tbDiscount_Change()
{
}

void tbDescription_Validate(bool &Cancel)
{
    (void)Cancel;
}

void LoadMemo(const Value &fileName)
{
    (void)fileName;
}

} // namespace br
