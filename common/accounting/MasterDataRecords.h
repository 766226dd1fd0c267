#pragma once

#include "base/Value.h"
#include "accounting/VoucherFile.h"

#include <QString>
#include <QStringList>

namespace br {

// The master-data records of the voucher batch file: new and changed
// customers ("@Actor"), products ("@Prod") and price rows ("@PrDcMat"), each
// kind in a block headed by its column line. Every record is a quoted-value
// row of the fields as they are stored: nothing trimmed or cut.

enum class MasterDataKind { Customers, Products, Prices };

// The till's customer record has the organisation number (BSNo); the day-end
// server's has not.
enum class MasterDataLayout { Till, Server };

// The till's table a kind is read from.
QString masterDataTable(MasterDataKind kind);

// The columns of the kind's table that fill a record, in record order. A
// price record has one value more, the gross-prices flag (grossPricesFlag).
QStringList masterDataFields(MasterDataKind kind, MasterDataLayout layout);

// The lines before the first record of a block: the customers' column line
// and an empty line; for products and prices an empty line, the column line
// and an empty line.
void writeMasterDataBlockHead(VoucherFileWriter &file, MasterDataKind kind, MasterDataLayout layout);

// The last value of a price record: "0" when Options.GrossPrices is 0 (the
// accounting system's prices exclude VAT), "1" for any other value, Null
// included.
QString grossPricesFlag(const Value &GrossPrices);

} // namespace br
