#include "dayendfiles/DayEndOmissions.h"

#include "base/NumberText.h"
#include "db/Database.h"
#include "prompt/OperatorPrompt.h"
#include "sales/Codes.h"

#include <QStringList>

#include <cmath>

namespace br {

namespace {

qint64 ore(double amount)
{
    return std::llround(amount * 100);
}

QString kroner(qint64 ore)
{
    return formatFixed(double(ore) / 100, 2);
}

} // namespace

QString closedSaleCondition()
{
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
        lines << (s.pointId.isEmpty() ? QStringLiteral("Bong %1").arg(s.id)
                  : number            ? QStringLiteral("Bong %1 (kasse %2)").arg(s.id).arg(s.pointId)
                                      : QStringLiteral("Bong %1 (%2)").arg(s.id).arg(s.pointId));
    }
    return lines.join(QLatin1Char('\n'));
}

QString withoutSalesAccountHeading()
{
    return QString::fromUtf8("Disse salgslinjene mangler salgskonto og blir ikke med i bilagene:");
}

LeftOutGroup linesWithoutSalesAccount(Database &db, const QString &salesCondition, const std::vector<Value> &values)
{
    std::vector<Value> all = values;
    all.insert(all.end(), {code(TransTypeCode::Product), code(TransTypeCode::ReturnToStock)});
    auto rs = db.OpenRecordset(
        QStringLiteral("SELECT Sales.ID, SalesLines.ProductID, SalesLines.Amount FROM Sales, SalesLines WHERE "
                       "Sales.ID = SalesLines.SalesID AND (")
            + salesCondition
            + QStringLiteral(") AND SalesLines.TransType IN (?, ?) AND (SalesLines.SalesAccount IS NULL OR "
                             "SalesLines.SalesAccount < 0) ORDER BY Sales.ID, SalesLines.LineNo, SalesLines.ID"),
        all, dbOpenForwardOnly);
    LeftOutGroup group{withoutSalesAccountHeading(), {}};
    for (; !rs->Eof(); rs->MoveNext()) {
        const QString product = rs->value(1).isNull() ? QString() : rs->value(1).toText().trimmed();
        group.lines.push_back({QStringLiteral("Bong %1: produkt %2").arg(rs->value(0).toInteger()).arg(product),
                               rs->value(2).isNull() ? 0.0 : rs->value(2).toDouble()});
    }
    return group;
}

QString leftOutQuestion(const std::vector<LeftOutGroup> &groups)
{
    QStringList text;
    qint64 total = 0;
    for (const LeftOutGroup &g : groups) {
        if (g.lines.empty())
            continue;
        text << g.heading;
        for (const LeftOutLine &l : g.lines) {
            text << QStringLiteral("%1 %2").arg(l.what, kroner(ore(l.amount)));
            total += ore(l.amount);
        }
    }
    if (text.isEmpty())
        return {};
    text << QString::fromUtf8("Bilagene vil ikke balansere med %1. Fortsette?").arg(kroner(std::llabs(total)));
    return text.join(QLatin1Char('\n'));
}

bool acceptLeftOutLines(const std::vector<LeftOutGroup> &groups, const QString &title)
{
    const QString question = leftOutQuestion(groups);
    if (question.isEmpty())
        return true;
    return prompt().messageBoxWithDefault(question, MsgButtons::YesNo, MsgIcon::Exclamation, title, MsgResult::No)
           == MsgResult::Yes;
}

} // namespace br
