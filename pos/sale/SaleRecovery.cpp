#include "sale/SaleRecovery.h"

#include "sales/Codes.h"
#include "sales/SaleStates.h"
#include "sale/CustomerEntry.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "sale/MainWindowRoutines.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"
#include "salemodel/ReceiptLineHub.h"
#include "core/Rounding.h"
#include "sale/StoredLines.h"
#include "salemodel/CardPayments.h"
#include "salemodel/SaleModel.h"
#include "salemodel/SalesLineRow.h"
#include "db/Database.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace br {

namespace {

struct UnfinishedSale
{
    qint64 id = 0;
    qint64 row = 0; // the Sales cursor's bookmark
};

// A sale of this till that is neither closed nor cancelled: one in progress,
// or one a card approval marked completed (and left unsettled) before it
// was paid in full and closed, which has no "TOTAL" line. A sale a day-end
// check set back after its close keeps its "TOTAL" line and is no
// unfinished sale: it is never closed or printed again (see SaleStates.h).
const QString UnfinishedCondition = QStringLiteral(
    "PointID = ? AND (CustomerName IS NULL OR CustomerName <> ?) AND ((SalesType = ? AND NOT ") + saleHasTotalLine()
    + QStringLiteral(") OR (SalesType = ? "
    "AND SalesStatus = ? AND NOT EXISTS (SELECT 1 FROM SalesLines WHERE SalesLines.SalesID = Sales.ID "
    "AND SalesLines.TransType = ? AND SalesLines.ProductID = ?) AND EXISTS (SELECT 1 FROM SalesLines "
    "WHERE SalesLines.SalesID = Sales.ID AND (SalesLines.TransType = ? OR (SalesLines.TransType >= ? "
    "AND SalesLines.TransType <= ?)))))");

std::vector<Value> unfinishedValues()
{
    return {Value(NullToSpace(Value(gs().PointID))), Value(cancelledSaleName()), Value(code(SalesTypeCode::InProgress)),
            Value(code(SalesTypeCode::Completed)), Value(code(SalesStatusCode::NotSettled)),
            Value(code(TransTypeCode::Text)), Value(QStringLiteral("TOTAL")), Value(code(TransTypeCode::BankCard)),
            Value(CardRangeFirst), Value(CardRangeLast)};
}

std::vector<UnfinishedSale> unfinishedSales()
{
    std::vector<UnfinishedSale> sales;
    auto rs = gs().db->OpenRecordset(
        QStringLiteral("SELECT ID, RevID FROM Sales WHERE ") + UnfinishedCondition + QStringLiteral(" ORDER BY ID"),
        unfinishedValues(), dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext())
        sales.push_back({rs->value(0).toInteger(), rs->value(1).toInteger()});
    return sales;
}

bool isTender(qint64 type)
{
    switch (TransTypeCode(type)) {
    case TransTypeCode::Cash:
    case TransTypeCode::BankCard:
    case TransTypeCode::Credit:
    case TransTypeCode::IOU:
    case TransTypeCode::RoomCharge:
        return true;
    default:
        return type >= CardRangeFirst && type <= CardRangeLast;
    }
}

struct StoredSale
{
    std::vector<std::tuple<int, qint32, QString, QString, QString, QString>> rows; // as appendReceiptGridRow takes them
    double total = 0, vat = 0, tendered = 0, received = 0;
    bool anyTender = false;
    qint64 lastLine = 0;

    double due() const
    {
        double out = 0;
        parseNorwegianNumber(moneyText(RoundAmount(total + received) - tendered), &out);
        return out;
    }
    bool paid() const { return anyTender && due() <= 0; }
};

StoredSale readSale(qint64 id)
{
    StoredSale sale;
    auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT * FROM SalesLines WHERE SalesID = ? ORDER BY LineNo"),
                                     {Value(id)}, dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext()) {
        const qint64 type = NullToZero(rs->value(QStringLiteral("TransType"))).toInteger();
        const qint64 lineNo = NullToZero(rs->value(QStringLiteral("LineNo"))).toInteger();
        const double amount = NullToZero(rs->value(QStringLiteral("Amount"))).toDouble();
        const QString description = NullToSpace(rs->value(QStringLiteral("Description")));
        sale.lastLine = std::max(sale.lastLine, lineNo);
        if (type == code(TransTypeCode::Product) || type == code(TransTypeCode::ReturnToStock)) {
            sale.total += amount;
            sale.vat += NullToZero(rs->value(QStringLiteral("VATAmount"))).toDouble();
            sale.rows.emplace_back(ReceiptLine::Product, qint32(lineNo),
                                   NullToSpace(rs->value(QStringLiteral("ProductID"))).trimmed(), description,
                                   moneyText(amount), QStringLiteral(" "));
        } else if (isTender(type)) {
            sale.tendered -= amount;
            sale.anyTender = true;
            sale.rows.emplace_back(ReceiptLine::Tender, qint32(lineNo), QString(), description, moneyText(-amount),
                                   QStringLiteral("-"));
        } else if (type == code(TransTypeCode::AdvancePayment) || type == code(TransTypeCode::InvoicePayment)) {
            sale.received += amount;
            sale.rows.emplace_back(ReceiptLine::Tender, qint32(lineNo), QString(), description, moneyText(amount),
                                   QStringLiteral("+"));
        } else {
            sale.rows.emplace_back(ReceiptLine::Text, qint32(lineNo), QString(), description, moneyText(amount),
                                   QStringLiteral(" "));
        }
    }
    rs->Close();
    return sale;
}

