#pragma once

#include <QtGlobal>

namespace br {

// Stored sale documents: the open sale saved as a quote, a loan or goods
// received; stored quotes, stored sales and a room's open bills brought back
// into the open sale, each stored product line entered as if typed.

// Saving needs an open sale: without one (nothing entered, or the last sale
// closed) it is refused with a message and no stored sale is touched.

// Quote (Ctrl+T): the customer search opens for a sale without a customer of
// its own; with still no customer number, a name is asked. After "Skal dette
// registreres som et tilbud?" the sale is stored as type 3 and closed
// (routine CloseSale, which leaves a quote without closing lines).
void mnuProcSaveAsQuote_Click();
// Loan (Ctrl+U): as the quote, but a loan needs a customer number; type 4.
void mnuProcSaveAsLoan_Click();
// Goods received (Alt+V, Ctrl+M): after "Skal dette registreres som
// varemottak?" the sale becomes type 6 for customer 0 "<VAREMOTTAK>"; its
// product and return lines become type 60 at cost price and raise the stock
// of the products the till keeps stock of; its other lines are deleted. All
// of it in one transaction; then the sale is closed.
void RegisterGoodsReceived();
void mnuProcGoodsReceived_Click();

// Ctrl+H: the product and return lines of a stored receipt (any kind) join
// the open sale with their stored values, and its customer is shown when the
// register has it. The stored receipt is not changed.
void mnuProcRetrieveQuote_Click();

// The pick of the open-order search: a fresh sale (SaleReset, which may ask
// to cancel the open one) takes the product and return lines of the stored
// sale, priced afresh. Refused while the kept sale holds tenders. A kept sale
// that takes the lines loses its own, on the screen and in the database.
void SaleInsert(qint32 Bong);

// Ctrl+A: the product lines of every open bill of a room join the open sale
// (whatever the dynamic product search is set to), the customer of the last
// bill is shown, and the bills are noted for SettleRoomBills.
void RetrieveRoomBill();
// Marks settled (type 99) the room bills this sale took over, and only
// those: not a bill charged to the room after they were retrieved. Closing
// the sale calls it (routine SettleRoomBills). Fails on any database error.
void SettleRoomBills();

} // namespace br
