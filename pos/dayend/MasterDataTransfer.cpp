/*
 * Writes the customers, products and price rows that are not in step to the voucher file, and
 * marks those same rows as in step in a second call. The first call returns each row as it was
 * read, and the second uses those values as the condition of its UPDATE. Both take their columns
 * from masterDataFields with the Till layout, so what is compared is what was written.
 */
#include "dayend/MasterDataTransfer.h"

#include "sales/Codes.h"
#include "db/Database.h"
#include "accounting/MasterDataRecords.h"
#include "dayend/OptionsSnapshot.h"
#include "accounting/VoucherFile.h"

namespace br {

namespace {

// The row's own number in its table (PriceMatrix has no key of its own).
const QString RowNo = QStringLiteral("BrRowNo");
const QString Status = QStringLiteral("Status");

std::vector<MasterDataRow> writeBlock(Database &db, const OptionsSnapshot &options, VoucherFileWriter &file,
                                      MasterDataKind kind)
{
    const QString table = masterDataTable(kind);
    auto rs = db.OpenRecordset(QStringLiteral("SELECT rowid AS %1, * FROM %2 WHERE Status <> ?").arg(RowNo, table),
                               std::vector<Value>{code(ExportStatusCode::InStep)}, dbOpenSnapshot);
    std::vector<MasterDataRow> rows;
    // Returns before the block head is written, so a kind without changes leaves no empty block in
    // the file.
    if (rs->Eof())
        return rows;
    writeMasterDataBlockHead(file, kind, MasterDataLayout::Till);
    const QStringList fields = masterDataFields(kind, MasterDataLayout::Till);
    for (; !rs->Eof(); rs->MoveNext()) {
        MasterDataRow row;
        row.row = rs->value(RowNo).toInteger();
        row.status = rs->value(Status);
        for (const QString &f : fields)
            row.values.push_back(rs->value(f));
        // The gross flag joins only this copy, not row.values: it comes from Options and has no
        // column in the field list that reset could compare it with.
        std::vector<Value> record = row.values;
        if (kind == MasterDataKind::Prices)
            record.push_back(grossPricesFlag(options.value(QStringLiteral("GrossPrices"))));
        file.writeRecord(record);
        rows.push_back(std::move(row));
    }
    return rows;
}

void reset(Database &db, MasterDataKind kind, const std::vector<MasterDataRow> &rows)
{
    if (rows.empty())
        return;
    // IS also matches Null with Null; with = a row holding a Null in one of its fields would never
    // be marked.
    QString sql = QStringLiteral("UPDATE %1 SET Status = ? WHERE rowid = ? AND Status IS ?").arg(masterDataTable(kind));
    for (const QString &f : masterDataFields(kind, MasterDataLayout::Till))
        sql += QStringLiteral(" AND %1 IS ?").arg(f);
    for (const MasterDataRow &row : rows) {
        // Bound in the order of the placeholders: new Status, row number, old Status, then the
        // fields in the order writeBlock stored them.
        std::vector<Value> values{code(ExportStatusCode::InStep), row.row, row.status};
        values.insert(values.end(), row.values.begin(), row.values.end());
        db.Execute(sql, values, dbFailOnError);
    }
}

} // namespace

MasterDataRows WriteMasterDataRecords(Database &db, const OptionsSnapshot &options, VoucherFileWriter &file)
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
    reset(db, MasterDataKind::Customers, rows.Customers);
    reset(db, MasterDataKind::Products, rows.Products);
    reset(db, MasterDataKind::Prices, rows.PriceMatrix);
}

} // namespace br
