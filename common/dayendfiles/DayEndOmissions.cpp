/*
 * Finds what a day-end run leaves out and asks the operator whether to go on without it. Separate
 * queries gather sales never closed, product lines lacking a sales account, tenders lacking an
 * account, and money on sales the run does not take; all but the first give a LeftOutGroup.
 * leftOutListing writes such groups as text, leftOutQuestion adds the difference and the question,
 * and acceptLeftOutLines shows it. SQL conditions and their values are built apart, so the order
 * of the values must follow the placeholders in the finished query.
 */
#include "dayendfiles/DayEndOmissions.h"

#include "base/NumberText.h"
#include "db/Database.h"
#include "prompt/OperatorPrompt.h"
#include "sales/Codes.h"
#include "sales/SaleStates.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace br {

namespace {

qint64 ore(double amount)
{
    // Rounds rather than cuts: 0.29 * 100 is slightly below 29 in floating point and would
    // otherwise lose an øre.
    return std::llround(amount * 100);
}

QString kroner(qint64 ore)
{
    return formatFixed(double(ore) / 100, 2);
}

} // namespace

QString closedSaleCondition()
{
    // A goods receipt counts as closed by its type; another sale needs a text line with the
    // product "TOTAL". The inner table is named Closing so that it does not clash with a
    // SalesLines in the surrounding query. closedSaleValues fills the three placeholders in this
    // order.
    return QStringLiteral("(Sales.SalesType = ? OR EXISTS (SELECT 1 FROM SalesLines AS Closing WHERE "
                          "Closing.SalesID = Sales.ID AND Closing.TransType = ? AND Closing.ProductID = ?))");
}

std::vector<Value> closedSaleValues()
{
    return {code(SalesTypeCode::GoodsReceived), code(TransTypeCode::Text), QStringLiteral("TOTAL")};
}

std::vector<OpenSale> openSales(Database &db, const QString &salesCondition, const std::vector<Value> &values)
{
    std::vector<Value> all = values;
    const std::vector<Value> closed = closedSaleValues();
    all.insert(all.end(), closed.begin(), closed.end());
    auto rs = db.OpenRecordset(QStringLiteral("SELECT Sales.ID, Sales.PointID FROM Sales WHERE (") + salesCondition
                                   + QStringLiteral(") AND NOT ") + closedSaleCondition()
                                   + QStringLiteral(" ORDER BY Sales.ID"),
                               all, dbOpenForwardOnly);
    std::vector<OpenSale> out;
    for (; !rs->Eof(); rs->MoveNext())
        out.push_back({rs->value(0).toInteger(), rs->value(1).isNull() ? QString() : rs->value(1).toText().trimmed()});
    return out;
}

QString openSalesText(const std::vector<OpenSale> &sales)
{
    if (sales.empty())
        return {};
    QStringList lines{QString::fromUtf8("Salg som ikke er avsluttet er holdt utenfor dagsoppgjøret:")};
    for (const OpenSale &s : sales) {
        // A till named by its number alone is called a till ("kasse 2");
        // a name ("Kasse 2") stands as it is.
        bool number = false;
        s.pointId.toLongLong(&number);
        lines << (s.pointId.isEmpty() ? QStringLiteral("Bong nr. %1").arg(s.id)
                  : number            ? QStringLiteral("Bong nr. %1 (kasse %2)").arg(s.id).arg(s.pointId)
                                      : QStringLiteral("Bong nr. %1 (%2)").arg(s.id).arg(s.pointId));
    }
    return lines.join(QLatin1Char('\n'));
}

QString withoutSalesAccountHeading()
{
    return QString::fromUtf8("Disse salgslinjene mangler salgskonto og blir ikke med i bilagene:");
}

namespace {

LeftOutGroup productLines(Database &db, const QString &salesCondition, const std::vector<Value> &values,
                          const QString &accountCondition)
{
    // accountCondition goes into the SQL as text and must hold no placeholder, since the values
    // end with the two line types.
    std::vector<Value> all = values;
    all.insert(all.end(), {code(TransTypeCode::Product), code(TransTypeCode::ReturnToStock)});
    auto rs = db.OpenRecordset(
        QStringLiteral("SELECT Sales.ID, SalesLines.ProductID, SalesLines.Amount FROM Sales, SalesLines WHERE "
                       "Sales.ID = SalesLines.SalesID AND (")
            + salesCondition
            + QStringLiteral(") AND SalesLines.TransType IN (?, ?) AND (%1) ORDER BY Sales.ID, SalesLines.LineNo, "
                             "SalesLines.ID")
                  .arg(accountCondition),
        all, dbOpenForwardOnly);
    LeftOutGroup group{withoutSalesAccountHeading(), {}};
    for (; !rs->Eof(); rs->MoveNext()) {
        const QString product = rs->value(1).isNull() ? QString() : rs->value(1).toText().trimmed();
        // Lines of amount 0 or Null are listed too, with 0, unlike in tendersWithoutAccount.
        group.lines.push_back({QStringLiteral("Bong nr. %1: produkt %2").arg(rs->value(0).toInteger()).arg(product),
                               rs->value(2).isNull() ? 0.0 : rs->value(2).toDouble()});
    }
    return group;
}

} // namespace

