#pragma once

#include "base/Value.h"

#include <QString>

#include <vector>

namespace br {

class Database;

// What a day-end leaves out of its vouchers, found before anything is
// written, so that the operator hears of it once per run. The till's roads
// ask it of the till's database, the server's Visma road of its own copy of
// the data set: both have the tables Sales and SalesLines.

// A sale is closed when it has its "TOTAL" line (a text line with that
// product number, which the close writes), whatever its sale type says: a
// card part approved on another till marks a sale completed before it is
// paid. Goods received are closed without one. The condition goes into a
// query on Sales; its values follow it in closedSaleValues().
QString closedSaleCondition();
std::vector<Value> closedSaleValues();

struct OpenSale
{
    qint64 id = 0;
    QString pointId; // Sales.PointID, trimmed
};

// The open sales among those `salesCondition` (on Sales, with `values`)
// selects, by ID.
std::vector<OpenSale> openSales(Database &db, const QString &salesCondition, const std::vector<Value> &values);

// "Salg som ikke er avsluttet er holdt utenfor dagsoppgjøret:" and one line
// per sale ("Bong nr. 123 (kasse 2)", or "Bong nr. 123 (Kasse 2)" for a till of
// that name); empty for none.
QString openSalesText(const std::vector<OpenSale> &sales);

// A line a run leaves out of its vouchers while its sale's tenders are
// posted: `what` names the sale and the line ("Bong nr. 123: produkt 1001"),
// `amount` is its amount as the sale holds it. Money a key took is stored
// negative; `taken` shows it as taken, as every other sum of money the
// operator is shown.
struct LeftOutLine
{
    QString what;
    double amount = 0;
    bool taken = false;
};

// A group of left-out lines under the reason they are left out.
struct LeftOutGroup
{
    QString heading; // ends with ':'
    std::vector<LeftOutLine> lines;
    // Whether the vouchers are short by these lines. Money on a sale the
    // day-end does not take leaves out what it paid for as well, so the
    // vouchers still balance.
    bool unbalances = true;
};

// The product and return lines (TransType 1 and 2) without a sales account
// (SalesLines.SalesAccount Null or negative, and 0 too when `zeroToo`: a
// road without a default sales account) of the sales `salesCondition`
// selects, by sale and line, under "Disse salgslinjene mangler salgskonto og
// blir ikke med i bilagene:" (withoutSalesAccountHeading, the group a road
// reading its own files fills alike).
QString withoutSalesAccountHeading();
LeftOutGroup linesWithoutSalesAccount(Database &db, const QString &salesCondition, const std::vector<Value> &values,
                                      bool zeroToo = false);
// The product and return lines on account 0 alone, under the same heading
// (a road names them under the default sales account's label).
LeftOutGroup linesOnAccountZero(Database &db, const QString &salesCondition, const std::vector<Value> &values);

// Whether a line is one of money taken or paid out: a tender (10 to 12, 16
// and the payment keys 20 to 29) or an advance or invoice payment (14, 15).
bool isTenderType(qint64 transType);
bool isMoneyType(qint64 transType);

// The tender lines of the sales `salesCondition` selects whose type is one
// of `kinds` (a type the road has no account for, with the name the
// operator knows it by), summed per sale and type, those of 0 passed over:
// "Bong nr. 12: Visa 250,00" as taken, under "Disse betalingene
// mangler konto og blir ikke med i bilagene:".
struct TenderWithoutAccount
{
    int transType = 0;
    QString name;
};
LeftOutGroup tendersWithoutAccount(Database &db, const QString &salesCondition, const std::vector<Value> &values,
                                   const std::vector<TenderWithoutAccount> &kinds);

// The unsettled sales of the days (yyyymmdd) whose type is none of
// `takenTypes`, sales in progress, cancelled or taken out by a check (type
// 0) among them, and those of a taken type never closed (no "TOTAL" line:
// "salg som ikke er avsluttet"), that hold a money line (isMoneyType) of an amount other
// than 0: "Bong nr. 5: lån kunde 10001 Ola Nordmann 500,00", "Bong nr. 7:
// avbrutt salg 100,00", with the money taken (the tenders, received
// counted positive), under "Pengene på disse salgene er ikke med i
// dagsoppgjøret:". They do not unbalance the vouchers.
LeftOutGroup moneyOnSalesNotTaken(Database &db, const std::vector<int> &takenTypes, qint32 firstDay, qint32 lastDay);

// The groups as the question lists them, without its last line; empty when
// every group is.
QString leftOutListing(const std::vector<LeftOutGroup> &groups);

// The question before anything is written: the groups, each line with its
// amount, and the total the batch will not balance by, counted over the
// groups that unbalance it, with a word that what they leave out comes with
// no later run (the sales are settled with the rest) and is entered by
// hand; "Skal dagsoppgjøret fortsette?" with Yes and No, No the default.
// With lines only in groups that do not unbalance, the last line is
// "Skal dagsoppgjøret fortsette?" alone. Empty groups are passed over, and with none left
// nothing is asked (the answer is then true).
QString leftOutQuestion(const std::vector<LeftOutGroup> &groups);
bool acceptLeftOutLines(const std::vector<LeftOutGroup> &groups, const QString &title);

} // namespace br
