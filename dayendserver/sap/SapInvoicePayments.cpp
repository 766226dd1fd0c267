#include "sap/SapInvoicePayments.h"

namespace br {

void PostSalePayments(int)
{
}

} // namespace br
