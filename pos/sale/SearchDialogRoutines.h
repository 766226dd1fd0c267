#pragma once

#include "form/Routine.h"
#include "base/Value.h"

// The routines of the rest of the till that the product and customer search
// dialogs run by name; the app layer binds them.
namespace br::routines {

// The back office's edit dialogs, shown modally on the row current in the
// search dialog's list (frmFindProduct().currentRecord()); on saving they run
// the list's search again (Requery).
inline Routine<void()> EditProductForm{"EditProductForm"};
inline Routine<void()> EditCustomerForm{"EditCustomerForm"};
// The customer entry's memo loader (tbMemo on the main window).
inline Routine<void(const Value &fileName)> LoadMemo{"LoadMemo"};

} // namespace br::routines
