#pragma once

#include "base/Value.h"
#include "dayendfiles/DayEndOmissions.h"

#include <QString>

#include <functional>
#include <vector>

namespace br {

class Database;

// The money a day-end road would post on an account setting that holds no
// account (isNoAccount), named by sale and amount before anything is
// written. The Visma roads refuse such a run: the setting is filled in and
// the run made again, so no money reaches a row without an account and
// none is left out of the books.

// The Options value of a column by name (Null for one the row lacks).
using OptionLookup = std::function<Value(const QString &column)>;

// The money lines that post on `setting`, of the sales `salesCondition`
// (on Sales, its values in `values`) selects, summed per sale and kind, those
// of 0 passed over, under a heading naming the setting by its label and
// what it holds ("'Konto for Kontanter' er tom eller 0:"):
//   - a tender account (CashAccount, BankAccount, IOUAccount, Card1Account
//     to Card7Account): its tenders as taken ("Bong 12: Kontanter 250,00", the key
//     by its name setting), change with cash;
//   - Long1: the rounding lines ("Bong 12: avrunding 0,40");
//   - SalesAccount: the product and return lines whose own account is 0
//     ("Bong 12: produkt A1 100,00");
//   - DebitCostAccount, CreditCostAccount: the cost (CostPrice × Qty) of the
//     product and return lines without an account of their own;
//   - DetailedCustomerTransactionsAccount: the products of each completed
//     sale to a customer.
// Any other setting gives an empty group.
LeftOutGroup moneyWaitingForAccount(Database &db, const QString &setting, const QString &salesCondition,
                                    const std::vector<Value> &values, const OptionLookup &option);

// The account setting of a tender type, empty for a type without one.
QString tenderAccountSetting(qint64 transType);

// The refusal: "Disse beløpene venter på en konto. …", the groups, and what
// to do; `after` closes it (what the road leaves as it was).
QString accountsWaitingText(const std::vector<LeftOutGroup> &groups, const QString &after);

} // namespace br