// The sale on the screen as the open sale: its lines in the grid, its
// totals, its number and line counter, the Sales cursor on its row.
void showSale(const UnfinishedSale &unfinished, const StoredSale &sale)
{
    GlobalState &g = gs();
    openSale().clearReceipt();
    for (const auto &[kind, lineNo, str0, str1, str2, str3] : sale.rows)
        appendReceiptGridRow(kind, lineNo, str0, str1, str2, str3);
    // The operator goes on from the newest line.
    if (openSale().receiptRowCount() > 0)
        openSale().showReceiptRow(openSale().receiptRowCount() - 1);
    g.SaleTotal = sale.total;
    g.VatTotal = sale.vat;
    openSale().setPaidTotal(sale.tendered - sale.received);
    openSale().setOpenAmount(sale.total + sale.received - sale.tendered, sale.tendered != 0);
    g.CurrentLineNo = qint32(sale.lastLine + 1);
    g.SaleClosed = false;
    openSale().setText(SaleField::SalesID, QString::number(unfinished.id));
    openSale().setText(SaleField::TotalAmount, moneyText(openSale().amountDue()));
    // The customer the sale stored (an account tender stores it), else the till's own.
    ShowDefaultCustomer();
    showCustomerOfSale(unfinished.id);
    // The reset marks a cancelled sale on the Sales cursor's row.
    g.rsSales->setBookmark(unfinished.row);
    g.SaleRecovered = true;
}

QString when(const QDateTime &at)
{
    return at.isValid() ? at.toString(QStringLiteral("dd.MM.yyyy 'kl.' HH:mm")) : QStringLiteral("(ukjent tid)");
}

// Whether the payment's sale can still take its tender: an unfinished sale
// of this till.
bool saleTakes(const CardPayment &payment)
{
    if (!payment.salesID)
        return false;
    std::vector<Value> values{Value(*payment.salesID)};
    const std::vector<Value> more = unfinishedValues();
    values.insert(values.end(), more.begin(), more.end());
    auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT ID FROM Sales WHERE ID = ? AND ") + UnfinishedCondition,
                                     values, dbOpenSnapshot);
    return !rs->Eof();
}

// The approved payment's tender after the sale's last line, as the card
// tender stores it; its record goes in the same commit.
void bookOnSale(const CardPayment &payment)
{
    Database &db = *gs().db;
    inTransaction(db, [&] {
        auto last = db.OpenRecordset(QStringLiteral("SELECT MAX(LineNo) FROM SalesLines WHERE SalesID = ?"),
                                     {Value(*payment.salesID)}, dbOpenSnapshot);
        const qint64 lineNo = NullToZero(last->value(0)).toInteger() + 1;
        last->Close();
        SalesLineRow row = newSalesLine(*payment.salesID, lineNo, payment.type);
        row.ProductID = QStringLiteral("Bankkort");
        row.Description = payment.text().left(128);
        row.Qty = -1.0;
        row.Discount = 0.0;
        row.Price = payment.amount;
        row.Amount = 0.0 - payment.amount;
        appendSalesLine(row);
        removeCardPayment(payment.rowid);
    });
}

void forget(const CardPayment &payment)
{
    try {
        removeCardPayment(payment.rowid);
    } catch (const DbError &) {
        // Told again at the next start.
    }
}

// An amount the sale can take of what it owes: the card tender offers the
// due rounded as cash is, so either form counts.
bool withinDue(double amount, double due)
{
    return amount <= std::max(due, RoundAmount(due)) + 0.005;
}

bool saleExists(qint64 id)
{
    auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT ID FROM Sales WHERE ID = ?"), {Value(id)}, dbOpenSnapshot);
    return !rs->Eof();
}

// An amount as the record holds it, also one no sale could owe.
QString heldAmount(double value)
{
    return std::isfinite(value) && std::abs(value) < 1e12 ? moneyText(value) : Value(value).toText();
}

