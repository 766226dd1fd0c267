#pragma once

#include "recordset/PersistedRecordset.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace br {

class Database;

// The files of a day-end data set, each saved after the prefix, in this order.
enum class DataSetFile { Sales, SalesLines, NewCustomers, ChangedCustomers, NewProducts, ChangedProducts };

// The file's own name ("DayEndSales.XML" ...).
QString dataSetFileName(DataSetFile file);
// Datapath & "\" & prefix & the file's own name, the prefix trimmed, as a
// local path.
QString dataSetPath(const QString &prefix, DataSetFile file);
// The four master-data files, in the order they are written.
const std::vector<DataSetFile> &masterDataFiles();

// The rows of one data-set file as the till's database holds them now:
// every column of the table in the table's order, typed by the till's schema
// (customer numbers as texts on an SAP till). Sales and lines are the
// closed unsettled completed and credit sales of the days (yyyymmdd,
// bound; an open sale waits for a later day-end), by ID,
// and every line of them by SalesID and line ID; master data the rows of
// Status 1 (new) or 2 (changed). DbError on failure.
PersistedRecordset dataSetRows(Database &db, DataSetFile file, qint32 firstDay, qint32 lastDay, bool useSAP);

// Each text of the rows that holds a character the data set's XML cannot
// carry, told so that the operator finds it in the database editor: a
// control character such as U+001A (XML 1.0 has no form for it, not even
// escaped), "Bong 1042, linje 3 (ID 5512), kolonnen Description: et usynlig
// kontrolltegn (U+001A)", and stored bytes that are no UTF-8 (a lone
// surrogate among them), which reading would turn into U+FFFD without a
// word: "Produkt P1, kolonnen Description: et tegn som ikke er gyldig tekst
// (bytene ED A0 80)". A sale by its number, a line by its sale, LineNo and
// ID, a customer or product by its number; in row order, the bytes after
// the characters; the rows are read from their first. U+FFFD stored as
// such is a character like any other. The bytes are read through db with
// the rows' own query (dataSetRows), so in the same read transaction.
QStringList unwritableTexts(Database &db, PersistedRecordset &rows, DataSetFile file, qint32 firstDay, qint32 lastDay);

// The IDs of the sales the sales file holds, ascending.
std::vector<qint32> dataSetSales(Database &db, qint32 firstDay, qint32 lastDay);

// The text naming the open unsettled completed and credit sales of the
// days, which the data set leaves out (openSalesText); empty for none.
QString dataSetOpenSales(Database &db, qint32 firstDay, qint32 lastDay);

} // namespace br
