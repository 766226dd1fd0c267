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
// per sale ("Bong 123 (kasse 2)", or "Bong 123 (Kasse 2)" for a till of
// that name); empty for none.
QString openSalesText(const std::vector<OpenSale> &sales);

// A line a run leaves out of its vouchers while its sale's tenders are
// posted: `what` names the sale and the line ("Bong 123: produkt 1001"),
// `amount` is its amount as the sale holds it.
struct LeftOutLine
{
    QString what;
    double amount = 0;
};

// A group of left-out lines under the reason they are left out.
struct LeftOutGroup
{
    QString heading; // ends with ':'
    std::vector<LeftOutLine> lines;
};

// The product and return lines (TransType 1 and 2) without a sales account
// (SalesLines.SalesAccount Null or negative) of the sales `salesCondition`
// selects, by sale and line, under "Disse salgslinjene mangler salgskonto og
// blir ikke med i bilagene:" (withoutSalesAccountHeading, the group a road
// reading its own files fills alike).
QString withoutSalesAccountHeading();
LeftOutGroup linesWithoutSalesAccount(Database &db, const QString &salesCondition, const std::vector<Value> &values);

// The question before anything is written: the groups, each line with its
// amount, and the total the batch will not balance by; "Fortsette?" with
// Yes and No, No the default. Empty groups are passed over, and with none
// left nothing is asked (the answer is then true).
QString leftOutQuestion(const std::vector<LeftOutGroup> &groups);
bool acceptLeftOutLines(const std::vector<LeftOutGroup> &groups, const QString &title);

} // namespace br
