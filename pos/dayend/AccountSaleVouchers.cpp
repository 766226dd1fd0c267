#include "dayend/AccountSaleVouchers.h"

#include "dayendfiles/DayEndOmissions.h"
#include "sales/Codes.h"
#include "db/Database.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndVoucher.h"
#include "base/Helpers.h"

#include <map>

namespace br {

void WriteAccountSaleVoucher(DayEndContext &ctx, const Recordset &sale, const Recordset &line)
{
    const qint64 type = wholeNumber(column(line, "TransType"));
    QString text;
    int voucherType = 3;
    if (type == code(TransTypeCode::Credit)) {
        if (ctx.options.isSet(QStringLiteral("CreditToOrder")))
            return;
        text = QStringLiteral("Kredittsalg");
        voucherType = 11;
    } else if (type == code(TransTypeCode::AdvancePayment)) {
        text = QStringLiteral("Forskuddsbetaling");
    } else if (type == code(TransTypeCode::InvoicePayment)) {
        text = QStringLiteral("Betaling");
    } else {
        return;
    }
    VoucherRow r = dayEndVoucher(ctx, column(sale, "SalesDate"), voucherType, text,
                                 wholeNumber(column(sale, "CustomerID")), 0, column(line, "Amount").toDouble());
    if (type == code(TransTypeCode::InvoicePayment)) {
        r.Ref = QString();
        r.AgRef = column(line, "String1");
    }
    writeDayEndVoucher(ctx, r);
}

void WriteCustomerLedgerVoucher(DayEndContext &ctx, const Recordset &sale)
{
    // The pass over the sales writes the run's vouchers, even for a sale
    // that yields none.
    ctx.hasVouchers = true;
    if (!ctx.options.isSet(QStringLiteral("DetailedCustomerTransactions")))
        return;
    const qint64 customer = wholeNumber(column(sale, "CustomerID"));
    if (customer <= 0 || wholeNumber(column(sale, "SalesType")) != code(SalesTypeCode::Completed))
        return;
    auto rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT SUM(Amount) FROM SalesLines WHERE SalesID = ? AND TransType IN (?, ?)"),
        {column(sale, "ID"), code(TransTypeCode::Product), code(TransTypeCode::ReturnToStock)}, dbOpenForwardOnly);
    const Value total = rs->value(0);
    if (total.isNull() || roundToCents(total.toDouble()) == 0)
        return;
    const QString text = QStringLiteral("Kontantsalg til reskontro");
    VoucherRow r = dayEndVoucher(ctx, column(sale, "SalesDate"), ctx.options.value(QStringLiteral("VoTp")), text,
                                 customer,
                                 accountSetting(ctx, QStringLiteral("DetailedCustomerTransactionsAccount"), text),
                                 total.toDouble());
    r.Ref = r.AgRef = QString();
    writeDayEndVoucher(ctx, r);
}

namespace {

// A tender the operator counts in the dialog: its box (DayEndInput::amounts)
// and its balance account. The credit-sale box (18) counts no money: each
// credit sale is posted on its customer already.
struct CountedTender
{
    int box;
    TransTypeCode type;
    const char *account;
};

const CountedTender CountedTenders[] = {
    {12, TransTypeCode::BankCard, "BankAccount"}, {13, TransTypeCode::Card1, "Card1Account"},
    {14, TransTypeCode::Card2, "Card2Account"},   {15, TransTypeCode::Card3, "Card3Account"},
    {16, TransTypeCode::Card4, "Card4Account"},   {17, TransTypeCode::Card5, "Card5Account"},
    {20, TransTypeCode::Card6, "Card6Account"},   {21, TransTypeCode::Card7, "Card7Account"},
    {19, TransTypeCode::IOU, "IOUAccount"},
};

// What the days' unsettled sales hold of each tender, as the dialog
// calculates it for this run (negative for money taken in; of the first
// named card only the lines taken in): completed and credit sales, loans and
// goods received, whose tenders the run posts alike; not a sale still open,
// which the run leaves out.
std::map<qint64, double> calculatedTenders(DayEndContext &ctx)
{
    std::vector<Value> values{code(SalesTypeCode::Completed), code(SalesTypeCode::Credit), code(SalesTypeCode::Loan),
                              code(SalesTypeCode::GoodsReceived), code(SalesStatusCode::NotSettled),
                              ctx.input.firstDay(), ctx.input.lastDay(), code(TransTypeCode::Card1)};
    const std::vector<Value> closed = closedSaleValues();
    values.insert(values.end(), closed.begin(), closed.end());
    auto rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT SalesLines.TransType, SUM(SalesLines.Amount) FROM Sales, SalesLines"
                       " WHERE Sales.ID = SalesLines.SalesID AND Sales.SalesType IN (?, ?, ?, ?) AND Sales.SalesStatus = ?"
                       " AND Sales.SalesDate >= ? AND Sales.SalesDate <= ?"
                       " AND (SalesLines.TransType <> ? OR SalesLines.Amount < 0) AND ")
            + closedSaleCondition() + QStringLiteral(" GROUP BY SalesLines.TransType"),
        values, dbOpenForwardOnly);
    std::map<qint64, double> sums;
    for (; !rs->Eof(); rs->MoveNext())
        sums[wholeNumber(rs->value(0))] = rs->value(1).toDouble();
    return sums;
}

} // namespace

void WriteDifferenceVoucher(DayEndContext &ctx)
{
    const qint64 account = ctx.options.whole(QStringLiteral("DifferenceAccount"));
    if (account == 0)
        return;
    const QString text = QStringLiteral("Differanser mellom telt og beregnet");
    const auto post = [&](double difference, const char *counter) {
        difference = roundToCents(difference);
        if (difference == 0)
            return;
        VoucherRow r = dayEndVoucher(ctx, DateToYMD(GetToday()), ctx.options.value(QStringLiteral("VoTp")), text,
                                     account, accountSetting(ctx, QString::fromLatin1(counter), text), difference);
        r.Ref = QString();
        writeDayEndVoucher(ctx, r);
    };
    post(ctx.input.cashDifference, "CashAccount");
    const std::map<qint64, double> calculated = calculatedTenders(ctx);
    for (const CountedTender &t : CountedTenders) {
        const auto box = ctx.input.amounts.find(t.box);
        Value typed(box == ctx.input.amounts.end() ? QString() : box->second);
        const auto sum = calculated.find(code(t.type));
        post(ToDouble(typed) + (sum == calculated.end() ? 0 : sum->second), t.account);
    }
}

} // namespace br
