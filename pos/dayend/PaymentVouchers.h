#pragma once

namespace br {

class DayEndContext;
class Recordset;

// The tenders of the settled sales, on their balance accounts of Options:
// the IOU (IOUAccount), cash and change (CashAccount), the bank card
// (BankAccount) and the seven named cards (Card1Account .. Card7Account).
// Other lines, the unnamed card numbers among them, are not posted here.

// Without details: one row per date, sale type, tender type and, for credit
// sales, customer, from one grouped query over the completed and credit
// sales of the days. A total of 0 or less debits the tender's account, a
// positive one credits it; the other side is 0 for completed sales and the
// customer's number for credit sales. Texts "Kontanter", "Tilbake", "Bank",
// and the IOU's and cards' names; the IOU has voucher type 1, the others
// Options.VoTp. Sets hasVouchers when the query finds groups.
void WritePaymentTotals(DayEndContext &ctx);

// With details: one row for a tender line of a sale, on the same side rule
// with nothing on the other side. The IOU and the cards: voucher type 3,
// their name, a blank and the line's description as text, the sale's
// OurRef as reference; cash, change and bank card: voucher types 10, 11 and
// 12, "Kontanter", "Tilbake" and "Bankkort", and "BONG" with the receipt
// number as reference.
void WriteDetailedPayment(DayEndContext &ctx, const Recordset &sale, const Recordset &line);

} // namespace br