// The means of payment a record's type stands for, as the tender keys name
// it, with the type itself for whoever checks the record: "Visa (type 22)".
QString meansOfPayment(qint64 type)
{
    QString name;
    if (type == code(TransTypeCode::Cash))
        name = QStringLiteral("Kontanter");
    else if (type == code(TransTypeCode::BankCard))
        name = QStringLiteral("Bank");
    else if (type == code(TransTypeCode::Credit))
        name = QStringLiteral("Kreditt");
    else if (type == code(TransTypeCode::IOU))
        name = NullToSpace(gs().rsOptions->value(QStringLiteral("IOUName"))).trimmed();
    else if (type >= code(TransTypeCode::Card1) && type <= code(TransTypeCode::Card7))
        name = NullToSpace(gs().rsOptions->value(QStringLiteral("Card%1Name").arg(type - code(TransTypeCode::Card1) + 1)))
                   .trimmed();
    return name.isEmpty() ? QStringLiteral("type %1").arg(type) : QStringLiteral("%1 (type %2)").arg(name).arg(type);
}

// Why the till cannot have written this record; empty when it can: a
// payment sent at a time or approved once, for more than 0 and no more than
// its sale owed, and an approval of the tender type its card gives.
QString implausibility(const CardPayment &payment)
{
    if (payment.state != 0 && payment.state != 1)
        return QStringLiteral("ukjent tilstand %1").arg(payment.state);
    if (!(payment.amount > 0) || !std::isfinite(payment.amount))
        return QStringLiteral("beløpet er ikke over 0");
    if (!payment.sent.isValid())
        return QStringLiteral("tidspunktet den ble sendt, er ikke en dato");
    if (payment.due) {
        if (!withinDue(payment.amount, *payment.due))
            return QStringLiteral("beløpet er større enn salget skyldte da betalingen ble sendt (%1)")
                .arg(heldAmount(*payment.due));
    } else if (payment.salesID && saleExists(*payment.salesID)) {
        // A record of an older till, without the due: the sale as it stands.
        const double due = readSale(*payment.salesID).due();
        if (!withinDue(payment.amount, due))
            return QStringLiteral("beløpet er større enn bong nr. %1 skylder (%2)")
                .arg(QString::number(*payment.salesID), heldAmount(due));
    }
    if (!payment.approved)
        return {};
    if (payment.storedType != code(bankCardType(payment.card.left(2), TransTypeCode::BankCard)))
        return QStringLiteral("betalingsmiddelet %1 passer ikke til et bankkort som %2")
            .arg(meansOfPayment(payment.storedType),
                 payment.card.isEmpty() ? QStringLiteral("(uten navn)") : payment.card);
    // A copy already marked handled still makes this one a second approval.
    const qint64 twins = approvalsOf(payment.salesID, payment.reference);
    if (twins > 1)
        return QStringLiteral("referansen %1 er godkjent %2 ganger på samme salg")
            .arg(payment.reference.isEmpty() ? QStringLiteral("(tom)") : payment.reference)
            .arg(twins);
    return {};
}

// A record the till cannot have written is booked on nothing: the operator
// is told what it holds, at every start, until they have checked it at the
// terminal and say so. Then it is marked handled: kept for the record, never
// booked, not shown again. No, the default, keeps it as it was, so an Enter
// too many loses no reminder.
void tellRefused(const CardPayment &payment, const QString &why)
{
    const QString state = payment.approved ? QStringLiteral("godkjent på terminalen")
                          : payment.state == 0 ? QStringLiteral("sendt til terminalen, ikke besvart")
                                               : QStringLiteral("ukjent (%1)").arg(payment.state);
    const QString text =
        QStringLiteral("Det er funnet en kortbetaling som kassen ikke kan ha lagret selv. Den er ikke bokført: "
                       "%1.\n\nBong nr.: %2\nBeløp: %3\nBetalingsmiddel: %4\nKort og referanse: %5\n"
                       "Sendt til terminalen: %6\n"
                       "Status: %7\n\nSjekk betalingen på terminalen. Er den sjekket, og skal den merkes som "
                       "behandlet? Den blir da aldri bokført og vises ikke mer, men tas vare på i tabellen "
                       "CardPayments. Nei: den vises igjen ved neste oppstart.")
            .arg(why, payment.salesID ? QString::number(*payment.salesID) : QStringLiteral("(ingen)"),
                 heldAmount(payment.amount), meansOfPayment(payment.storedType),
                 payment.approved ? payment.text() : QStringLiteral("(ingen)"), when(payment.sent), state);
    const MsgResult answer = prompt().messageBoxWithDefault(text, MsgButtons::YesNo, MsgIcon::Exclamation,
                                                            gs().AppTitle, MsgResult::No);
    if (answer != MsgResult::Yes)
        return;
    try {
        markCardPaymentHandled(payment.rowid);
    } catch (const DbError &e) {
        msgBox(QStringLiteral("Kortbetalingen kunne ikke merkes som behandlet, og vises igjen ved neste oppstart.\n"
                              "Feil nr. %1: %2")
                   .arg(e.number())
                   .arg(e.description()),
               MsgIcon::Critical, gs().AppTitle);
    }
}