LeftOutGroup linesWithoutSalesAccount(Database &db, const QString &salesCondition, const std::vector<Value> &values,
                                      bool zeroToo)
{
    // With zeroToo false, a line on account 0 is left to linesOnAccountZero; the two together
    // cover the lines that zeroToo would take, without naming one twice.
    return productLines(db, salesCondition, values,
                        zeroToo ? QStringLiteral("SalesLines.SalesAccount IS NULL OR SalesLines.SalesAccount <= 0")
                                : QStringLiteral("SalesLines.SalesAccount IS NULL OR SalesLines.SalesAccount < 0"));
}

LeftOutGroup linesOnAccountZero(Database &db, const QString &salesCondition, const std::vector<Value> &values)
{
    return productLines(db, salesCondition, values, QStringLiteral("SalesLines.SalesAccount = 0"));
}

bool isTenderType(qint64 transType)
{
    switch (TransTypeCode(transType)) {
    case TransTypeCode::Cash:
    case TransTypeCode::Change:
    case TransTypeCode::BankCard:
    case TransTypeCode::IOU:
        return true;
    default:
        // Cards are recognised by their range, both ends included, so the codes between must
        // belong to cards alone.
        return transType >= CardRangeFirst && transType <= CardRangeLast;
    }
}

bool isMoneyType(qint64 transType)
{
    // Advance and invoice payments are money but no tender: moneyOnSalesNotTaken lists a sale
    // because of them, yet leaves them out of its amount taken.
    return isTenderType(transType) || transType == code(TransTypeCode::AdvancePayment)
           || transType == code(TransTypeCode::InvoicePayment);
}

namespace {

// "?, ?, ?" for n values.
QString marks(size_t n)
{
    QStringList out;
    for (size_t i = 0; i < n; ++i)
        out << QStringLiteral("?");
    return out.join(QStringLiteral(", "));
}

std::vector<Value> moneyTypes()
{
    std::vector<Value> out;
    // Money types are gathered by scanning from Cash to the last card, so a money type with its
    // code outside that span would be missing from the query.
    for (int t = code(TransTypeCode::Cash); t <= CardRangeLast; ++t)
        if (isMoneyType(t))
            out.emplace_back(t);
    return out;
}

QString trimmedText(const Value &v)
{
    return v.isNull() ? QString() : v.toText().trimmed();
}

// `state` of a sale of type 0: 1 cancelled, 2 taken out by a check.
QString kindOfSale(qint64 salesType, qint64 state)
{
    // A sale of a type the road takes, never closed.
    if (state == 3)
        return QStringLiteral("salg som ikke er avsluttet");
    switch (SalesTypeCode(salesType)) {
    case SalesTypeCode::InProgress:
        return state == 1   ? QStringLiteral("avbrutt salg")
               : state == 2 ? QString::fromUtf8("tatt ut av dagsoppgjøret, må føres på nytt")
                            : QStringLiteral("salg som ikke er avsluttet");
    case SalesTypeCode::Quote:
        return QStringLiteral("tilbud");
    case SalesTypeCode::Loan:
        return QString::fromUtf8("lån");
    case SalesTypeCode::RoomBillOpen:
        return QStringLiteral("romregning");
    case SalesTypeCode::GoodsReceived:
        return QStringLiteral("varemottak");
    case SalesTypeCode::RoomBillSettled:
        return QStringLiteral("oppgjort romregning");
    default:
        return QStringLiteral("salgstype %1").arg(salesType);
    }
}

} // namespace

