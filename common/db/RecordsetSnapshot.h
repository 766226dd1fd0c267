#pragma once

#include "db/Database.h"
#include "recordset/PersistedRecordset.h"
#include "db/Recordset.h"

#include <vector>

namespace br {

// Copies every row of a cursor, from its first row to its last in the
// cursor's order, into a recordset that can be saved, and leaves the cursor
// on the row where it stood. A field takes its type, size and nullability
// from the definition of the same name; a field without one takes the type
// its values have (whole numbers Long, or Double beyond 32 bits; fractions
// Double; dates Date; booleans Boolean; texts Text of 255 characters, or Memo
// when one is longer; mixed or no values a text). A pending AddNew or Edit on
// the cursor is refused (3251), as moving would drop it. A cursor without a
// current row among rows (a Seek without a match) is left after the last row.
PersistedRecordset snapshotOf(Recordset &rs, const std::vector<ColumnSpec> &definitions);

// Definitions from the database's table that the cursor names in
// tableName(): a table cursor or an updatable dynaset on one table. Snapshot
// and forward-only query cursors name no table, so give their definitions.
PersistedRecordset snapshotOf(Recordset &rs, const Database &db);

} // namespace br