// The card payments an earlier run left between the terminal and their
// booking: an approval is booked on its sale when the sale is still open and
// owes at least its amount, else told with its amount and reference; a
// payment the terminal never answered is told, so the operator checks the
// terminal. Each is told once. A record the till cannot have written is
// told and left until the operator marks it handled (tellRefused).
void settleCardPayments()
{
    const QString &title = gs().AppTitle;
    const std::vector<CardPayment> payments = unbookedCardPayments();
    for (const CardPayment &payment : payments) {
        const QString amount = moneyText(payment.amount);
        if (const QString why = implausibility(payment); !why.isEmpty()) {
            tellRefused(payment, why);
            continue;
        }
        if (!payment.approved) {
            msgBox(QStringLiteral("En kortbetaling på %1 ble sendt til terminalen den %2, men kassen stoppet før terminalen "
                                  "svarte, og betalingen er ikke bokført. Sjekk på terminalen om den ble godkjent, og "
                                  "annuller den der i så fall.")
                       .arg(amount, when(payment.sent)),
                   MsgIcon::Exclamation, title);
            forget(payment);
            continue;
        }
        if (saleTakes(payment)) {
            // An approval booked before it on the same sale may have paid it.
            if (const double due = readSale(*payment.salesID).due(); !withinDue(payment.amount, due)) {
                tellRefused(payment, QStringLiteral("beløpet er større enn bong nr. %1 skylder nå (%2)")
                                         .arg(QString::number(*payment.salesID), heldAmount(due)));
                continue;
            }
            try {
                bookOnSale(payment);
            } catch (const DbError &e) {
                // Kept: the next start tries again.
                msgBox(QStringLiteral("Kortbetalingen på %1 (%2) ble godkjent på terminalen, men kunne ikke bokføres på "
                                      "bong nr. %3.\nFeil nr. %4: %5")
                           .arg(amount, payment.text(), QString::number(*payment.salesID))
                           .arg(e.number())
                           .arg(e.description()),
                       MsgIcon::Critical, title);
                continue;
            }
            msgBox(QStringLiteral("Kortbetalingen på %1 (%2) ble godkjent på terminalen, men kassen stoppet før den ble "
                                  "bokført. Den er nå bokført på bong nr. %3.")
                       .arg(amount, payment.text(), QString::number(*payment.salesID)),
                   MsgIcon::Information, title);
            continue;
        }
        msgBox(QStringLiteral("Kortbetalingen på %1 (%2) ble godkjent på terminalen den %3, men er ikke bokført i kassen. "
                              "Den må annulleres på terminalen.")
                   .arg(amount, payment.text(), when(payment.sent)),
               MsgIcon::Exclamation, title);
        forget(payment);
    }
}

} // namespace

bool RecoverOpenSales()
{
    std::vector<UnfinishedSale> found;
    try {
        settleCardPayments();
        found = unfinishedSales();
    } catch (const DbError &e) {
        // The start goes on; what cannot be read fails where it is used.
        msgBox(QStringLiteral("Salg som ikke ble avsluttet sist, kunne ikke finnes.\n%1 - %2").arg(e.number()).arg(e.description()),
               MsgIcon::Exclamation, gs().AppTitle);
        return false;
    }
    bool started = false;
    for (const UnfinishedSale &unfinished : found) {
        const StoredSale sale = readSale(unfinished.id);
        if (sale.paid()) {
            showSale(unfinished, sale);
            msgBox(QStringLiteral("Bong nr. %1 ble betalt, men salget ble ikke avsluttet. "
                                  "Salget avsluttes nå, og kvitteringen skrives ut.")
                       .arg(unfinished.id),
                   MsgIcon::Information, gs().AppTitle);
            routines::CloseSale();
        } else if (sale.due() > 0) {
            showSale(unfinished, sale);
            msgBox(QStringLiteral("Bong nr. %1 ble ikke avsluttet. Salget vises nå som åpent salg.").arg(unfinished.id),
                   MsgIcon::Information, gs().AppTitle);
            routines::SaleReset();
        } else {
            continue; // nothing owed and nothing paid: the reset leaves such a sale as it is
        }
        started = true;
        if (gs().CurrentLineNo > 0)
            return true; // kept open (or its close failed): the rest wait for the next start
    }
    return started;
}

} // namespace br
