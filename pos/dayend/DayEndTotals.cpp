/*
 * Sums the unsettled sales of a range of days from the database, as the calculated side of the
 * day-end. calculatedTotals gives three sums in one row and calculatedTenders one sum for each
 * transaction type; both filter the sales alike, and a change to one filter has to be made in the
 * other, or the rows no longer add up to the total. countedTenders decides which types belong to
 * the second sum. Values are bound by position, so each value list must follow the question marks
 * of its statement.
 */
#include "dayend/DayEndTotals.h"

#include "dayendfiles/DayEndOmissions.h"
#include "sales/Codes.h"
#include "db/Database.h"

#include <QStringList>

namespace br {

CalculatedTotals calculatedTotals(Database &db, qint32 firstDay, qint32 lastDay, bool loansToo)
{
    const TotalsQuery q = calculatedTotalsQuery(firstDay, lastDay, loansToo);
    // An aggregate without GROUP BY gives one row even when no line matches, so the row is read
    // without testing Eof; the sums are then Null.
    auto rs = db.OpenRecordset(q.sql, q.values, dbOpenSnapshot);
    return {rs->value(0), rs->value(1), rs->value(2)};
}

TotalsQuery calculatedTotalsQuery(qint32 firstDay, qint32 lastDay, bool loansToo)
{
    // The other tenders are those with a row of their own (countedTenders),
    // the first named card's lines taken in only. A payment key without a
    // name (20, 28, 29) has no row to type it in and no account to post its
    // difference on, so it is not counted here: "Annet" is the sum of the
    // rows, and its difference the sum of theirs.
    const int card1 = code(TransTypeCode::Card1);
    std::vector<Value> rowTypes;
    // Card1 is kept out of the list because it has a condition of its own on the sign of the
    // amount.
    for (const CountedTender &t : countedTenders())
        if (t.type != TransTypeCode::Card1)
            rowTypes.emplace_back(code(t.type));
    QStringList marks;
    // One mark for each type: the ten counted tenders less Card1 give nine.
    for (size_t i = 0; i < rowTypes.size(); ++i)
        marks << QStringLiteral("?");
    // One pass over the lines for the three sums.
    const QString sql = QStringLiteral(
        "SELECT SUM(CASE WHEN SalesLines.TransType >= ? AND SalesLines.TransType <= ? THEN SalesLines.Amount END), "
        "SUM(CASE WHEN SalesLines.TransType IN (%1) "
        "OR (SalesLines.TransType = ? AND SalesLines.Amount < ?) THEN SalesLines.Amount END), "
        "SUM(CASE WHEN SalesLines.TransType = ? OR SalesLines.TransType = ? THEN SalesLines.Amount END) "
        "FROM Sales INNER JOIN SalesLines ON SalesLines.SalesID = Sales.ID "
        "WHERE Sales.SalesType IN (?, ?, ?, ?) AND Sales.SalesStatus = ? AND Sales.SalesDate >= ? AND Sales.SalesDate <= ? "
        "AND ").arg(marks.join(QStringLiteral(", "))) + closedSaleCondition();
    // Same order as the marks: two for the cash range, nine tenders, Card1 with its limit 0, two
    // payment types, four sales types, the status and two days. That makes 22 values before those
    // of the closed-sale condition.
    std::vector<Value> values{code(TransTypeCode::Cash), code(TransTypeCode::Change)};
    values.insert(values.end(), rowTypes.begin(), rowTypes.end());
    // The -1 fills the places of the two loan types when they are not wanted, so the statement
    // keeps four marks whatever loansToo says.
    values.insert(values.end(), {card1, 0, code(TransTypeCode::AdvancePayment), code(TransTypeCode::InvoicePayment),
                                 code(SalesTypeCode::Completed), code(SalesTypeCode::Credit),
                                 loansToo ? code(SalesTypeCode::Loan) : -1,
                                 loansToo ? code(SalesTypeCode::GoodsReceived) : -1,
                                 code(SalesStatusCode::NotSettled), firstDay, lastDay});
    // These come last because closedSaleCondition ends the statement.
    const std::vector<Value> closed = closedSaleValues();
    values.insert(values.end(), closed.begin(), closed.end());
    return {sql, std::move(values)};
}

const std::vector<CountedTender> &countedTenders()
{
    // The rows follow the dialog's order, not the box numbers: Card6 and Card7 use boxes 20 and
    // 21, since 18 and 19 belong to Credit and IOU. The list is built once, so references to it
    // stay valid.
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
    // Card1 stands after the days here, because its condition follows them in this statement.
    std::vector<Value> values{code(SalesTypeCode::Completed), code(SalesTypeCode::Credit),
                              loansToo ? code(SalesTypeCode::Loan) : -1,
                              loansToo ? code(SalesTypeCode::GoodsReceived) : -1,
                              code(SalesStatusCode::NotSettled), firstDay, lastDay, code(TransTypeCode::Card1)};
    const std::vector<Value> closed = closedSaleValues();
    values.insert(values.end(), closed.begin(), closed.end());
    // The sign test touches Card1 alone: lines of -200 and 50 give -200 for Card1 but -150 for
    // Card2. Types without a row in the dialog, cash among them, are returned too, and the caller
    // picks those it needs.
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
    // The test on SalesDate keeps sales with date 0 from becoming the first day. Loans and goods
    // received are included here whichever day-end is going to run.
    auto rs = db.OpenRecordset(QStringLiteral("SELECT MIN(SalesDate), MAX(SalesDate) FROM Sales "
                                              "WHERE SalesStatus = ? AND SalesDate > 0 AND SalesType IN (?, ?, ?, ?)"),
                               {code(SalesStatusCode::NotSettled), code(SalesTypeCode::Completed),
                                code(SalesTypeCode::Credit), code(SalesTypeCode::Loan),
                                code(SalesTypeCode::GoodsReceived)},
                               dbOpenSnapshot);
    // MIN over no sales still gives a row, holding Null, so the Null test is the one that finds an
    // empty table.
    if (rs->Eof() || rs->value(0).isNull())
        return std::nullopt;
    return std::make_pair(qint32(rs->value(0).toInteger()), qint32(rs->value(1).toInteger()));
}

} // namespace br