LeftOutGroup tendersWithoutAccount(Database &db, const QString &salesCondition, const std::vector<Value> &values,
                                   const std::vector<TenderWithoutAccount> &kinds)
{
    LeftOutGroup group{QStringLiteral("Disse betalingene mangler konto og blir ikke med i bilagene:"), {}};
    // Without kinds the IN list would be empty, so no query is run.
    if (kinds.empty())
        return group;
    std::vector<Value> all = values;
    for (const TenderWithoutAccount &k : kinds)
        all.emplace_back(k.transType);
    auto rs = db.OpenRecordset(
        QStringLiteral("SELECT Sales.ID, SalesLines.TransType, SUM(SalesLines.Amount) FROM Sales JOIN SalesLines ON "
                       "Sales.ID = SalesLines.SalesID WHERE (")
            + salesCondition + QStringLiteral(") AND SalesLines.TransType IN (") + marks(kinds.size())
            + QStringLiteral(") GROUP BY Sales.ID, SalesLines.TransType ORDER BY Sales.ID, SalesLines.TransType"),
        all, dbOpenForwardOnly);
    for (; !rs->Eof(); rs->MoveNext()) {
        const double amount = rs->value(2).isNull() ? 0.0 : rs->value(2).toDouble();
        // The sum is per sale and type, so a payment of 100 and its reversal of -100 within one
        // sale cancel out and are not listed.
        if (ore(amount) == 0)
            continue;
        const qint64 type = rs->value(1).toInteger();
        const auto kind = std::find_if(kinds.begin(), kinds.end(),
                                       [type](const TenderWithoutAccount &k) { return k.transType == type; });
        if (kind == kinds.end())
            continue;
        group.lines.push_back(
            {QStringLiteral("Bong nr. %1: %2").arg(rs->value(0).toInteger()).arg(kind->name), amount, true});
    }
    return group;
}

LeftOutGroup moneyOnSalesNotTaken(Database &db, const std::vector<int> &takenTypes, qint32 firstDay, qint32 lastDay)
{
    // The false marks the group as not upsetting the balance: leftOutQuestion lists it but keeps
    // it out of the difference.
    LeftOutGroup group{QString::fromUtf8("Pengene på disse salgene er ikke med i dagsoppgjøret:"), {}, false};
    const std::vector<Value> money = moneyTypes();
    // A sale in progress, cancelled or taken out by a check (type 0) is
    // taken by no road, nor is a sale of a taken type that was never closed
    // (a card approved on it, the close cut off): money on it is named with
    // its state.
    std::vector<Value> values;
    const std::vector<Value> closed = closedSaleValues();
    // The taken types and the closed test occur twice in the query, first in the CASE and then in
    // the WHERE, and need their values both times. With two taken types that is twice two types
    // and three closing values, ten in all, before the status and the days. The texts of
    // saleIsCancelled and saleIsTakenOut stand before them and must hold no placeholder.
    for (int pass = 0; pass < 2; ++pass) {
        for (int t : takenTypes)
            values.emplace_back(t);
        values.insert(values.end(), closed.begin(), closed.end());
    }
    values.insert(values.end(), {code(SalesStatusCode::NotSettled), firstDay, lastDay});
    values.insert(values.end(), money.begin(), money.end());
    // A room bill of an earlier version may hold Null as its settlement state.
    auto rs = db.OpenRecordset(
        QStringLiteral("SELECT Sales.ID, Sales.SalesType, Sales.CustomerID, Sales.CustomerName, SalesLines.TransType, "
                       "SalesLines.Amount, CASE WHEN ")
            + saleIsCancelled() + QStringLiteral(" THEN 1 WHEN ") + saleIsTakenOut()
            + QStringLiteral(" THEN 2 WHEN Sales.SalesType IN (")
            + marks(takenTypes.size()) + QStringLiteral(") AND NOT ") + closedSaleCondition()
            + QStringLiteral(" THEN 3 ELSE 0 END FROM Sales JOIN SalesLines ON Sales.ID = SalesLines.SalesID "
                             "WHERE (Sales.SalesType NOT IN (")
            + marks(takenTypes.size()) + QStringLiteral(") OR NOT ") + closedSaleCondition()
            + QStringLiteral(") AND (Sales.SalesStatus = ? OR Sales.SalesStatus IS NULL) AND Sales.SalesDate >= ? "
                             "AND Sales.SalesDate <= ? AND SalesLines.TransType IN (")
            + marks(money.size()) + QStringLiteral(") ORDER BY Sales.ID, SalesLines.LineNo, SalesLines.ID"),
        values, dbOpenForwardOnly);
    struct Sale
    {
        qint64 id = 0;
        QString what;
        bool money = false;
        qint64 taken = 0; // øre
    };
    std::optional<Sale> sale;
    // Finishes the sale gathered so far. A sale is listed when one of its money lines was not 0,
    // even if its tenders cancel out: -100 and 100 give 0,00, and the sale is still named.
    const auto flush = [&] {
        if (sale && sale->money)
            group.lines.push_back({sale->what, double(sale->taken) / 100});
        sale.reset();
    };
    for (; !rs->Eof(); rs->MoveNext()) {
        const qint64 id = rs->value(0).toInteger();
        // The query orders by sale, so a new ID means the sale before is complete; without that
        // order one sale could be listed several times.
        if (!sale || sale->id != id) {
            flush();
            const qint64 state = rs->value(6).toInteger();
            // The customer by number and name: no number is 0, and a marker
            // the till writes in place of a name ("<KONTANTSALG>") is none.
            QString number = trimmedText(rs->value(2));
            QString name = trimmedText(rs->value(3));
            if (number == QLatin1String("0"))
                number.clear();
            if (name.startsWith(QLatin1Char('<')) && name.endsWith(QLatin1Char('>')))
                name.clear();
            // A cancelled sale is named without its customer. Otherwise trimming drops the space
            // when number or name is missing: number 12 alone gives "12".
            const QString customer = state == 1 ? QString() : (number + QLatin1Char(' ') + name).trimmed();
            QString what = QStringLiteral("Bong nr. %1: %2").arg(id).arg(kindOfSale(rs->value(1).toInteger(), state));
            if (!customer.isEmpty())
                what += QStringLiteral(" kunde ") + customer;
            sale = Sale{id, what};
        }
        const qint64 amount = rs->value(5).isNull() ? 0 : ore(rs->value(5).toDouble());
        sale->money = sale->money || amount != 0;
        // Tender amounts are subtracted, so lines of -200 and -50 give 250 taken. The sign is
        // thereby turned already, and the group line is made without the taken flag so that
        // leftOutListing does not turn it back.
        if (isTenderType(rs->value(4).toInteger()))
            sale->taken -= amount;
    }
    // The last sale has no following row to finish it.
    flush();
    return group;
}

