#include "sap/SapSync.h"

namespace br {

void SynchronizeWithSAP()
{
}

} // namespace br
