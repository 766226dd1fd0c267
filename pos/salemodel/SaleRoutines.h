#pragma once

#include "form/Routine.h"

// The sale screen's routines that the tenders and the documents run, by
// name: they lie above the open sale's model, so the app layer binds them.
namespace br::routines {

inline Routine<void()> SaleReset{"SaleReset"};
inline Routine<void()> CloseSale{"CloseSale"};
inline Routine<void()> FindCustomerForm{"FindCustomerForm"};
inline Routine<void(int AddLineType)> AddSalesLine{"AddSalesLine"};

} // namespace br::routines
