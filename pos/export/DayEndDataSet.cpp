/*
 * Selects the rows of a day-end data set, namely sales, their lines, and new or changed customers
 * and products, and looks for texts in them that cannot be written as XML. Sales and lines are
 * chosen by type, status, day range and being closed; customers and products by their status
 * alone, whatever the days. dataSetRows and unwritableTexts both take their query from rowsQuery,
 * so the check reads by the same condition as the data. unwritableTexts needs the rows that
 * dataSetRows gave for the same file and days, as it takes the column names from them.
 * dataSetSales lists the sales by that condition too, and dataSetOpenSales reports on the open
 * ones.
 */
#include "export/DayEndDataSet.h"

#include "base/Paths.h"
#include "core/GlobalState.h"
#include "core/Schema.h"
#include "dayendfiles/DayEndOmissions.h"
#include "db/Database.h"
#include "db/DbConnection.h"
#include "db/RecordsetSnapshot.h"
#include "recordset/RecordsetFormats.h"
#include "sales/Codes.h"

#include <functional>

namespace br {

namespace {

// Both ends of the type range and of the day range are included. The columns carry the table name
// because the same text also serves the join with SalesLines. SalesCondition is built from this
// constant when the program starts, so this one must stay above it.
const QString Unsettled = QStringLiteral("(Sales.SalesType >= ? AND Sales.SalesType <= ?) AND Sales.SalesStatus = ? "
                                         "AND Sales.SalesDate >= ? AND Sales.SalesDate <= ?");

// One value for each placeholder of Unsettled, in the same order: lowest type, highest type,
// status, first day, last day. A change to the condition needs the same change here.
std::vector<Value> unsettledValues(qint32 firstDay, qint32 lastDay)
{
    return {code(SalesTypeCode::Completed), code(SalesTypeCode::Credit), code(SalesStatusCode::NotSettled), firstDay,
            lastDay};
}

// The sales of the data set: those closed.
const QString SalesCondition = Unsettled + QStringLiteral(" AND ") + closedSaleCondition();

// The values for the closed-sale part come last because SalesCondition appends that part after
// Unsettled.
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

// The enumerator's value is the index, so the entries must stand in the order of DataSetFile; a
// new file needs its entry at the matching place. The status of the first two entries is not used
// by rowsQuery.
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

// The query of a file's rows with the columns given.
QString rowsQuery(DataSetFile file, qint32 firstDay, qint32 lastDay, const QString &columns, std::vector<Value> *values)
{
    switch (file) {
    case DataSetFile::Sales:
        *values = salesValues(firstDay, lastDay);
        return QStringLiteral("SELECT %1 FROM Sales WHERE ").arg(columns) + SalesCondition + QStringLiteral(" ORDER BY ID");
    // Sales is joined only for its conditions; the lines themselves have neither the days nor the
    // status tested here. ID has to be qualified in the ordering, as both tables have one.
    case DataSetFile::SalesLines:
        *values = salesValues(firstDay, lastDay);
        return QStringLiteral("SELECT %1 FROM Sales, SalesLines WHERE Sales.ID = SalesLines.SalesID AND ").arg(columns)
               + SalesCondition + QStringLiteral(" ORDER BY SalesLines.SalesID, SalesLines.ID");
    // The four master data files differ only in table and status: NewCustomers reads Customers
    // with CreatedInTill, ChangedCustomers the same table with ChangedInTill.
    default:
        *values = {code(fileOf(file).status)};
        return QStringLiteral("SELECT %1 FROM %2 WHERE Status = ?").arg(columns, QLatin1String(fileOf(file).table));
    }
}

// The columns that name a row of the file to the operator (placeOf).
QStringList placeKeys(DataSetFile file)
{
    switch (file) {
    case DataSetFile::SalesLines:
        return {QStringLiteral("SalesID"), QStringLiteral("LineNo"), QStringLiteral("ID")};
    default:
        return {QStringLiteral("ID")};
    }
}

// A row as the operator finds it in the database editor: a sale by its
// number, a line by its sale, LineNo and ID, a customer or product by its
// number; key gives the text of a column of placeKeys.
QString placeOf(DataSetFile file, const std::function<QString(const char *)> &key)
{
    switch (file) {
    case DataSetFile::Sales:
        return QStringLiteral("Bong nr. %1").arg(key("ID"));
    case DataSetFile::SalesLines:
        return QStringLiteral("Bong nr. %1, linje %2 (ID %3)").arg(key("SalesID"), key("LineNo"), key("ID"));
    case DataSetFile::NewCustomers:
    case DataSetFile::ChangedCustomers:
        return QStringLiteral("Kunde %1").arg(key("ID"));
    case DataSetFile::NewProducts:
    case DataSetFile::ChangedProducts:
        return QStringLiteral("Produkt %1").arg(key("ID"));
    }
    return {};
}

// Where the first sequence that is not well-formed UTF-8 begins, or -1:
// a stray continuation byte, an overlong form, a surrogate (ED A0..BF) or
// a code point above U+10FFFF, and a sequence cut short.
qsizetype firstIllFormedUtf8(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const uchar b = uchar(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        uchar low = 0x80, high = 0xBF; // the bounds of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            // Lands here for 80 to BF with no lead byte, for C0 and C1, which could only begin
            // overlong forms, and for F5 and above.
            return i;
        }
        // Has to come before the reads below, which would otherwise go past the end of the array.
        if (i + length > n)
            return i;
        const uchar second = uchar(bytes[i + 1]);
        if (second < low || second > high)
            return i;
        for (int k = 2; k < length; ++k)
            if ((uchar(bytes[i + k]) & 0xC0) != 0x80)
                return i;
        i += length;
    }
    return -1;
}

} // namespace

