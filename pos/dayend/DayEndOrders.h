#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace br {

class Database;
class Recordset;

// The day-end's order export: every selected sale becomes one order in the
// order work file (startOrderWorkFile), an H record for the sale and an L
// record for each of its product, return and goods-received lines in line
// order. The caller runs it only when the order box is ticked and the till
// neither works online nor posts to SAP Business One or GLOBAL.
//
// `selectedSales` are the sales the run settles (completed sales, credit
// sales, loans and goods received, by ID); they are walked from the first
// row and stand on it again afterwards. Lines are read through `db`, the
// settings from `options` (OrdTp, CreditToOrder, DeptNo, GrossPrices and the
// head's StockNo). `lineNo` is the order line counter (gs().EDILineNo).
// Nothing in the database changes.
//
// Failures: DbError from the database; an order of more than 32,767 lines
// is a NumberedError 6 (overflow).
void WriteDayEndOrders(Database &db, Recordset &options, Recordset &selectedSales, QByteArray &orderWorkFile,
                       qint32 &lineNo);

} // namespace br
