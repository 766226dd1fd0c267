#pragma once

#include "base/Value.h"

#include <QString>

#include <vector>

namespace br {

class DayEndContext;

// The sales whose products, rounding and cost the sales vouchers post, as a
// condition on Sales with its values.
QString postedSalesCondition();
std::vector<Value> postedSalesValues(const DayEndContext &ctx);

// The first voucher step of the day-end: the batch header, then the totals
// of the closed unsettled completed sales (and credit sales, unless
// Options.CreditToOrder sends them as orders) of the days, each a grouped
// query:
// - "Salg" per date, sales account and tax code of the product and return
//   lines (a line without a sales account, or with a negative one, is left
//   out and noted in the context's leftOut; 0 posts to Options.SalesAccount,
//   and a tax code not above 0 takes Options.DefaultVATCode);
// - "Avrunding" per date of the rounding lines, on Options.Long1, also on a
//   day of payments without products;
// - with Options.CostAccounting, "Solgte varers kost" per date, cost account
//   and tax code, cost price times quantity, on the debit cost accounts and
//   then on the credit cost accounts (Options.DebitCostAccount and
//   Options.CreditCostAccount for lines without one).
// A positive total goes to the kind's usual side (credit; debit for the
// debit cost account), a negative one to the other; a total of 0 writes no
// row. Groups come in date and account order. Sets hasVouchers when the
// sales or a cost query finds groups.
void WriteSalesVouchers(DayEndContext &ctx);

} // namespace br
