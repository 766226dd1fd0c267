#pragma once

#include <QString>

#include <optional>

namespace br {

// The journal entry of one payment of the document just added: the
// customer's receivable account against the account of the means of payment
// (TransType; 0 the sale's rounding on the rounding account), Amount in
// kroner, its sign the direction. Reads the document
// (its date, its number for the account question) from sap().oDocument and
// the customer's receivable account from sap().oBP; leaves the entry in
// sap().oJournal. A refused entry ("Klarte ikke opprette betaling for bong
// …", titled "Kelvorn") sets DayEndFailed; a last error of the company
// ("Feil:…", AppTitle) sets it too and starts a new company transaction.
void PostPaymentEntry(int TransType, double Amount, const QString &CustomerCode, int SalesID);

// The rules the invoice payments share with the payment entries.

// The Options column holding the account of a means of payment, read as
// text ("" for a column without a value): 10 and 11 cash, 12 bank card, 16
// IOU, 21 to 27 the named cards, and 0, a sale's rounding line
// ("Avrunding"), the rounding account Long1. nullopt for every other type.
std::optional<QString> paymentAccount(int TransType);

// Empty (blanks only), or reading as the number 0 ("0", "00"). A text that
// is no number is sent as it stands: a company's account keys need not be
// numbers, and the company refuses one it does not hold.
bool accountMissing(const QString &account);

// An account the operator types for the run, asked with `question`: the
// company's own code as its chart holds it, a text (a segmented account
// too). One the chart of the logged-on company does not hold is told and
// asked again. nullopt for Cancel, an empty answer or 0: no account.
std::optional<QString> askCompanyAccount(const QString &question, const QString &title, const QString &preset);

// The operator's account for a payment line of sale SalesID: asked for a
// type without an account; when that is missing, asked (again) and the
// answer taken as it is. So the question comes at most twice, and once for
// a type with an account. No account given gives "0".
QString askPaymentAccount(const std::optional<QString> &account, int SalesID);
// The account a payment line of type TransType is sent with: the account
// given when it is not missing, else the answer the run got before its
// transaction (sap().saleAccounts), else, outside the company's
// transaction, the operator's (askPaymentAccount). Inside it nothing is
// asked: the account given, or "0", which the company refuses.
QString paymentLineAccount(const std::optional<QString> &account, int SalesID, int TransType);

// "Betaling av faktura på salg <sale> fra BrastelPOS." for an invoice
// payment (15), "Avrunding av salg <sale> fra BrastelPOS." for the rounding
// line (0), else "Betaling av salg <sale> fra BrastelPOS.".
QString paymentMemo(int TransType, int SalesID);

// Debit and credit of a line by the till's sign of its amount: a positive
// amount (money from the customer) is credited, a negative one debited; 0
// gives 0 on both sides. The means of payment of a payment entry takes the
// other side.
double debitOf(double amount);
double creditOf(double amount);

// The company's last error after an add: "Feil:" with the code in
// sign-position form, "," and its text (exclamation, AppTitle),
// DayEndFailed, and a new company transaction. Nothing when the code is 0.
void reportPaymentError();

// "Klarte ikke opprette betaling for bong <sale>. Noter ned nummeret og
// feilmelding.": OK only, no icon, the program's own title.
void tellPaymentRefused(int SalesID);

} // namespace br
