#include "sap/SapSaleDocument.h"

namespace br {

void PostSaleToSAP(int, int, double)
{
}

} // namespace br
