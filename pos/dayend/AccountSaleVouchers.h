#pragma once

namespace br {

class DayEndContext;
class Recordset;

// The account sales of a receipt line, on the sale's customer account
// (Sales.CustomerID): a credit-sale line as "Kredittsalg" (voucher type 11;
// not when Options.CreditToOrder sends credit sales as orders), an advance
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

// After the last sale: the cash difference and the difference of the other
// tenders together, dated today, on Options.DifferenceAccount (a shortage
// debits it); nothing when they total 0 or no account is set.
void WriteDifferenceVoucher(DayEndContext &ctx);

} // namespace br
