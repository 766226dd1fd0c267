#include "sap/SapRoutines.h"

#include "sap/SapInvoicePayments.h"
#include "sap/SapSaleDocument.h"
#include "sap/SapSync.h"

namespace br {

void bindSapRoutines()
{
    routines::PostSaleToSAP.bind(PostSaleToSAP);
    routines::PostSalePayments.bind(PostSalePayments);
    routines::SynchronizeWithSAP.bind(SynchronizeWithSAP);
}

} // namespace br
