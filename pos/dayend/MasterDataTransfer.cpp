#include "MasterDataTransfer.h"

#include "Codes.h"
#include "Database.h"
#include "MasterDataRecords.h"
#include "VoucherFile.h"

namespace br {

namespace {

// The row's own number in its table (PriceMatrix has no key of its own).
const QString RowNo = QStringLiteral("BrRowNo");

std::vector<qint64> writeBlock(Database &db, Recordset &options, VoucherFileWriter &file, MasterDataKind kind)
{
    const QString table = masterDataTable(kind);
    auto rs = db.OpenRecordset(QStringLiteral("SELECT rowid AS %1, * FROM %2 WHERE Status <> ?").arg(RowNo, table),
                               std::vector<Value>{code(ExportStatusCode::InStep)}, dbOpenSnapshot);
    std::vector<qint64> rows;
    if (rs->Eof())
        return rows;
    writeMasterDataBlockHead(file, kind, MasterDataLayout::Till);
    const QStringList fields = masterDataFields(kind, MasterDataLayout::Till);
    for (; !rs->Eof(); rs->MoveNext()) {
        std::vector<Value> values;
        for (const QString &f : fields)
            values.push_back(rs->value(f));
        if (kind == MasterDataKind::Prices)
            values.push_back(grossPricesFlag(options.value(QStringLiteral("GrossPrices"))));
        file.writeRecord(values);
        rows.push_back(rs->value(RowNo).toInteger());
    }
    return rows;
}

void reset(Database &db, const QString &table, const std::vector<qint64> &rows)
{
    const QString sql = QStringLiteral("UPDATE %1 SET Status = ? WHERE rowid = ?").arg(table);
    for (qint64 row : rows)
        db.Execute(sql, {code(ExportStatusCode::InStep), row}, dbFailOnError);
}

} // namespace

MasterDataRows WriteMasterDataRecords(Database &db, Recordset &options, VoucherFileWriter &file)
{
    MasterDataRows rows;
    rows.Customers = writeBlock(db, options, file, MasterDataKind::Customers);
    rows.Products = writeBlock(db, options, file, MasterDataKind::Products);
    rows.PriceMatrix = writeBlock(db, options, file, MasterDataKind::Prices);
    file.writeLine();
    return rows;
}

void ResetMasterDataStatus(Database &db, const MasterDataRows &rows)
{
    reset(db, masterDataTable(MasterDataKind::Customers), rows.Customers);
    reset(db, masterDataTable(MasterDataKind::Products), rows.Products);
    reset(db, masterDataTable(MasterDataKind::Prices), rows.PriceMatrix);
}

} // namespace br
