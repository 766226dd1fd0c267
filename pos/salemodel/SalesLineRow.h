#pragma once

#include "sales/Codes.h"
#include "base/Value.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace br {

class Recordset;

// One row of SalesLines as a writer of a sale line fills it. SalesID, LineNo
// and TransType are always stored; every other column is stored only when
// set, and keeps the table's default (Null) otherwise, so a text or tender
// line leaves the product columns empty.
struct SalesLineRow
{
    qint64 SalesID = 0;
    qint64 LineNo = 0;
    TransTypeCode TransType = TransTypeCode::Text;

    std::optional<QString> ProductID;
    std::optional<QString> Description;
    std::optional<double> Factor;
    std::optional<double> Qty;
    std::optional<double> Price;
    std::optional<double> OriginalPrice;
    std::optional<double> CostPrice;
    std::optional<double> CostAmount;
    std::optional<double> Discount;
    std::optional<double> DiscountAmount;
    std::optional<double> Amount;
    Value VATCode; // a number, or the accounting system's text code (SAP); Empty: not stored
    std::optional<double> VATAmount;
    std::optional<qint64> SalesAccount;
    std::optional<qint64> DebitCostAccount;
    std::optional<qint64> CreditCostAccount;
    std::optional<QString> SerialNumber;
    std::optional<QString> CUR;
    std::optional<QDateTime> DateTime;
    std::optional<qint64> SalesDate; // yyyymmdd
    std::optional<qint64> SalesTime; // HHMM as a number
    std::optional<double> RoomNumber;
    std::optional<double> TableNumber;
    std::optional<qint64> CheckSum;
    std::optional<QString> String1;
    std::optional<qint64> Long4; // 2 marks a sub-product line
};

// A line of the sale SalesID as every writer of a sale's lines begins it:
// numbered LineNo, of the given kind, stamped with the clock (DateTime,
// SalesDate, SalesTime) and the till's currency (CUR, gs().CurrencyCode
// through NullToSpace).
SalesLineRow newSalesLine(qint64 SalesID, qint64 LineNo, TransTypeCode type);

// Appends the row through the SalesLines cursor gs().rsSalesLines, or the
// given cursor on SalesLines. The cursor's current row stays as it was. A
// value that a column refuses (a text longer than the column, a number out of
// its range) is the database layer's DbError, and nothing is stored.
void appendSalesLine(const SalesLineRow &row);
void appendSalesLine(Recordset &lines, const SalesLineRow &row);

} // namespace br
