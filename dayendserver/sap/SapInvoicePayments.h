#pragma once

#include <vector>

namespace br {

struct SaleLine;

// The lines of a sale's payment entry: the payments and tenders (10 to 19),
// the named cards (21 to 27) and the rounding line.
bool isPaymentRow(const SaleLine &line);

// Whether the run posts the sale on a journal entry of its payment rows
// (PostSalePayments): a sale that pays earlier invoices or pays in advance
// (14, 15) and has no product line (1, 2) or is of a kind that makes no
// document; and a completed or credit sale of money alone, no product line
// but a tender row that moves money (a card's cash-back, cash taken and
// handed back): no document carries its tenders, so this entry does.
bool postsPaymentEntry(int salesType, const std::vector<SaleLine> &lines);
// The same rule on what the sale's lines hold: a product line, an invoice
// or advance payment, a row that moves money (movesMoney).
bool postsPaymentEntry(int salesType, bool products, bool payments, bool money);
// A payment row other than the rounding line, with an amount.
bool movesMoney(const SaleLine &line);

// The journal entry of a sale that only pays earlier invoices or pays in
// advance, or holds money alone (postsPaymentEntry), built from the sale's payment lines in the data set's lines file
// (types 10 to 19 and the named cards 21 to 27, in line order), whatever
// the server's own till database holds, and from the sale's customer in the
// sales file (rsDayEndSales; the run stands on the sale): the
// invoice-payment line (15) and the advance payment (14) on the customer's
// receivable account, each tender on the account of its
// means of payment, and the rounding line ("Avrunding", TransType 0) on the
// rounding account Options.Long1, so a rounded payment balances; the dates
// of the last line read and the memo of the last payment line. Nothing
// when the sale has no such line, or without a logged-on company (a dry
// run). A refused entry is told as a payment entry's is, saved as
// "<JdtNum>.xml" (sign position) or, without a number, as
// "SAP_ERR_JE_<sale>.xml" in the program folder, and sets DayEndFailed; a
// last error is reported as a payment entry's. Ref2 of the entry is
// sap().postingReference.
void PostSalePayments(int ID);

} // namespace br
