#include "export/DayEndDataSet.h"

#include "base/Paths.h"
#include "core/GlobalState.h"
#include "core/Schema.h"
#include "dayendfiles/DayEndOmissions.h"
#include "db/Database.h"
#include "db/RecordsetSnapshot.h"
#include "recordset/RecordsetFormats.h"
#include "sales/Codes.h"

namespace br {

namespace {

const QString Unsettled = QStringLiteral("(Sales.SalesType >= ? AND Sales.SalesType <= ?) AND Sales.SalesStatus = ? "
                                         "AND Sales.SalesDate >= ? AND Sales.SalesDate <= ?");

std::vector<Value> unsettledValues(qint32 firstDay, qint32 lastDay)
{
    return {code(SalesTypeCode::Completed), code(SalesTypeCode::Credit), code(SalesStatusCode::NotSettled), firstDay,
            lastDay};
}

// The sales of the data set: those closed.
const QString SalesCondition = Unsettled + QStringLiteral(" AND ") + closedSaleCondition();

std::vector<Value> salesValues(qint32 firstDay, qint32 lastDay)
{
    std::vector<Value> v = unsettledValues(firstDay, lastDay);
    const std::vector<Value> closed = closedSaleValues();
    v.insert(v.end(), closed.begin(), closed.end());
    return v;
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

QStringList unwritableTexts(PersistedRecordset &rows, DataSetFile file)
{
    QStringList found;
    if (rows.RecordCount() == 0)
        return found;
    const auto text = [&rows](const char *name) {
        const int at = rows.fieldIndex(QLatin1String(name));
        return at < 0 ? QString() : rows.value(at).toText();
    };
    for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
        for (int c = 0; c < rows.fieldCount(); ++c) {
            const Value v = rows.value(c);
            const int bad = v.isText() ? firstNonXmlChar(v.toText()) : -1;
            if (bad < 0)
                continue;
            QString where;
            switch (file) {
            case DataSetFile::Sales:
                where = QStringLiteral("Bong %1").arg(text("ID"));
                break;
            case DataSetFile::SalesLines:
                where = QStringLiteral("Bong %1, linje %2 (ID %3)").arg(text("SalesID"), text("LineNo"), text("ID"));
                break;
            case DataSetFile::NewCustomers:
            case DataSetFile::ChangedCustomers:
                where = QStringLiteral("Kunde %1").arg(text("ID"));
                break;
            case DataSetFile::NewProducts:
            case DataSetFile::ChangedProducts:
                where = QStringLiteral("Produkt %1").arg(text("ID"));
                break;
            }
            const QString code = QString::number(bad, 16).toUpper().rightJustified(4, QLatin1Char('0'));
            const QString what = bad < 0x20 ? QStringLiteral("et usynlig kontrolltegn (U+%1)").arg(code)
                                            : QStringLiteral("et tegn som ikke er gyldig tekst (U+%1)").arg(code);
            found << QStringLiteral("%1, kolonnen %2: %3").arg(where, rows.fieldName(c), what);
        }
    }
    rows.MoveFirst();
    return found;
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

QString dataSetOpenSales(Database &db, qint32 firstDay, qint32 lastDay)
{
    return openSalesText(openSales(db, Unsettled, unsettledValues(firstDay, lastDay)));
}

} // namespace br
