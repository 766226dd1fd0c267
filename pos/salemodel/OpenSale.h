#pragma once

#include "base/Value.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

namespace br {

// The open sale's row and customer as the tenders and documents see them.
// The row is found by the receipt number the main window shows
// (SaleModel::salesID), never by wherever the Sales cursor happens to stand.

// The open sale's receipt number; nullopt while no sale is open (no line
// yet, "<blank>", or a sale already closed).
std::optional<qint32> openSaleID();

// The receipt number shown, whatever the state of the sale: the sale a
// tender just wrote its line to. nullopt for "<blank>".
std::optional<qint32> shownSaleID();

// Writes the columns of the sale's row in one statement (values bound).
// DbError 3021 when the row is not there.
void updateSale(qint32 id, const std::vector<std::pair<QString, Value>> &columns);

// A customer number field as Sales.CustomerID stores it: the text (leading
// blanks removed, a single space for none) with SAP Business One, otherwise
// the number, 0 for a blank or non-numeric field.
Value storedCustomerID(const QString &customerNo);

// True when the customer number field holds Options.DefaultCustomerID (the
// cash customer), blanks around either not counted.
bool isDefaultCustomer(const QString &customerNo);

// The money on the shown sale's stored rows, in øre: taken in by its tenders
// (cash, bank card, the named keys, the IOU key; negative for money given
// out), of that in cash, and paid to the customer's account (advance and
// invoice payments). Read from the rows, not the totals: an advance paid in
// cash sums to nothing, yet both rows are money that changed hands.
struct MoneyOnSale
{
    qint64 taken = 0;
    qint64 cash = 0;
    qint64 toAccount = 0;
    bool anyRow = false; // a money row of another amount than 0
};
MoneyOnSale moneyOnSale();

// True once money has changed hands on the shown sale: a money row of
// another amount than 0, or a paid total. A step that would store the sale
// as another kind of document or delete its lines is refused then, with
// `refusal` ("Kan ikke … etter at betalingsmidler er mottatt.") and "Salget
// blir ikke endret." shown, before anything is asked or written.
bool moneyTaken();
bool refusedOverMoney(const QString &refusal);

// What the operator is told when a tender's step could not be stored.
inline const QString TenderNotStored = QStringLiteral("Betalingen ble ikke lagret, og salget er fortsatt åpent.");

} // namespace br
