#pragma once

#include "base/Value.h"

#include <QtGlobal>

#include <vector>

namespace br {

class Database;
class OptionsSnapshot;
class VoucherFileWriter;

// A row whose record a voucher work file holds, as it was read: its row
// number, its Status and the values of its record.
struct MasterDataRow
{
    qint64 row = 0;
    Value status;
    std::vector<Value> values;
};

// The rows whose records a voucher work file holds, by table: the rows to
// mark as known to the accounting system (Status 0) once that file is
// delivered.
struct MasterDataRows
{
    std::vector<MasterDataRow> Customers;
    std::vector<MasterDataRow> Products;
    std::vector<MasterDataRow> PriceMatrix;

    bool empty() const { return Customers.empty() && Products.empty() && PriceMatrix.empty(); }
};

// Writes the customers, products and price rows created or changed in the
// till (Status not 0; a Null Status is not exported) as master-data records
// into the voucher work file, each kind in its block, and one empty line at
// the end (the whole section is that one line when nothing changed).
// Options.GrossPrices gives each price record its gross flag. Changes
// nothing in the database: the caller resets the rows returned with
// ResetMasterDataStatus, in the transaction that commits the file's delivery.
// Failures: DbError.
MasterDataRows WriteMasterDataRecords(Database &db, const OptionsSnapshot &options, VoucherFileWriter &file);

// Sets Status to 0 on the rows, in the caller's transaction: on each row
// that still holds the Status and the record's values it had when it was
// written. A row changed again since keeps its Status, so that the next
// day-end sends it again rather than the change being lost.
void ResetMasterDataStatus(Database &db, const MasterDataRows &rows);

} // namespace br