QString dataSetFileName(DataSetFile file)
{
    return QString::fromLatin1(fileOf(file).name);
}

// The prefix is trimmed, so one of blanks only gives the plain file name directly under Datapath.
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
    // A plain * on the join would bring in the columns of Sales as well, and the rows would no
    // longer match the columns of the SalesLines table.
    const QString all = file == DataSetFile::SalesLines ? QStringLiteral("SalesLines.*") : QStringLiteral("*");
    std::vector<Value> values;
    auto rs = db.OpenRecordset(rowsQuery(file, firstDay, lastDay, all, &values), values, dbOpenSnapshot);
    // The schema depends on useSAP. A table it does not hold gives an empty column list in place
    // of a null access.
    const TableSpec *table = findTable(currentSchema(useSAP), QLatin1String(s.table));
    return snapshotOf(*rs, table ? table->columns : std::vector<ColumnSpec>{});
}

// Works in two passes, each adding one message per affected column of a row: first the characters
// of the loaded rows, then the stored bytes. Only the first bad place in a value is named. An
// empty list means that neither pass found anything.
QStringList unwritableTexts(Database &db, PersistedRecordset &rows, DataSetFile file, qint32 firstDay, qint32 lastDay)
{
    QStringList found;
    if (rows.RecordCount() == 0)
        return found;
    // A column the recordset lacks gives an empty text, so the message is still made, only without
    // that number.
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
            // Padded to four digits: 11 becomes 000B and is shown as U+000B.
            const QString code = QString::number(bad, 16).toUpper().rightJustified(4, QLatin1Char('0'));
            const QString what = bad < 0x20 ? QStringLiteral("et usynlig kontrolltegn (U+%1)").arg(code)
                                            : QStringLiteral("et tegn som ikke er gyldig tekst (U+%1)").arg(code);
            found << QStringLiteral("%1, kolonnen %2: %3").arg(placeOf(file, text), rows.fieldName(c), what);
        }
    }
    // The loop left the recordset past its last row; the caller gets it back on the first one.
    rows.MoveFirst();

    // Bytes that are no UTF-8 reach the rows already replaced (U+FFFD), so
    // the stored bytes of every text of the same rows are read as they are.
    const QString table = QLatin1String(fileOf(file).table);
    const QStringList keys = placeKeys(file);
    QStringList columns;
    for (const QString &key : keys)
        columns << QStringLiteral("%1.%2").arg(table, quoteName(key));
    for (int c = 0; c < rows.fieldCount(); ++c) {
        const QString column = table + QLatin1Char('.') + quoteName(rows.fieldName(c));
        // The hex form carries the bytes through as plain ASCII, untouched by text decoding.
        // Values stored as numbers or blobs yield no bytes and so raise no message.
        columns << QStringLiteral("hex(CASE WHEN typeof(%1) = 'text' THEN %1 END)").arg(column);
    }
    std::vector<Value> values;
    auto bytes = db.OpenRecordset(rowsQuery(file, firstDay, lastDay, columns.join(QStringLiteral(", ")), &values), values,
                                  dbOpenForwardOnly);
    // The position in keys is also the position in the result, because the key columns were
    // selected first.
    const auto key = [&](const char *name) {
        const int at = int(keys.indexOf(QLatin1String(name)));
        return at < 0 ? QString() : bytes->value(at).toText();
    };
    for (; !bytes->Eof(); bytes->MoveNext()) {
        for (int c = 0; c < rows.fieldCount(); ++c) {
            // The checked columns follow the keys: for SalesLines, with three keys, column 0 of
            // rows stands at position 3.
            const Value stored = bytes->value(int(keys.size()) + c);
            if (stored.isNull())
                continue;
            const QByteArray utf8 = QByteArray::fromHex(stored.toText().toLatin1());
            const qsizetype at = firstIllFormedUtf8(utf8);
            if (at < 0)
                continue;
            // Shows at most three bytes from the bad place on, such as "ED A0 80", and fewer when
            // the text ends before that.
            const QString shown = QString::fromLatin1(utf8.mid(at, 3).toHex(' ').toUpper());
            found << QStringLiteral("%1, kolonnen %2: et tegn som ikke er gyldig tekst (bytene %3)")
                         .arg(placeOf(file, key), rows.fieldName(c), shown);
        }
    }
    bytes->Close();
    return found;
}

// Takes the same condition and values as the Sales file, in rising order of ID, so the list names
// the sales of that file as long as the table has not changed in between.
std::vector<qint32> dataSetSales(Database &db, qint32 firstDay, qint32 lastDay)
{
    std::vector<qint32> ids;
    auto rs = db.OpenRecordset(QStringLiteral("SELECT ID FROM Sales WHERE ") + SalesCondition + QStringLiteral(" ORDER BY ID"),
                               salesValues(firstDay, lastDay), dbOpenForwardOnly);
    for (; !rs->Eof(); rs->MoveNext())
        ids.push_back(qint32(rs->value(0).toInteger()));
    return ids;
}

// Passes the condition without its closed-sale part, since SalesCondition would leave out the very
// sales asked for here.
QString dataSetOpenSales(Database &db, qint32 firstDay, qint32 lastDay)
{
    return openSalesText(openSales(db, Unsettled, unsettledValues(firstDay, lastDay)));
}

} // namespace br