QString leftOutListing(const std::vector<LeftOutGroup> &groups)
{
    QStringList text;
    for (const LeftOutGroup &g : groups) {
        // A group without lines must leave no heading behind, since leftOutQuestion reads an empty
        // listing as nothing to ask about.
        if (g.lines.empty())
            continue;
        text << g.heading;
        for (const LeftOutLine &l : g.lines)
            text << QStringLiteral("%1 %2").arg(l.what, kroner(l.taken ? -ore(l.amount) : ore(l.amount)));
    }
    return text.join(QLatin1Char('\n'));
}

QString leftOutQuestion(const std::vector<LeftOutGroup> &groups)
{
    const QString listing = leftOutListing(groups);
    if (listing.isEmpty())
        return {};
    // The difference is added up from the amounts with their stored signs, not as shown. A product
    // line of 300 and a tender of -250 left out together give 50, shown as 50,00. Rounding each
    // line first keeps the sum in step with the listed amounts.
    qint64 total = 0;
    bool unbalanced = false;
    for (const LeftOutGroup &g : groups) {
        if (!g.unbalances || g.lines.empty())
            continue;
        // Set by the presence of lines, not by the total: left-out lines that cancel out still
        // bring the longer warning, with a difference of 0,00.
        unbalanced = true;
        for (const LeftOutLine &l : g.lines)
            total += ore(l.amount);
    }
    if (!unbalanced)
        return listing + QString::fromUtf8("\nSkal dagsoppgjøret fortsette?");
    // The sales are settled with the rest: what they leave out never comes
    // with a later run, settings filled in or not.
    return listing
           + QString::fromUtf8("\nBilagene går ikke i balanse; differansen er %1. Det som holdes utenfor, kommer "
                                "ikke med i et senere dagsoppgjør, heller ikke når innstillingene er fylt ut: før det "
                                "for hånd. Skal dagsoppgjøret fortsette?")
                 .arg(kroner(std::llabs(total)));
}

bool acceptLeftOutLines(const std::vector<LeftOutGroup> &groups, const QString &title)
{
    const QString question = leftOutQuestion(groups);
    if (question.isEmpty())
        return true;
    // No is the preset answer, and a result other than Yes counts as a refusal.
    return prompt().messageBoxWithDefault(question, MsgButtons::YesNo, MsgIcon::Exclamation, title, MsgResult::No)
           == MsgResult::Yes;
}

} // namespace br
