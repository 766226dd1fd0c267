#pragma once

#include "base/Value.h"
#include "sales/Codes.h"

#include <QtGlobal>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace br {

class Database;

// What the database holds for the day-end dialog. Every sum is one grouped
// query over the Sales date index and the lines' SalesID index, its values
// bound; a sum over no line is Null.

// The tenders of the unsettled completed and credit sales of the days
// firstDay to lastDay (yyyymmdd), as stored (negative for money taken in).
// A sale still open (no "TOTAL" line: another till's, with a card part
// approved) is left out as the day-end leaves it out: its money counted
// today shows as a difference that its posting evens out at the day-end
// after its close, where counting it twice would book it never;
// with `loansToo` also those of loans and goods received, for the Visma
// Business day-end, which posts every tender of those too (a deposit on a
// loan is money in the drawer that the run books).
struct CalculatedTotals
{
    // Cash and change given (transaction types 10 and 11).
    Value cash = Value::null();
    // The tenders with a row of their own in the dialog (countedTenders):
    // bank card, credit, IOU and the seven named cards; of the first named
    // card only the lines taken in (negative). The payment keys without a
    // name (20, 28, 29) have no row and no difference account, and are not
    // here: the day-end lists their money as not posted.
    Value other = Value::null();
    // Advance and invoice payments (14 and 15).
    Value payments = Value::null();
};
CalculatedTotals calculatedTotals(Database &db, qint32 firstDay, qint32 lastDay, bool loansToo = false);
// The one statement calculatedTotals runs, with the values it binds in order.
struct TotalsQuery
{
    QString sql;
    std::vector<Value> values;
};
TotalsQuery calculatedTotalsQuery(qint32 firstDay, qint32 lastDay, bool loansToo = false);

// The tenders the operator types a total of in the dialog, each in the
// amount box of its row (FrmDayEnd::Amount), in the dialog's order: the bank
// card, the seven named cards, the IOU notes and the credit sales. Cash is
// counted apart. Each row has its own difference, counted plus calculated;
// the report shows them row by row and the Visma Business day-end posts
// them row by row (credit sales count no money and are not posted).
struct CountedTender
{
    int box;
    TransTypeCode type;
};
const std::vector<CountedTender> &countedTenders();

// What the days hold of each tender type, over the sales calculatedTotals
// takes (of the first named card only the lines taken in), by type; a type
// without lines is missing.
std::map<int, double> calculatedTenders(Database &db, qint32 firstDay, qint32 lastDay, bool loansToo = false);

// The first and the last day (yyyymmdd) that holds an unsettled sale of a
// kind the day-end settles (completed, credit, loan, goods received); none
// when there is no such sale.
std::optional<std::pair<qint32, qint32>> unsettledDays(Database &db);

} // namespace br
