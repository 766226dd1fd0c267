/*
 * Finds the sales money that would be posted on one account setting and words the refusal that
 * lists it. moneyWaitingForAccount picks a query by the kind of setting, each built on the same
 * join and the caller's sale condition, and turns the rows into lines of a LeftOutGroup.
 * accountsWaitingText then puts such groups into one message. The code reads the database and
 * returns text and amounts; whether the setting really lacks an account is for the caller to
 * settle before asking.
 */
#include "dayendfiles/AccountsWaiting.h"

#include "base/AccountSetting.h"
#include "base/Helpers.h"
#include "db/Database.h"
#include "sales/Codes.h"
#include "sales/SettingLabels.h"
#include "sales/TenderNames.h"

#include <QStringList>

#include <cmath>

namespace br {

namespace {

QString heading(const QString &setting, const OptionLookup &option)
{
    const Value value = option(setting);
    const QString keyColumn = keyNameColumn(setting);
    const QString label = settingLabel(setting, keyColumn.isEmpty() ? QString() : NullToSpace(option(keyColumn)));
    // The heading takes for granted that the setting holds no usable account: whatever isNoAccount
    // does not cover is reported as not being an account number, with the text found in quotes.
    if (isNoAccount(value))
        return QStringLiteral("%1 er tom eller 0:").arg(label);
    return QStringLiteral("%1 er ikke et kontonummer ('%2'):").arg(label, value.toText().trimmed());
}

QString trimmed(const Value &v)
{
    return v.isNull() ? QString() : v.toText().trimmed();
}

bool isZero(double amount)
{
    // Compared in whole øre, so remains of floating-point sums such as 0.004 count as zero while
    // 0.01 does not.
    return std::llround(amount * 100) == 0;
}

} // namespace

QString tenderAccountSetting(qint64 transType)
{
    switch (TransTypeCode(transType)) {
    case TransTypeCode::Cash:
    case TransTypeCode::Change:
        return QStringLiteral("CashAccount");
    case TransTypeCode::BankCard:
        return QStringLiteral("BankAccount");
    case TransTypeCode::IOU:
        return QStringLiteral("IOUAccount");
    default:
        break;
    }
    // The card codes must run without a gap for the offset to give the right name: Card1 gives
    // Card1Account, Card1 + 2 gives Card3Account.
    if (transType >= code(TransTypeCode::Card1) && transType <= code(TransTypeCode::Card7))
        return QStringLiteral("Card%1Account").arg(transType - code(TransTypeCode::Card1) + 1);
    return QString();
}

LeftOutGroup moneyWaitingForAccount(Database &db, const QString &setting, const QString &salesCondition,
                                    const std::vector<Value> &values, const OptionLookup &option)
{
    LeftOutGroup group{heading(setting, option), {}};
    // The parentheses keep an OR inside the caller's condition from loosening the conditions that
    // each query adds after it.
    const QString join = QStringLiteral(" FROM Sales JOIN SalesLines ON Sales.ID = SalesLines.SalesID WHERE (")
                         + salesCondition + QStringLiteral(")");
    const auto is = [&setting](const char *name) { return setting.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    // The caller's condition comes first in the SQL text, so its values must come before those of
    // the placeholders added later.
    const auto with = [&values](std::vector<Value> more) {
        std::vector<Value> all = values;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Value product = code(TransTypeCode::Product);
    const Value returned = code(TransTypeCode::ReturnToStock);

    std::vector<Value> tenderTypes;
    // Searches tenderAccountSetting backwards, so the two cannot disagree. CashAccount finds both
    // Cash and Change here; a type with its code outside Cash to Card7 would not be found.
    for (qint64 t = code(TransTypeCode::Cash); t <= code(TransTypeCode::Card7); ++t)
        if (tenderAccountSetting(t).compare(setting, Qt::CaseInsensitive) == 0)
            tenderTypes.emplace_back(t);

    if (!tenderTypes.empty()) {
        QStringList marks;
        for (size_t i = 0; i < tenderTypes.size(); ++i)
            marks << QStringLiteral("?");
        // Grouped by sale and type: two cash lines of -200 and -50 in one sale make one line of
        // -250, which the taken flag makes leftOutListing show as 250,00.
        auto rs = db.OpenRecordset(QStringLiteral("SELECT Sales.ID, SalesLines.TransType, SUM(SalesLines.Amount)") + join
                                       + QStringLiteral(" AND SalesLines.TransType IN (%1) GROUP BY Sales.ID, "
                                                        "SalesLines.TransType ORDER BY Sales.ID, SalesLines.TransType")
                                             .arg(marks.join(QStringLiteral(", "))),
                                   with(tenderTypes), dbOpenForwardOnly);
        for (; !rs->Eof(); rs->MoveNext()) {
            const double amount = NullToZero(rs->value(2)).toDouble();
            if (!isZero(amount))
                group.lines.push_back({QStringLiteral("Bong nr. %1: %2")
                                           .arg(rs->value(0).toInteger())
                                           .arg(tenderName(rs->value(1).toInteger(), option)),
                                       amount, true}); // as taken, as every sum of money shown
        }
    } else if (is("Long1")) {
        // Rounding is looked up as a text line with the product "Avrunding", so type and product
        // must both match.
        auto rs = db.OpenRecordset(QStringLiteral("SELECT Sales.ID, SUM(SalesLines.Amount)") + join
                                       + QStringLiteral(" AND SalesLines.TransType = ? AND SalesLines.ProductID = ? "
                                                        "GROUP BY Sales.ID ORDER BY Sales.ID"),
                                   with({code(TransTypeCode::Text), QStringLiteral("Avrunding")}), dbOpenForwardOnly);
        for (; !rs->Eof(); rs->MoveNext()) {
            const double amount = NullToZero(rs->value(1)).toDouble();
            if (!isZero(amount))
                group.lines.push_back({QStringLiteral("Bong nr. %1: avrunding").arg(rs->value(0).toInteger()), amount});
        }
    } else if (is("SalesAccount") || is("DebitCostAccount") || is("CreditCostAccount")) {
        const bool sales = is("SalesAccount");
        const QString amount = sales ? QStringLiteral("SalesLines.Amount")
                                     : QStringLiteral("SalesLines.CostPrice * SalesLines.Qty");
        // A sales line counts when its account is exactly 0; Null and negative accounts fall
        // outside this test. The cost accounts also count Null and negative ones. The setting's
        // name goes into the SQL as a column name, which works because only the two cost settings
        // reach that side.
        const QString account = sales ? QStringLiteral("SalesLines.SalesAccount = 0")
                                      : QStringLiteral("IFNULL(SalesLines.%1, 0) <= 0").arg(setting);
        auto rs = db.OpenRecordset(QStringLiteral("SELECT Sales.ID, SalesLines.ProductID, %1").arg(amount) + join
                                       + QStringLiteral(" AND SalesLines.TransType IN (?, ?) AND %1 "
                                                        "ORDER BY Sales.ID, SalesLines.LineNo, SalesLines.ID")
                                             .arg(account),
                                   with({product, returned}), dbOpenForwardOnly);
        for (; !rs->Eof(); rs->MoveNext()) {
            const double sum = NullToZero(rs->value(2)).toDouble();
            if (!isZero(sum))
                group.lines.push_back({QStringLiteral("Bong nr. %1: %2 %3")
                                           .arg(rs->value(0).toInteger())
                                           .arg(sales ? QStringLiteral("produkt") : QStringLiteral("varekost"),
                                                trimmed(rs->value(1))),
                                       sum});
        }
    } else if (is("DetailedCustomerTransactionsAccount")) {
        auto rs = db.OpenRecordset(QStringLiteral("SELECT Sales.ID, Sales.CustomerID, SUM(SalesLines.Amount)") + join
                                       + QStringLiteral(" AND Sales.SalesType = ? AND SalesLines.TransType IN (?, ?) "
                                                        "GROUP BY Sales.ID, Sales.CustomerID ORDER BY Sales.ID"),
                                   with({code(SalesTypeCode::Completed), product, returned}), dbOpenForwardOnly);
        for (; !rs->Eof(); rs->MoveNext()) {
            const double sum = NullToZero(rs->value(2)).toDouble();
            // A sale without a customer number, Null or 0, is passed over here rather than in the
            // query.
            if (NullToZero(rs->value(1)).toInteger() > 0 && !isZero(sum))
                group.lines.push_back({QStringLiteral("Bong nr. %1: kontantsalg til reskontro kunde %2")
                                           .arg(rs->value(0).toInteger())
                                           .arg(trimmed(rs->value(1))),
                                       sum});
        }
    }
    return group;
}

QString accountsWaitingText(const std::vector<LeftOutGroup> &groups, const QString &after)
{
    // Nothing here checks for empty groups: the caller must know that there is something to list
    // before it uses this text.
    return QStringLiteral("Disse beløpene venter på en konto. Innstillingen de skal føres på, har ingen:\n")
           + leftOutListing(groups)
           + QStringLiteral("\n\nIngenting er skrevet. Skriv inn kontoene i innstillingene, og kjør dagsoppgjøret på nytt. ")
           + after;
}

} // namespace br
