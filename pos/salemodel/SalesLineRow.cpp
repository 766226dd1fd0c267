/*
 * Builds and stores rows of SalesLines. A writer starts with newSalesLine, sets the fields its
 * kind of line has, and hands the row to appendSalesLine, which copies it into a new record of the
 * cursor. Optional fields left unset are not written, so the table's defaults stand.
 */
#include "salemodel/SalesLineRow.h"

#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "db/Recordset.h"

namespace br {

namespace {

// Unset and zero differ: a Discount of 0.0 is written as 0, while an unset one leaves the column
// untouched.
template <class T>
void put(Recordset &rs, const QString &column, const std::optional<T> &v)
{
    if (v)
        rs.setValue(column, Value(*v));
}

} // namespace

SalesLineRow newSalesLine(qint64 SalesID, qint64 LineNo, TransTypeCode type)
{
    SalesLineRow row;
    row.SalesID = SalesID;
    row.LineNo = LineNo;
    row.TransType = type;
    // One reading of the clock: a line stored at midnight keeps a date and
    // a time of the same moment.
    const QDateTime now = GetNow();
    row.DateTime = now;
    row.SalesDate = DateToYMD(now);
    // As a number the time loses its leading zeros: 00:05 is stored as 5, and 14:30 as 1430.
    row.SalesTime = TimeToHHMM(now).toLongLong();
    row.CUR = NullToSpace(Value(gs().CurrencyCode));
    return row;
}

void appendSalesLine(const SalesLineRow &row)
{
    appendSalesLine(*gs().rsSalesLines, row);
}

// A credit of 250 arrives with Qty -1, Price 250 and Amount -250, and its cost and VAT columns are
// skipped. A field added to SalesLineRow reaches the table only when it gets a line of its own
// here.
void appendSalesLine(Recordset &rs, const SalesLineRow &row)
{
    rs.AddNew();
    rs.setValue(QStringLiteral("SalesID"), Value(row.SalesID));
    rs.setValue(QStringLiteral("LineNo"), Value(row.LineNo));
    put(rs, QStringLiteral("ProductID"), row.ProductID);
    put(rs, QStringLiteral("Description"), row.Description);
    put(rs, QStringLiteral("Factor"), row.Factor);
    put(rs, QStringLiteral("Qty"), row.Qty);
    put(rs, QStringLiteral("Price"), row.Price);
    put(rs, QStringLiteral("OriginalPrice"), row.OriginalPrice);
    put(rs, QStringLiteral("CostPrice"), row.CostPrice);
    put(rs, QStringLiteral("CostAmount"), row.CostAmount);
    put(rs, QStringLiteral("Discount"), row.Discount);
    put(rs, QStringLiteral("DiscountAmount"), row.DiscountAmount);
    put(rs, QStringLiteral("Amount"), row.Amount);
    // VATCode is a Value rather than an optional, so its own Empty state stands for unset.
    if (!row.VATCode.isEmpty())
        rs.setValue(QStringLiteral("VATCode"), row.VATCode);
    put(rs, QStringLiteral("VATAmount"), row.VATAmount);
    put(rs, QStringLiteral("SalesAccount"), row.SalesAccount);
    put(rs, QStringLiteral("DebitCostAccount"), row.DebitCostAccount);
    put(rs, QStringLiteral("CreditCostAccount"), row.CreditCostAccount);
    put(rs, QStringLiteral("SerialNumber"), row.SerialNumber);
    rs.setValue(QStringLiteral("TransType"), Value(code(row.TransType)));
    put(rs, QStringLiteral("CUR"), row.CUR);
    put(rs, QStringLiteral("DateTime"), row.DateTime);
    put(rs, QStringLiteral("SalesDate"), row.SalesDate);
    put(rs, QStringLiteral("SalesTime"), row.SalesTime);
    put(rs, QStringLiteral("RoomNumber"), row.RoomNumber);
    put(rs, QStringLiteral("TableNumber"), row.TableNumber);
    put(rs, QStringLiteral("CheckSum"), row.CheckSum);
    put(rs, QStringLiteral("String1"), row.String1);
    put(rs, QStringLiteral("Long4"), row.Long4);
    rs.Update();
}

} // namespace br
