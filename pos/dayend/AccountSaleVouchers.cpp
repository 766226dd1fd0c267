#include "dayend/AccountSaleVouchers.h"

#include "sales/Codes.h"
#include "db/Database.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndTotals.h"
#include "dayend/DayEndVoucher.h"
#include "base/AccountSetting.h"
#include "base/Helpers.h"
#include "dayendfiles/AccountsWaiting.h"
#include "sales/SettingLabels.h"
#include "sales/TenderNames.h"

#include <map>

namespace br {

void WriteAccountSaleVoucher(DayEndContext &ctx, const Recordset &sale, const Recordset &line)
{
    const qint64 type = wholeNumber(column(line, "TransType"));
    QString text;
    int voucherType = 3;
    Value amount = column(line, "Amount");
    if (type == code(TransTypeCode::Credit)) {
        text = QStringLiteral("Kredittsalg");
        voucherType = 11;
        if (ctx.options.isSet(QStringLiteral("CreditToOrder"))) {
            // The order's invoice charges the customer its products; what
            // the credit also pays of the sale's advance and invoice
            // payments is in no order, and is charged here, against those
            // payments' own rows.
            auto rs = ctx.db.OpenRecordset(
                QStringLiteral("SELECT SUM(Amount) FROM SalesLines WHERE SalesID = ? AND TransType IN (?, ?)"),
                {column(sale, "ID"), code(TransTypeCode::AdvancePayment), code(TransTypeCode::InvoicePayment)},
                dbOpenForwardOnly);
            const double payments = rs->value(0).isNull() ? 0.0 : roundToCents(rs->value(0).toDouble());
            if (payments == 0)
                return;
            amount = Value(-payments);
        }
    } else if (type == code(TransTypeCode::AdvancePayment)) {
        text = QStringLiteral("Forskuddsbetaling");
    } else if (type == code(TransTypeCode::InvoicePayment)) {
        text = QStringLiteral("Betaling");
    } else {
        return;
    }
    VoucherRow r = dayEndVoucher(ctx, column(sale, "SalesDate"), voucherType, text,
                                 wholeNumber(column(sale, "CustomerID")), 0, amount.toDouble());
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
                                 accountSetting(ctx, QStringLiteral("DetailedCustomerTransactionsAccount"), text,
                                                total.toDouble()),
                                 total.toDouble());
    r.Ref = r.AgRef = QString();
    writeDayEndVoucher(ctx, r);
}

namespace {

// The balance account of each tender the dialog counts in a box of its own.
// The credit-sale box counts no money: each credit sale is posted on its
// customer already.
const char *tenderAccount(TransTypeCode type)
{
    switch (type) {
    case TransTypeCode::BankCard: return "BankAccount";
    case TransTypeCode::Card1: return "Card1Account";
    case TransTypeCode::Card2: return "Card2Account";
    case TransTypeCode::Card3: return "Card3Account";
    case TransTypeCode::Card4: return "Card4Account";
    case TransTypeCode::Card5: return "Card5Account";
    case TransTypeCode::Card6: return "Card6Account";
    case TransTypeCode::Card7: return "Card7Account";
    case TransTypeCode::IOU: return "IOUAccount";
    default: return nullptr;
    }
}

} // namespace

void WriteDifferenceVoucher(DayEndContext &ctx)
{
    const Value setting = ctx.options.value(QStringLiteral("DifferenceAccount"));
    const auto differenceAccount = ledgerAccount(setting);
    // Without its own account the differences are not posted: each is named
    // before anything is written, so the books' tender accounts are known to
    // hold what was calculated, not what was counted.
    LeftOutGroup unposted{QStringLiteral("%1 %2, og differansene mellom telt og beregnet blir ikke ført:")
                              .arg(settingLabel(QStringLiteral("DifferenceAccount")),
                                   isNoAccount(setting) ? QStringLiteral("er tom eller 0")
                                                        : QStringLiteral("er ikke et kontonummer ('%1')")
                                                              .arg(setting.toText().trimmed())),
                          {},
                          false};
    const QString text = QStringLiteral("Differanser mellom telt og beregnet");
    const auto post = [&](double difference, const char *counter, const QString &name) {
        difference = roundToCents(difference);
        if (difference == 0)
            return;
        if (!differenceAccount) {
            unposted.lines.push_back({name, difference});
            return;
        }
        VoucherRow r = dayEndVoucher(ctx, DateToYMD(GetToday()), ctx.options.value(QStringLiteral("VoTp")), text,
                                     *differenceAccount,
                                     accountSetting(ctx, QString::fromLatin1(counter), text, difference), difference);
        r.Ref = QString();
        writeDayEndVoucher(ctx, r);
    };
    const OptionLookup option = [&ctx](const QString &column) { return ctx.options.value(column); };
    post(ctx.input.cashDifference, "CashAccount", tenderName(code(TransTypeCode::Cash), option));
    // Each row as the dialog shows it: its typed amount against what the
    // run's sales (completed and credit sales, loans and goods received,
    // closed) hold of it.
    const std::map<int, double> calculated =
        calculatedTenders(ctx.db, ctx.input.firstDay(), ctx.input.lastDay(), true);
    for (const CountedTender &t : countedTenders()) {
        const char *account = tenderAccount(t.type);
        if (!account)
            continue;
        const auto box = ctx.input.amounts.find(t.box);
        Value typed(box == ctx.input.amounts.end() ? QString() : box->second);
        const auto sum = calculated.find(code(t.type));
        post(ToDouble(typed) + (sum == calculated.end() ? 0 : sum->second), account,
             tenderName(code(t.type), option));
    }
    if (!unposted.lines.empty())
        ctx.leftOut.push_back(std::move(unposted));
}

} // namespace br
