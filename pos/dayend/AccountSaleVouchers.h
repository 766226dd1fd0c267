#pragma once

namespace br {

class DayEndContext;
class Recordset;

// The account sales of a receipt line, on the sale's customer account
// (Sales.CustomerID): a credit-sale line as "Kredittsalg" (voucher type 11;
// when Options.CreditToOrder sends credit sales as orders, only the part of
// it that pays the sale's advance and invoice payments, which no order
// holds, and nothing when it has none), an advance
// payment as "Forskuddsbetaling" (3), an invoice payment as "Betaling" (3,
// the line's invoice reference String1 in AgRef). A line amount of 0 or
// less debits the customer, a positive one credits it. Other lines give
// nothing.
void WriteAccountSaleVoucher(DayEndContext &ctx, const Recordset &sale, const Recordset &line);

// After a sale's lines. With Options.DetailedCustomerTransactions, a
// completed sale to a customer (CustomerID above 0) whose product and
// return lines do not total 0 gives "Kontantsalg til reskontro" between the
// customer and the interim account Options.DetailedCustomerTransactionsAccount:
// a total of 0 or less debits the customer, a positive one credits it.
// Every sale counts as vouchers found (hasVouchers).
void WriteCustomerLedgerVoucher(DayEndContext &ctx, const Recordset &sale);

// After the last sale, when Options.DifferenceAccount is set: each
// difference between counted and calculated, dated today, between the
// difference account and the account of what was counted, so the batch
// balances and the counted tender's account holds what was counted. A
// shortage debits the difference account, a surplus credits it; a
// difference of 0 writes nothing. First the cash (the dialog's cash
// difference, on CashAccount), then each tender the dialog counts in a box
// of its own: the bank card, the seven named cards and the IOU, each its
// typed amount against what the days' completed and credit sales hold of it
// (as the dialog calculates it), on its balance account. The typed total of
// credit sales counts no money and is not posted.
void WriteDifferenceVoucher(DayEndContext &ctx);

} // namespace br
