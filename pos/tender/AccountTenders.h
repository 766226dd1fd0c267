#pragma once

namespace br {

// The tenders that book the open sale to an account instead of money taken
// at the till. Each shows its line (AddReceiptLine, tender kind), writes its
// changes to the sale's Sales row and stores its own SalesLines row under the
// line number the grid shows.

// Credit sale (F12): the whole rounded amount due to the account of the
// sale's customer. Without a customer of its own (blank or the default
// customer) the customer search opens; still none ends it silently. After
// "Skal dette registreres på kreditt?" it asks the references that
// Options.CashRef, ProjectRef and YourRef switch on (cut to 128, 20 and 16
// characters), stores Sales.SalesType 2 and a line of type 13, and closes
// the sale (routine CloseSale).
void cmdCredit_Click();

// Advance payment (Ctrl+F10): money received in advance adds to what is due
// (type 14, quantity 1, a positive amount); the sale stays open. Needs a
// customer of its own, as the credit sale.
void EditAdvancePayment();

// Invoice payment (Ctrl+F12): money received against an invoice adds to what
// is due (type 15), with the invoice number in Sales.OurRef and the line's
// String1; the sale stays open. The default customer is accepted.
void EditInvoicePayment();

// Room charge (Ctrl+R): the whole rounded amount due to a hotel room (type
// 30); the sale becomes an open room bill of that room (Sales.SalesType 5)
// and is closed. A room number of 0 (a blank, cancelled or non-numeric
// answer, or one beyond 32 bits) ends it silently; a negative one is asked
// about and not booked.
void ChargeToRoom();

} // namespace br
