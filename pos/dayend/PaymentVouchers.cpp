/*
 * Posts how the sales were paid, each kind of payment on its account from Options, either as
 * totals from a grouped query or line by line for a caller that hands over sale and line. Both
 * ways look the transaction type up in one tender table and skip a type it lacks.
 * TendersWithoutAccount asks the same table which payment kinds would be skipped, so that the
 * operator can be asked about them first.
 */
#include "dayend/PaymentVouchers.h"
#include "sales/TenderNames.h"

#include "base/AccountSetting.h"
#include "base/Helpers.h"
#include "sales/Codes.h"
#include "db/Database.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndVoucher.h"
#include "dayendfiles/DayEndOmissions.h"

namespace br {

namespace {

// One kind of payment. Either the name column is filled or the two fixed texts are, and
// WriteDetailedPayment also chooses voucher type and reference by whether the name is empty.
struct Tender
{
    TransTypeCode type;
    QString account;      // its column in Options
    QString name;         // the Options column of its name, or "" for a fixed text
    QString totalText;    // the fixed text of its total
    QString detailText;   // the fixed text of its detailed row
};

const std::vector<Tender> &tenders()
{
    // Built once, on the first call, and never changed, so the pointers tenderOf returns into it
    // stay valid.
    static const std::vector<Tender> list = [] {
        std::vector<Tender> t{
            {TransTypeCode::IOU, QStringLiteral("IOUAccount"), QStringLiteral("IOUName"), {}, {}},
            {TransTypeCode::Cash, QStringLiteral("CashAccount"), {}, QStringLiteral("Kontanter"),
             QStringLiteral("Kontanter")},
            {TransTypeCode::Change, QStringLiteral("CashAccount"), {}, QStringLiteral("Tilbake"),
             QStringLiteral("Tilbake")},
            {TransTypeCode::BankCard, QStringLiteral("BankAccount"), {}, QStringLiteral("Bank"),
             QStringLiteral("Bankkort")},
        };
        // Needs the card types to be consecutive: i = 3 gives Card1 + 2 with Card3Account and
        // Card3Name.
        for (int i = 1; i <= 7; ++i)
            t.push_back({TransTypeCode(int(TransTypeCode::Card1) + i - 1), QStringLiteral("Card%1Account").arg(i),
                         QStringLiteral("Card%1Name").arg(i), {}, {}});
        return t;
    }();
    return list;
}

const Tender *tenderOf(const Value &transType)
{
    const qint64 type = wholeNumber(transType);
    for (const Tender &t : tenders())
        if (code(t.type) == type)
            return &t;
    return nullptr;
}

// Whether the sale's tenders are posted against its customer (the header
// says why).
bool tendersAgainstCustomer(const DayEndContext &ctx, const Value &salesType)
{
    return ctx.options.isSet(QStringLiteral("CreditToOrder")) && wholeNumber(salesType) == code(SalesTypeCode::Credit);
}

} // namespace

// With CreditToOrder off, the CASE compares the sale type with -1 instead of the credit type, so
// Counter is 0 and credit sales are not split by customer.
void WritePaymentTotals(DayEndContext &ctx)
{
    // Credit sales sent as orders are totalled per customer.
    const Value againstCustomer =
        ctx.options.isSet(QStringLiteral("CreditToOrder")) ? code(SalesTypeCode::Credit) : -1;
    // Every settled kind's tenders, as the detailed form posts them: a deposit
    // on a loan is booked against the customer by the sales pass.
    std::vector<Value> values{againstCustomer, code(SalesTypeCode::Completed), code(SalesTypeCode::Credit),
                              code(SalesTypeCode::Loan), code(SalesTypeCode::GoodsReceived),
                              code(SalesStatusCode::NotSettled), ctx.input.firstDay(), ctx.input.lastDay()};
    // The values must follow the placeholders through the SQL text: the CASE in the select list
    // comes first, the closed-sale condition last.
    const std::vector<Value> closed = closedSaleValues();
    values.insert(values.end(), closed.begin(), closed.end());
    auto rs = ctx.db.OpenRecordset(
        QStringLiteral(
            "SELECT SalesLines.TransType, SUM(SalesLines.Amount), Sales.SalesDate, Sales.SalesType,"
            " CASE WHEN Sales.SalesType = ? THEN Sales.CustomerID ELSE 0 END AS Counter"
            " FROM Sales, SalesLines WHERE Sales.ID = SalesLines.SalesID AND Sales.SalesType IN (?, ?, ?, ?)"
            " AND Sales.SalesStatus = ? AND Sales.SalesDate >= ? AND Sales.SalesDate <= ? AND ")
            + closedSaleCondition()
            + QStringLiteral(" GROUP BY Sales.SalesDate, Sales.SalesType, Counter, SalesLines.TransType"
                             " ORDER BY Sales.SalesDate, Sales.SalesType, Counter, SalesLines.TransType"),
        values, dbOpenForwardOnly);
    for (; !rs->Eof(); rs->MoveNext()) {
        // Set before the tender is looked up, so a group that is then skipped counts too.
        ctx.hasVouchers = true;
        const Tender *t = tenderOf(rs->value(0));
        if (!t)
            continue;
        // A kind without an account that took nothing writes no row.
        if (roundToCents(rs->value(1).toDouble()) == 0 && !ledgerAccount(ctx.options.value(t->account)))
            continue;
        const bool iou = t->type == TransTypeCode::IOU;
        const Value text = t->name.isEmpty() ? Value(t->totalText) : ctx.options.value(t->name);
        const Value type = iou ? Value(1) : ctx.options.value(QStringLiteral("VoTp"));
        // Column 4 is Counter. A group of customer 1024 with the sum -500 debits the tender's
        // account with 1024 as the other side; a group with Counter 0 has no customer there.
        writeDayEndVoucher(ctx, dayEndVoucher(ctx, rs->value(QStringLiteral("SalesDate")), type, text,
                                              accountSetting(ctx, t->account, text.toText(), rs->value(1).toDouble()),
                                              wholeNumber(rs->value(4)), rs->value(1).toDouble()));
    }
}

LeftOutGroup TendersWithoutAccount(const DayEndContext &ctx)
{
    std::vector<TenderWithoutAccount> kinds;
    // Uses the lookup the posting uses, so a tender added to the table drops out of this question
    // by itself.
    for (int type = code(TransTypeCode::Cash); type <= CardRangeLast; ++type)
        if (isTenderType(type) && !tenderOf(type))
            kinds.push_back({type, tenderName(type, [&ctx](const QString &column) { return ctx.options.value(column); })});
    return tendersWithoutAccount(ctx.db, DayEndContext::salesCondition(), ctx.salesConditionValues(), kinds);
}

void WriteDetailedPayment(DayEndContext &ctx, const Recordset &sale, const Recordset &line)
{
    const Tender *t = tenderOf(column(line, "TransType"));
    if (!t)
        return;
    const double amount = column(line, "Amount").toDouble();
    // Both conditions must hold: a zero amount is still posted when its account is set, and a real
    // amount without an account goes on to accountSetting. Rounding first makes a remainder such
    // as 0.001 count as zero.
    if (roundToCents(amount) == 0 && !ledgerAccount(ctx.options.value(t->account)))
        return;
    Value type;
    QString text;
    Value ref;
    // Cash, change and bank card have no name column. Their transaction code serves as the voucher
    // type, and the sale with ID 4711 gets the reference BONG4711.
    if (t->name.isEmpty()) {
        type = code(t->type);
        text = t->detailText;
        ref = QStringLiteral("BONG") + column(sale, "ID").toText();
    } else {
        // The IOU is named by IOUName here too, as the cards by theirs.
        type = 3;
        text = ctx.options.text(t->name) + u' ' + column(line, "Description").toText();
        ref = column(sale, "OurRef");
    }
    // The same rule as the CASE in WritePaymentTotals, so both forms book a tender against the
    // same other side.
    const qint64 counter =
        tendersAgainstCustomer(ctx, column(sale, "SalesType")) ? wholeNumber(column(sale, "CustomerID")) : 0;
    VoucherRow r = dayEndVoucher(ctx, column(sale, "SalesDate"), type, text,
                                 accountSetting(ctx, t->account, text, amount), counter, amount);
    // dayEndVoucher is given no reference, so it has to be set before the row is written.
    r.Ref = ref;
    writeDayEndVoucher(ctx, r);
}

} // namespace br
