#pragma once

#include "base/Value.h"

namespace br {

// The customer entry of the sale screen: the customer number, the discount
// field's limit, the customer search and the memo loader.

// Looks the typed customer up (a whole number above 0; a text key with SAP)
// and shows its number, name and discount, asks for the recalculation, shows
// its notification and loads its memo. A number that no customer has, or no
// number at all, brings back the default customer (ShowDefaultCustomer).
void tbCustNo_Validate(bool &Cancel);
// Refuses a discount above 100 percent: the field becomes 0,00, selected.
void tbDiscount_Change();
void tbDescription_Validate(bool &Cancel);
void FindCustomerForm();
// Shows the customer's memo file (Windows-1252 text) in tbMemo, each line
// ending in CR LF. Null or an empty name hides the memo box; a file that is
// missing or cannot be read leaves the box as it was, without a message.
void LoadMemo(const Value &fileName);

// The sale's customer as a new sale has it: Options.DefaultCustomerID
// (leading blanks removed; empty when blank), "<KONTANTSALG>", discount 0.
void ShowDefaultCustomer();
// After the settings are saved, where the default customer was `previous`:
// a sale on the screen whose customer is still the default it started with
// (shown as "<KONTANTSALG>", not chosen by the operator) takes the new
// default, lines or not, so it is booked on the customer a new sale would
// have. Its prices stay as they are. A customer the operator chose stays.
void FollowDefaultCustomer(const Value &previous);
// True when the register holds a customer of the number (a whole number
// above 0; a text key with SAP).
bool CustomerExists(const QString &number);
// After a change of customer: prices the sale again (RecalcSale), asking
// first unless the setting NoRecalc switches the question off.
void AskRecalcSale();

} // namespace br
