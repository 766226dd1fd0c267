#pragma once

#include "form/Routine.h"

namespace br {

// The steps of the SAP run that tests of the run record: the postings, the
// master-data synchronisation, the check for errors pending from an earlier
// run and the logoff. bindSapRoutines binds them, and the server's SAP road,
// to the real ones.
namespace routines {

inline Routine<void(int ID, int SalesType, double Total)> PostSaleToSAP{"PostSaleToSAP"};
inline Routine<void(int ID)> PostSalePayments{"PostSalePayments"};
inline Routine<void()> SynchronizeWithSAP{"SynchronizeWithSAP"};
inline Routine<bool()> CheckPendingErrors{"CheckPendingErrors"};
inline Routine<void(bool RollBack)> SAPDisconnect{"SAPDisconnect"};

} // namespace routines

void bindSapRoutines();

} // namespace br
