#pragma once

namespace br {

class DayEndContext;
class Recordset;
struct LeftOutGroup;

// The tenders of the settled sales, on their balance accounts of Options:
// the IOU (IOUAccount), cash and change (CashAccount), the bank card
// (BankAccount) and the seven named cards (Card1Account .. Card7Account).
// Other lines, the unnamed card numbers among them, are not posted here.

// The other side is 0, but for the tenders of a credit sale that
// Options.CreditToOrder sends as an order: they pay towards the invoice of
// the order and take the customer's number (Sales.CustomerID). A credit
// sale posted as a sale has its products among the sales vouchers and its
// credit line on the customer, so its tenders are posted as those of a
// completed sale; so each tender counts once and the batch balances.

// Without details: one row per date, sale type, tender type and, for credit
// sales sent as orders, customer, from one grouped query over the completed
// and credit sales of the days. A total of 0 or less debits the tender's
// account, a positive one credits it. Texts "Kontanter", "Tilbake", "Bank",
// and the IOU's and cards' names; the IOU has voucher type 1, the others
// Options.VoTp. Sets hasVouchers when the query finds groups.
void WritePaymentTotals(DayEndContext &ctx);

// With details: one row for a tender line of a sale, on the same side rule.
// The IOU and the cards: voucher type 3,
// their name, a blank and the line's description as text, the sale's
// OurRef as reference; cash, change and bank card: voucher types 10, 11 and
// 12, "Kontanter", "Tilbake" and "Bankkort", and "BONG" with the receipt
// number as reference.
void WriteDetailedPayment(DayEndContext &ctx, const Recordset &sale, const Recordset &line);

// The tenders of the run's sales that neither form posts, for the question
// before anything is written: the payment keys without an account setting
// (20, 28, 29), per sale and key. An account setting that is empty or 0 is
// asked about as the run's missing accounts.
LeftOutGroup TendersWithoutAccount(const DayEndContext &ctx);

} // namespace br
