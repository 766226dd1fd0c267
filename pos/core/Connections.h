#pragma once

#include "Value.h"

#include <QString>

namespace br {

// The database file of the till: the data folder followed by BrastelPOS.mdb.
QString DatabasePath();

// Opens gs().db/ws/cn on the database file (one shared connection) and sets
// the engine's lock limit. Failures pass to the caller as DbError.
void OpenConnections();
// Opens the eight table cursors of gs() on db, with their current indexes.
// Handles its own failures (index rebuild, or the operator's choice to end).
void OpenTables();
// Closes the data dialogs, then the eight cursors.
void CloseTables();
// Closes db, ws and cn.
void CloseConnections();
// Closes the open product and customer search and edit dialogs.
void UnloadDataForms();
// Backup copy, compact, integrity check, copy back, reopen. False (with the
// reason in *error) when it failed; the database file is then untouched.
bool RepairDatabase(QString *error = nullptr);

// Throws away and recreates the system's indexes of five tables, reopens
// their cursors and clears the rights flags. Never reports a failure.
void RebuildIndexes();

// The rate in percent of a tax code, through the shared Tax cursor; 0 when
// the code is unknown.
double GetTaxRate(const Value &taxCode);

} // namespace br
