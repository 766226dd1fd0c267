#pragma once

#include "import/FieldMap.h"

#include <QtGlobal>

namespace br {

// Fetches the customer of that number from the accounting system by the
// configured customer query (Options.CustomerImportQuery, which must end in a
// WHERE clause over the accounting system's CustNo) and puts it in the till
// whole: an existing row of the number is replaced by the new row, in one
// transaction, or stays as it was. Not found, a failed connection or a save
// the till refuses leave the table as it was. The shared cursors are reopened
// in every case, an open sale kept. True when the customer was stored.
bool GetSpecificCustomerVBus(qint32 customerNumber);

// The full import's customer map with Address3 and Address4 and without
// NotificationText, which a fetched row leaves at its default.
FieldMap customerFetchFieldMap(bool useSAP);

} // namespace br
