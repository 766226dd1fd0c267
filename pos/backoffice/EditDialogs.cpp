#include "backoffice/EditDialogs.h"

namespace br {

// Placeholders until the edit dialogs are built: each does nothing.

void EditProductForm()
{
}

void EditCustomerForm()
{
}

} // namespace br
