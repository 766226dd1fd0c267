#include "dayend/AccountSaleVouchers.h"

#include "sales/Codes.h"
#include "db/Database.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndVoucher.h"
#include "base/Helpers.h"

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

void WriteDifferenceVoucher(DayEndContext &ctx)
{
    const double difference = roundToCents(ctx.input.cashDifference + ctx.input.otherDifference);
    const qint64 account = ctx.options.whole(QStringLiteral("DifferenceAccount"));
    if (difference == 0 || account == 0)
        return;
    VoucherRow r = dayEndVoucher(ctx, DateToYMD(GetToday()), ctx.options.value(QStringLiteral("VoTp")),
                                 QStringLiteral("Differanser mellom telt og beregnet"), account, 0, difference);
    r.Ref = QString();
    writeDayEndVoucher(ctx, r);
}

} // namespace br
