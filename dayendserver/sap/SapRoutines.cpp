/*
 * Binds the named routine slots of the SAP run to the functions that do the work, so callers going
 * through a slot reach whatever is bound there.
 */
#include "sap/SapRoutines.h"

#include "sap/DayEndSap.h"
#include "sap/SapConnection.h"
#include "sap/SapInvoicePayments.h"
#include "sap/SapSaleDocument.h"
#include "sap/SapSync.h"

#include "dayendserver/ServerRoutines.h"

namespace br {

void bindSapRoutines()
{
    routines::PostSaleToSAP.bind(PostSaleToSAP);
    routines::PostSalePayments.bind(PostSalePayments);
    routines::SynchronizeWithSAP.bind(SynchronizeWithSAP);
    routines::CheckPendingErrors.bind(CheckPendingErrors);
    routines::SAPDisconnect.bind(SAPDisconnect);
    routines::DayEndSAP.bind(DayEndSAP);
}

} // namespace br
