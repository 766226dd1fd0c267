#pragma once

#include <QString>

namespace br {

// The states a stored sale is in, as its Sales row and its lines tell them.
// Each state is written by one road; every other road reads it through the
// conditions below, so that no road takes one state for another.
//
// | state                      | Sales row and lines                                | written by                      | changed by                         | day-end roads and dialog                 |
// |----------------------------|----------------------------------------------------|---------------------------------|------------------------------------|------------------------------------------|
// | in progress                | type 0, no "TOTAL" line, not cancelled             | the sale, line by line          | close, cancel, own till's recovery | not counted; the till's own business      |
// | interrupted after payment  | as in progress, its tenders pay it                 | a tender whose close was cut    | own till's recovery: closed        | not counted                               |
// | completed / credit         | type 1 / 2 with a "TOTAL" line                     | the close, with its tenders     | a day-end (settled), the XML check | taken; settled with status 1              |
// | card-completed, not closed | type 1, no "TOTAL" line                            | a card approval                 | own till's recovery                | listed as not finished; money on it named |
// | left owing nothing         | as in progress, its total 0 or below, no money     | F4 (a return or exchange left)  | nothing                            | not counted; nothing to name              |
// | cancelled                  | type 0, name "<*** AVBRUTT ***>", money kept       | cancel (F4, a new sale, recovery)| nothing                            | left out; money on it named               |
// | taken out by a check       | type 0 with a "TOTAL" line, not cancelled          | the XML day-end's receipt check | nothing (entered again as new)     | left out; money on it named               |
// | quote, loan, room bill,    | type 3, 4, 5/99, 6 (a quote and goods received are | their own close                 | a day-end takes loans and goods    | a type a road does not take: money named  |
// | goods received             | stored closed, without a "TOTAL" line)             |                                 | received; room bills by payment    |                                           |
//
// Recovery at a till's start takes only the in-progress and card-completed
// sales of its own point of sale (PointID); a taken-out or cancelled sale is
// never shown, closed, printed or cancelled again.

// Sales.CustomerName of a cancelled sale.
inline const QString &cancelledSaleName()
{
    static const QString name = QStringLiteral("<*** AVBRUTT ***>");
    return name;
}

// SQL conditions on a row of Sales (the table named "Sales"); they bind no
// values.
// The sale has its closing "TOTAL" line.
QString saleHasTotalLine();
// Cancelled.
QString saleIsCancelled();
// Set back to type 0 by a day-end check after its close: out of every road
// until entered again as a new sale.
QString saleIsTakenOut();

} // namespace br
