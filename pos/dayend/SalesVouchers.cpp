#include "dayend/SalesVouchers.h"

#include "sales/Codes.h"
#include "db/Database.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndVoucher.h"
#include "dayendfiles/DayEndOmissions.h"
#include "base/Helpers.h"

#include <cmath>
#include <optional>

namespace br {

namespace {

// The closed unsettled sales of the days whose totals are posted: completed
// sales, and credit sales unless they go to the accounting system as
// orders. Its values follow `values()`.
const QString PostedSales = QStringLiteral("Sales.SalesStatus = ? AND Sales.SalesType IN (?, ?)"
                                           " AND Sales.SalesDate >= ? AND Sales.SalesDate <= ? AND ")
                            + closedSaleCondition();

// Their lines.
const QString Lines = QStringLiteral(" FROM Sales, SalesLines WHERE Sales.ID = SalesLines.SalesID AND ") + PostedSales;

std::vector<Value> values(const DayEndContext &ctx, std::vector<Value> more)
{
    // With credit sales as orders the second type repeats the first.
    const bool creditToOrder = ctx.options.isSet(QStringLiteral("CreditToOrder"));
    std::vector<Value> v{code(SalesStatusCode::NotSettled), code(SalesTypeCode::Completed),
                         code(creditToOrder ? SalesTypeCode::Completed : SalesTypeCode::Credit),
                         ctx.input.firstDay(), ctx.input.lastDay()};
    const std::vector<Value> closed = closedSaleValues();
    v.insert(v.end(), closed.begin(), closed.end());
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

std::vector<Value> productLines(const DayEndContext &ctx)
{
    return values(ctx, {code(TransTypeCode::Product), code(TransTypeCode::ReturnToStock)});
}

const QString ProductLines = QStringLiteral(" AND SalesLines.TransType IN (?, ?)");

// The account of a group, or the default when it names none.
qint64 accountOr(const Value &account, DayEndContext &ctx, const char *setting, const QString &text, double amount)
{
    const qint64 a = wholeNumber(account);
    return a > 0 ? a : accountSetting(ctx, QString::fromLatin1(setting), text, amount);
}

// Sales, per date, account and tax code. Lines without a sales account are
// left out, and noted for the operator.
void writeSales(DayEndContext &ctx)
{
    std::vector<Value> v = productLines(ctx);
    v.emplace_back(0);
    auto rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT SalesLines.SalesAccount, SalesLines.VATCode, SUM(SalesLines.Amount), Sales.SalesDate")
            + Lines + ProductLines
            + QStringLiteral(" AND SalesLines.SalesAccount >= ? GROUP BY Sales.SalesDate, SalesLines.SalesAccount,"
                             " SalesLines.VATCode ORDER BY Sales.SalesDate, SalesLines.SalesAccount, SalesLines.VATCode"),
        v, dbOpenForwardOnly);
    if (rs->Eof())
        return;
    ctx.hasVouchers = true;
    for (; !rs->Eof(); rs->MoveNext()) {
        const double sum = roundToCents(rs->value(2).toDouble());
        if (sum == 0)
            continue;
        const qint64 account = accountOr(rs->value(0), ctx, "SalesAccount", QStringLiteral("Salg"), sum);
        const qint64 taxCode = wholeNumber(rs->value(1)) > 0 ? wholeNumber(rs->value(1))
                                                             : ctx.options.whole(QStringLiteral("DefaultVATCode"));
        VoucherRow r = dayEndVoucher(ctx, rs->value(3), 11, QStringLiteral("Salg"), account, 0, sum);
        (sum > 0 ? r.CrTxCd : r.DbTxCd) = taxCode;
        writeDayEndVoucher(ctx, r);
    }
}

// The rounding lines the close writes ("Avrunding" text lines), per date.
// Those of credit sales are posted with them, as their sales are, and so is
// the rounding of a sale without products (an invoice or advance payment):
// the batch balances only so.
void writeRounding(DayEndContext &ctx)
{
    auto rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT SUM(SalesLines.Amount), Sales.SalesDate") + Lines
            + QStringLiteral(" AND UPPER(SalesLines.ProductID) = ? AND SalesLines.TransType = ?"
                             " GROUP BY Sales.SalesDate ORDER BY Sales.SalesDate"),
        values(ctx, {QStringLiteral("AVRUNDING"), code(TransTypeCode::Text)}), dbOpenForwardOnly);
    const QString text = QStringLiteral("Avrunding");
    for (; !rs->Eof(); rs->MoveNext()) {
        const double sum = roundToCents(rs->value(0).toDouble());
        if (sum != 0)
            writeDayEndVoucher(ctx, dayEndVoucher(ctx, rs->value(1), 39, text,
                                                  accountSetting(ctx, QStringLiteral("Long1"), text, sum), 0, sum));
    }
}

// Cost of goods on one side: the debit cost accounts carry a positive cost
// on the debit side, the credit cost accounts on the credit side.
// Each line's cost is taken to the øre before it is added: the debit side
// groups by one account and the credit side by another, and sums rounded
// per group would let the two differ by an øre where quantities are weighed.
void writeCost(DayEndContext &ctx, const char *accountColumn, const char *defaultSetting, bool debitSide)
{
    const QString account = QStringLiteral("SalesLines.") + QString::fromLatin1(accountColumn);
    auto rs = ctx.db.OpenRecordset(
        QStringLiteral("SELECT %1, SalesLines.CostPrice * SalesLines.Qty, Sales.SalesDate, SalesLines.VATCode")
                .arg(account)
            + Lines + ProductLines
            + QStringLiteral(" ORDER BY Sales.SalesDate, %1, SalesLines.VATCode").arg(account),
        productLines(ctx), dbOpenForwardOnly);
    if (!rs->Eof())
        ctx.hasVouchers = true;
    struct Group
    {
        Value account, date, vatCode;
        qint64 ore = 0;
    };
    std::optional<Group> group;
    const auto write = [&] {
        if (!group || group->ore == 0)
            return;
        const double sum = double(group->ore) / 100;
        const QString text = QStringLiteral("Solgte varers kost");
        writeDayEndVoucher(ctx, dayEndVoucher(ctx, group->date, 11, text,
                                              accountOr(group->account, ctx, defaultSetting, text, sum), 0,
                                              debitSide ? -sum : sum));
    };
    const auto same = [](const Value &a, const Value &b) {
        return a.isNull() == b.isNull() && (a.isNull() || a.toText() == b.toText());
    };
    for (; !rs->Eof(); rs->MoveNext()) {
        const Value lineAccount = rs->value(0);
        const Value date = rs->value(2);
        const Value vatCode = rs->value(3);
        if (!group || !same(group->account, lineAccount) || !same(group->date, date) || !same(group->vatCode, vatCode)) {
            write();
            group = Group{lineAccount, date, vatCode, 0};
        }
        const Value cost = rs->value(1);
        if (!cost.isNull())
            group->ore += std::llround(cost.toDouble() * 100);
    }
    write();
}

} // namespace

QString postedSalesCondition()
{
    return PostedSales;
}

std::vector<Value> postedSalesValues(const DayEndContext &ctx)
{
    return values(ctx, {});
}

void WriteSalesVouchers(DayEndContext &ctx)
{
    QByteArray head;
    VoucherFileWriter(head).WriteVoucherBatchHead(DateToYMD(GetToday()), QStringLiteral("Overføring fra butikkdata"),
                                                  QStringLiteral("1"));
    writeToVoucherFile(ctx, head);
    ctx.leftOut.push_back(linesWithoutSalesAccount(ctx.db, PostedSales, values(ctx, {})));
    writeSales(ctx);
    writeRounding(ctx);
    if (ctx.options.isSet(QStringLiteral("CostAccounting"))) {
        writeCost(ctx, "DebitCostAccount", "DebitCostAccount", true);
        writeCost(ctx, "CreditCostAccount", "CreditCostAccount", false);
    }
}

} // namespace br
