#include "export/DayEndDataSet.h"

#include "base/Paths.h"
#include "core/GlobalState.h"
#include "core/Schema.h"
#include "db/Database.h"
#include "db/RecordsetSnapshot.h"
#include "sales/Codes.h"

namespace br {

namespace {

const QString SalesCondition =
    QStringLiteral("(Sales.SalesType >= ? AND Sales.SalesType <= ?) AND Sales.SalesStatus = ? "
                   "AND Sales.SalesDate >= ? AND Sales.SalesDate <= ?");

std::vector<Value> salesValues(qint32 firstDay, qint32 lastDay)
{
    return {code(SalesTypeCode::Completed), code(SalesTypeCode::Credit), code(SalesStatusCode::NotSettled), firstDay,
            lastDay};
}

struct FileSpec
{
    const char *name;
    const char *table;
    ExportStatusCode status; // master data only
};

const FileSpec &fileOf(DataSetFile file)
{
    static const FileSpec files[] = {
        {"DayEndSales.XML", "Sales", ExportStatusCode::InStep},
        {"DayEndSalesLines.XML", "SalesLines", ExportStatusCode::InStep},
        {"DayEndNewCustomers.XML", "Customers", ExportStatusCode::CreatedInTill},
        {"DayEndChangedCustomers.XML", "Customers", ExportStatusCode::ChangedInTill},
        {"DayEndNewProducts.XML", "Products", ExportStatusCode::CreatedInTill},
        {"DayEndChangedProducts.XML", "Products", ExportStatusCode::ChangedInTill},
    };
    return files[int(file)];
}

} // namespace

QString dataSetFileName(DataSetFile file)
{
    return QString::fromLatin1(fileOf(file).name);
}

QString dataSetPath(const QString &prefix, DataSetFile file)
{
    return localPath(gs().Datapath + QLatin1Char('\\') + prefix.trimmed() + dataSetFileName(file));
}

const std::vector<DataSetFile> &masterDataFiles()
{
    static const std::vector<DataSetFile> files{DataSetFile::NewCustomers, DataSetFile::ChangedCustomers,
                                                DataSetFile::NewProducts, DataSetFile::ChangedProducts};
    return files;
}

PersistedRecordset dataSetRows(Database &db, DataSetFile file, qint32 firstDay, qint32 lastDay, bool useSAP)
{
    const FileSpec &s = fileOf(file);
    QString sql;
    std::vector<Value> values;
    switch (file) {
    case DataSetFile::Sales:
        sql = QStringLiteral("SELECT * FROM Sales WHERE ") + SalesCondition + QStringLiteral(" ORDER BY ID");
        values = salesValues(firstDay, lastDay);
        break;
    case DataSetFile::SalesLines:
        sql = QStringLiteral("SELECT SalesLines.* FROM Sales, SalesLines WHERE Sales.ID = SalesLines.SalesID AND ")
              + SalesCondition + QStringLiteral(" ORDER BY SalesLines.SalesID, SalesLines.ID");
        values = salesValues(firstDay, lastDay);
        break;
    default:
        sql = QStringLiteral("SELECT * FROM %1 WHERE Status = ?").arg(QLatin1String(s.table));
        values = {code(s.status)};
        break;
    }
    auto rs = db.OpenRecordset(sql, values, dbOpenSnapshot);
    const TableSpec *table = findTable(currentSchema(useSAP), QLatin1String(s.table));
    return snapshotOf(*rs, table ? table->columns : std::vector<ColumnSpec>{});
}

std::vector<qint32> dataSetSales(Database &db, qint32 firstDay, qint32 lastDay)
{
    std::vector<qint32> ids;
    auto rs = db.OpenRecordset(QStringLiteral("SELECT ID FROM Sales WHERE ") + SalesCondition + QStringLiteral(" ORDER BY ID"),
                               salesValues(firstDay, lastDay), dbOpenForwardOnly);
    for (; !rs->Eof(); rs->MoveNext())
        ids.push_back(qint32(rs->value(0).toInteger()));
    return ids;
}

} // namespace br
