#pragma once

#include "import/FieldMap.h"

namespace br {

// The update of the till's customers and salespeople from the accounting
// system: every source row is looked up by its number and its row rewritten,
// or added when the till has none; rows only in the till stay. Silent leaves
// out the start question and the index rebuilds (an empty customer source is
// asked about all the same). True when the run got past its question and the
// open-sale guard.
bool UpdateCustomersVBus(bool Silent);
// The salespeople's part, run by the customer update on every path past its
// question; a blank Options.SelBuyImportQuery turns it off. Silent also
// leaves an empty source unasked and the salespeople as they are. It ends by
// reopening the shared cursors (an open sale kept) whatever happened before.
// True when it read its source.
bool UpdateSelBuyVBus(bool Silent);

// What the update writes: the full import's maps without the columns that
// the till keeps for itself. Customers: no EMail, MemoFileName, Long1..Long4
// or NotificationText. Salespeople: ID, Name and Pwd only.
FieldMap customersUpdateFieldMap(bool useSAP);
FieldMap selBuyUpdateFieldMap();

} // namespace br
