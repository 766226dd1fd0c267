#pragma once

#include <QtGlobal>

#include <vector>

namespace br {

class Database;
class Recordset;
class VoucherFileWriter;

// The rows whose records a voucher work file holds, by table: the rows to
// mark as known to the accounting system (Status 0) once that file is
// delivered.
struct MasterDataRows
{
    std::vector<qint64> Customers;
    std::vector<qint64> Products;
    std::vector<qint64> PriceMatrix;

    bool empty() const { return Customers.empty() && Products.empty() && PriceMatrix.empty(); }
};

// Writes the customers, products and price rows created or changed in the
// till (Status not 0; a Null Status is not exported) as master-data records
// into the voucher work file, each kind in its block, and one empty line at
// the end (the whole section is that one line when nothing changed).
// Options.GrossPrices gives each price record its gross flag. Changes
// nothing in the database: the caller resets the rows returned, with
// ResetMasterDataStatus, after it has delivered the file.
// Failures: DbError.
MasterDataRows WriteMasterDataRecords(Database &db, Recordset &options, VoucherFileWriter &file);

// Sets Status to 0 on the rows, in the caller's transaction.
void ResetMasterDataStatus(Database &db, const MasterDataRows &rows);

} // namespace br
