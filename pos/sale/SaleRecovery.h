#pragma once

namespace br {

// Finishes, at start, what a crash, a power cut or the operator's Exit left
// of this till's sales (Sales.PointID).
//
// First the card payments left between the terminal and their booking
// (CardPayments.h), oldest first: an approval whose sale is still
// unfinished is booked on it as the card tender books it, and said; one
// whose sale cannot take it (none yet, closed, cancelled) is told with its
// amount, card, reference and time, to be cancelled on the terminal; a
// payment the terminal never answered is told, to be checked there. A
// record the till cannot have written (an amount not above 0 or above what
// its sale owed, no time sent, a type its card does not give, a state it
// never writes, one approval twice) is booked on nothing: it is told with
// what it holds and why, at every start, until the operator answers Yes (No
// is the default) that it is checked at the terminal; it is then marked
// handled, kept in its table, and neither booked nor shown again.
//
// Then the sales neither closed nor cancelled (SalesType 0, or completed by
// a card approval without their "TOTAL" line; not "<*** AVBRUTT ***>"),
// oldest first, one at a time on the sale screen: each is shown as the open sale, from its stored lines. One
// that its tenders have paid is said and closed (CloseSale: its closing
// lines, type, stock and receipt). One still owed is put to the operator as
// the reset puts an open sale (SaleReset: "Skal salget avbrytes?", here with
// No, keeping the sale, as the default; a card payment the terminal approved
// on it is named before it can be cancelled); when it is kept, it stays the
// open sale and the rest wait for the next start. A
// sale with nothing owed and nothing paid is left as the reset leaves it.
//
// True when it has started the sale screen's next sale itself (or left a
// kept sale open), so the caller starts none of its own.
bool RecoverOpenSales();

} // namespace br
