#pragma once

#include "base/Value.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace br {

// The database file of the till: the data folder followed by BrastelPOS.mdb.
QString DatabasePath();
// The repair's backup copy (the same file the back office's backup writes)
// and its compact work file, beside the database.
QString RepairBackupPath(); // BrastelPOS.BKK
QString RepairWorkPath();   // BrastelPOS.foo

// Opens gs().db/ws/cn on the database file (one shared connection) and sets
// the engine's lock limit. A write that finds the file busy (another till, a
// day-end) asks the operator whether to try again (askRetryWhenBusy).
// Failures pass to the caller as DbError; the members are then left as they
// were.
void OpenConnections();

// "Databasen er opptatt …" with Prøv igjen and Avbryt: true to try again.
bool askRetryWhenBusy();
// Opens the eight table cursors of gs() on db, with their current indexes.
// Handles its own failures: a missing index rebuilds the indexes and retries
// (once per call); any other failure asks the operator whether to end the
// program (Yes ends it through EndProgram, No leaves that cursor unopened, or
// opened without its index, and goes on).
void OpenTables();
// Unloads the data dialogs, then closes and releases the eight cursors in the
// order rsTax, rsProducts, rsPriceMatrix, rsCustomers, rsSelBuy, rsSales,
// rsSalesLines, rsOptions. A cursor that is not open (released, or closed by
// its holder) raises DbError 3420 naming it: the cursors before it are
// closed, it and those after it are left as they are.
void CloseTables();
// Moves rsOptions to its row again, so that it reads what an SQL update or
// another cursor wrote there: the table cursor keeps the values it read.
// A cursor that is not open, or a failed move, leaves it as it was.
void RefreshOptionsCursor();
// Refreshes the Options cursor when it goes: held by a run that changes the
// settings row.
class OptionsCursorRefresh
{
public:
    OptionsCursorRefresh() = default;
    ~OptionsCursorRefresh() { RefreshOptionsCursor(); }
    OptionsCursorRefresh(const OptionsCursorRefresh &) = delete;
    OptionsCursorRefresh &operator=(const OptionsCursorRefresh &) = delete;
};
// Closes and releases db, ws and cn (one connection). A member already
// released raises DbError 3420; those before it are released.
void CloseConnections();
// Unloads the loaded product and customer search and edit dialogs
// (frmFindProduct, frmFindCustomer, frmEditProduct, frmEditCustomer, in that
// order); a dialog that is not loaded is not touched.
void UnloadDataForms();
// Closes cursors and connections, takes the database for itself
// (ExclusiveFileUse: 3045 while another program has it open), copies it to
// BrastelPOS.BKK through SQLite, compacts the copy into BrastelPOS.foo,
// checks it, renames it over the database, lets the database go and opens
// connections and cursors again (ReopenTables: the open sale's row kept). A step that reports "not supported" (3251)
// is skipped; any other failure stops the repair at once and gives false
// with the reason ("<number> - <description>") in *error. A failure before
// the rename leaves the database file untouched; the cursors and connections
// then stay closed.
bool RepairDatabase(QString *error = nullptr);

// Copies the database at `from` over `to` through SQLite (what its log holds
// included), by way of a file beside the target: the target is either the
// old file or the whole copy. `check`, when given, runs on the new file
// before it takes the target's place and can stop it by throwing. A target
// whose log still holds changes is not replaced (they would be replayed onto
// the copy). Failures raise DbError; the target is then as it was.
void copyDatabaseOver(const QString &from, const QString &to,
                      const std::function<void(const QString &copy)> &check = {});

// Throws away and recreates the system's indexes of five tables, reopens
// their cursors and clears the rights flags. Never reports a failure: an
// index that cannot be removed or made is passed over, but each table's
// step is one transaction, so a disk that refuses a write (or a kill)
// leaves that table with its old indexes, every one.
void RebuildIndexes();

// The rebuild of the back office: the same indexes, table by table in the
// order Customers, Sales, SalesLines, Products, PriceMatrix, each table in one
// transaction that keeps its old indexes when a step fails or an index of the
// set is missing afterwards. Each table's cursor is closed before and
// reopened after (current index PrimaryKey on all but rsPriceMatrix). Gives
// the tables that kept their old indexes; a table that is missing is one.
// `cause` gets the disk's failure that kept them, where that was it.
QStringList RebuildIndexesChecked(QString *cause = nullptr);

// What a reopen of the shared cursors does: CloseTables and OpenTables (with
// OpenTables' own rebuild after a missing index), RebuildIndexes, or the one
// and then the other; or, after file work closed them with the connections,
// OpenTables alone.
enum class Reopen { Cursors, Indexes, CursorsThenIndexes, Closed };
// Every reopen of the shared cursors goes through here. A reopened rsSales
// stands on another receipt's row, which a write to the current sale's row
// would overwrite: while a sale is open (routines::OpenSaleID), rsSales is
// put back on the sale's row afterwards, also when a step failed. A failure
// of CloseTables passes to the caller, as CloseTables' own does.
void ReopenTables(Reopen what);

// The index rebuild of the command line: takes the database for itself
// (the connection must be closed or opened inside this process's
// ExclusiveFileUse), runs RebuildIndexes, then checks that every index of
// the set exists and the file is whole. False with the reason
// ("<number> - <description>") otherwise.
bool ReindexDatabase(QString *error = nullptr);

// The rate in percent of a tax code, through the shared Tax cursor, which is
// left on index PrimaryKey (on the found row after a hit); 0 when the code is
// unknown or its rate is Null. Failures (rsTax not open) pass to the caller.
double GetTaxRate(const Value &taxCode);

} // namespace br
