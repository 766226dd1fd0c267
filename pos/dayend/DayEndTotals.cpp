#include "dayend/DayEndTotals.h"

#include "dayendfiles/DayEndOmissions.h"
#include "sales/Codes.h"
#include "db/Database.h"

namespace br {

CalculatedTotals calculatedTotals(Database &db, qint32 firstDay, qint32 lastDay, bool loansToo)
{
    // One pass over the lines for the three sums.
    static const QString sql = QStringLiteral(
        "SELECT SUM(CASE WHEN SalesLines.TransType >= ? AND SalesLines.TransType <= ? THEN SalesLines.Amount END), "
        "SUM(CASE WHEN (SalesLines.TransType <> ? AND SalesLines.TransType <> ? AND SalesLines.TransType <> ? "
        "AND SalesLines.TransType >= ? AND SalesLines.TransType <= ?) "
        "OR (SalesLines.TransType = ? AND SalesLines.Amount < ?) THEN SalesLines.Amount END), "
        "SUM(CASE WHEN SalesLines.TransType = ? OR SalesLines.TransType = ? THEN SalesLines.Amount END) "
        "FROM Sales INNER JOIN SalesLines ON SalesLines.SalesID = Sales.ID "
        "WHERE Sales.SalesType IN (?, ?, ?, ?) AND Sales.SalesStatus = ? AND Sales.SalesDate >= ? AND Sales.SalesDate <= ? "
        "AND ") + closedSaleCondition();
    const int card1 = code(TransTypeCode::Card1);
    const int advance = code(TransTypeCode::AdvancePayment);
    const int invoice = code(TransTypeCode::InvoicePayment);
    std::vector<Value> values{code(TransTypeCode::Cash), code(TransTypeCode::Change),
                                card1, advance, invoice, code(TransTypeCode::BankCard), CardRangeLast, card1, 0,
                                advance, invoice,
                                code(SalesTypeCode::Completed), code(SalesTypeCode::Credit),
                                loansToo ? code(SalesTypeCode::Loan) : -1,
                                loansToo ? code(SalesTypeCode::GoodsReceived) : -1,
                                code(SalesStatusCode::NotSettled), firstDay, lastDay};
    const std::vector<Value> closed = closedSaleValues();
    values.insert(values.end(), closed.begin(), closed.end());
    auto rs = db.OpenRecordset(sql, values, dbOpenSnapshot);
    return {rs->value(0), rs->value(1), rs->value(2)};
}

const std::vector<CountedTender> &countedTenders()
{
    static const std::vector<CountedTender> rows{
        {12, TransTypeCode::BankCard}, {13, TransTypeCode::Card1}, {14, TransTypeCode::Card2},
        {15, TransTypeCode::Card3},    {16, TransTypeCode::Card4}, {17, TransTypeCode::Card5},
        {20, TransTypeCode::Card6},    {21, TransTypeCode::Card7}, {19, TransTypeCode::IOU},
        {18, TransTypeCode::Credit},
    };
    return rows;
}

std::map<int, double> calculatedTenders(Database &db, qint32 firstDay, qint32 lastDay, bool loansToo)
{
    std::vector<Value> values{code(SalesTypeCode::Completed), code(SalesTypeCode::Credit),
                              loansToo ? code(SalesTypeCode::Loan) : -1,
                              loansToo ? code(SalesTypeCode::GoodsReceived) : -1,
                              code(SalesStatusCode::NotSettled), firstDay, lastDay, code(TransTypeCode::Card1)};
    const std::vector<Value> closed = closedSaleValues();
    values.insert(values.end(), closed.begin(), closed.end());
    auto rs = db.OpenRecordset(
        QStringLiteral("SELECT SalesLines.TransType, SUM(SalesLines.Amount) FROM Sales INNER JOIN SalesLines "
                       "ON SalesLines.SalesID = Sales.ID WHERE Sales.SalesType IN (?, ?, ?, ?) "
                       "AND Sales.SalesStatus = ? AND Sales.SalesDate >= ? AND Sales.SalesDate <= ? "
                       "AND (SalesLines.TransType <> ? OR SalesLines.Amount < 0) AND ")
            + closedSaleCondition() + QStringLiteral(" GROUP BY SalesLines.TransType"),
        values, dbOpenSnapshot);
    std::map<int, double> sums;
    for (; !rs->Eof(); rs->MoveNext())
        sums[int(rs->value(0).toInteger())] = rs->value(1).toDouble();
    return sums;
}

std::optional<std::pair<qint32, qint32>> unsettledDays(Database &db)
{
    auto rs = db.OpenRecordset(QStringLiteral("SELECT MIN(SalesDate), MAX(SalesDate) FROM Sales "
                                              "WHERE SalesStatus = ? AND SalesDate > 0 AND SalesType IN (?, ?, ?, ?)"),
                               {code(SalesStatusCode::NotSettled), code(SalesTypeCode::Completed),
                                code(SalesTypeCode::Credit), code(SalesTypeCode::Loan),
                                code(SalesTypeCode::GoodsReceived)},
                               dbOpenSnapshot);
    if (rs->Eof() || rs->value(0).isNull())
        return std::nullopt;
    return std::make_pair(qint32(rs->value(0).toInteger()), qint32(rs->value(1).toInteger()));
}

} // namespace br
