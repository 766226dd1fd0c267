#include "sale/SalePrices.h"

#include "base/Helpers.h"
#include "base/NumberText.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "core/Rounding.h"
#include "db/Database.h"
#include "db/TextCollation.h"
#include "report/ReportError.h"
#include "salemodel/EntryNumbers.h"

#include <cmath>
#include <memory>
#include <optional>

namespace br {

namespace {

qint32 int32Of(const Value &v)
{
    return qint32(NullToZero(v).toInteger());
}

} // namespace

bool SalePrices::CollationLess::operator()(const QByteArray &a, const QByteArray &b) const
{
    return compareText(a.constData(), int(a.size()), b.constData(), int(b.size())) < 0;
}

SalePrices::SalePrices()
{
    GlobalState &g = gs();
    Database &db = *g.db;
    m_useSAP = g.UseSAP;
    m_ymd = DateToYMD(GetToday());
    m_grossPrices = g.rsOptions->value(QStringLiteral("GrossPrices"));
    if (const auto dept = wholeNumberKey(g.rsOptions->value(QStringLiteral("DeptNo")).toText()); dept && *dept > 0)
        m_department = *dept;

    // A sale starts with the default customer, whose price groups count
    // when the register holds it.
    const QString defaultCustomer = NullToSpace(g.rsOptions->value(QStringLiteral("DefaultCustomerID")));
    std::optional<Value> key;
    if (m_useSAP)
        key = Value(defaultCustomer);
    else if (const auto number = wholeNumberKey(defaultCustomer))
        key = Value(qint64(*number));
    if (key && !defaultCustomer.trimmed().isEmpty()) {
        auto rs = db.OpenRecordset(QStringLiteral("SELECT ID, CustPrGr, CustPrG2 FROM Customers WHERE ID = ?"), {*key},
                                   dbOpenForwardOnly);
        if (!rs->Eof()) {
            m_customerNo = rs->value(0).toText();
            m_custPrGr = int32Of(rs->value(1));
            m_custPrG2 = int32Of(rs->value(2));
        }
        rs->Close();
    }
    if (!m_useSAP && NullToZero(Value(m_customerNo)) == Value(0))
        m_customerNo = QStringLiteral("0");

    // Most products have no rule of their own for this customer (customers'
    // own price lists are many): their product query is not run.
    const QString customerRules = m_useSAP ? QStringLiteral("(CustNo IN (?, '', '0') OR CustNo IS NULL)")
                                           : QStringLiteral("CustNo IN (?, 0)");
    const Value customer = m_useSAP ? Value(m_customerNo) : Value(qint64(m_customerNo.toLongLong()));
    auto rs = db.OpenRecordset(
        QStringLiteral("SELECT DISTINCT ProdNo FROM PriceMatrix WHERE ProdNo <> '' AND ") + customerRules, {customer},
        dbOpenForwardOnly);
    for (; !rs->Eof(); rs->MoveNext())
        m_productsWithRules.insert(rs->value(0).toText().toUtf8());
    rs->Close();
}

PriceRows SalePrices::groupRows(const PriceQuery &query)
{
    QString key = query.sql;
    for (const Value &v : query.params)
        key += QLatin1Char('\x1f') + v.toText();
    auto it = m_groupRows.find(key);
    if (it == m_groupRows.end())
        it = m_groupRows.emplace(key, readPriceRows(*gs().db, query)).first;
    return it->second;
}

double SalePrices::taxRate(const Value &vatCode)
{
    const QString key = vatCode.toText();
    auto it = m_taxRates.find(key);
    if (it == m_taxRates.end())
        it = m_taxRates.emplace(key, GetTaxRate(vatCode)).first;
    return it->second;
}

double SalePrices::price(const Value &id, const Value &price, const Value &vatCode, const Value &prodPrGr,
                         const Value &prodPrG2)
{
    QString productNo = id.toText();
    StripIllegalChars(productNo);
    const QString ruleProductNo = productNo.trimmed();
    const bool ownRules = m_productsWithRules.count(ruleProductNo.toUtf8()) > 0;
    const std::pair<qint32, qint32> groups{int32Of(prodPrGr), int32Of(prodPrG2)};

    // A product without rules of its own gets what its price groups get.
    double found = 0;
    const auto known = ownRules ? m_groupPrices.end() : m_groupPrices.find(groups);
    if (known != m_groupPrices.end()) {
        found = known->second;
    } else {
        const qint32 r[6] = {m_department, 0, 0, 0, 0, 0};
        const std::vector<PriceQuery> queries = priceMatrixQueries(
            productNo, m_customerNo, m_useSAP, m_custPrGr, m_custPrG2, groups.first, groups.second, m_ymd, r);
        double discount = 0;
        double discountAmount = 0;
        double costPrice = 0;
        // The product query is the search's last.
        foldPriceRules(
            queries,
            [&](const PriceQuery &q) {
                if (&q != &queries.back())
                    return groupRows(q);
                return ownRules ? readPriceRows(*gs().db, q) : PriceRows();
            },
            found, discount, discountAmount, costPrice);
        if (!ownRules)
            m_groupPrices.emplace(groups, found);
    }
    if (rulesHoldNetPrices(m_grossPrices))
        found *= 1 + taxRate(vatCode) / 100;
    if (!std::isfinite(found))
        found = 0;
    // The sale screen writes the price into its field with two decimals,
    // then rounds that as it rounds prices.
    Value shown(formatFixed(found != 0 ? found : NullToZero(price).toDouble(), 2));
    return RoundPrice(ToDouble(shown));
}

ReportFunctions saleReportFunctions()
{
    // Made at the first call, so a report that shows no price reads nothing.
    auto prices = std::make_shared<std::optional<SalePrices>>();
    return {{QStringLiteral("SalePrice"), [prices](const std::vector<Value> &a) {
                 if (a.size() != 5)
                     throw ReportError(ReportError::FormulaError,
                                       QStringLiteral("SalePrice tar fem argumenter: produktets ID, Price, VATCode, "
                                                      "ProdPrGr og ProdPrG2."));
                 if (!*prices)
                     prices->emplace();
                 return Value((*prices)->price(a[0], a[1], a[2], a[3], a[4]));
             }}};
}

} // namespace br
