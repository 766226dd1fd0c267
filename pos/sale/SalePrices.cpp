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

    // The rules of every product of its own, in one query: most products
    // have none (customers' own price lists are many).
    const qint32 r[6] = {m_department, 0, 0, 0, 0, 0};
    const PriceRows rules =
        readPriceRows(db, everyProductsRulesQuery(m_customerNo, m_useSAP, m_custPrGr, m_custPrG2, m_ymd, r));
    std::vector<OwnRule> *product = nullptr;
    QByteArray productNo;
    for (const std::vector<Value> &rule : rules) {
        const QByteArray number = rule[0].toText().toUtf8();
        // The rows of one number come together, in the column's order.
        if (!product || CollationLess()(productNo, number)) {
            productNo = number;
            product = &m_ownRules[number];
        }
        product->push_back({rule[1], rule[2], std::vector<Value>(rule.begin() + 3, rule.end())});
    }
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
    const Groups groups{int32Of(prodPrGr), int32Of(prodPrG2)};

    // The product query's rows: the product's own rules for its groups.
    PriceRows own;
    if (const auto rules = m_ownRules.find(productNo.trimmed().toUtf8()); rules != m_ownRules.end()) {
        for (const OwnRule &rule : rules->second) {
            if (ruleGroupMatches(rule.prodPrGr, groups.first) && ruleGroupMatches(rule.prodPrG2, groups.second))
                own.push_back(rule.row);
        }
    }

    // A product without rules of its own gets what its price groups get.
    double found = 0;
    const auto known = own.empty() ? m_groupPrices.find(groups) : m_groupPrices.end();
    if (known != m_groupPrices.end()) {
        found = known->second;
    } else {
        auto queries = m_queries.find(groups);
        if (queries == m_queries.end()) {
            const qint32 r[6] = {m_department, 0, 0, 0, 0, 0};
            queries = m_queries
                          .emplace(groups, priceMatrixQueries(QString(), m_customerNo, m_useSAP, m_custPrGr, m_custPrG2,
                                                              groups.first, groups.second, m_ymd, r))
                          .first;
        }
        const std::vector<PriceQuery> &search = queries->second;
        double discount = 0;
        double discountAmount = 0;
        double costPrice = 0;
        // The product query is the search's last.
        foldPriceRules(
            search, [&](const PriceQuery &q) { return &q != &search.back() ? groupRows(q) : own; }, found, discount,
            discountAmount, costPrice);
        if (own.empty())
            m_groupPrices.emplace(groups, found);
    }
    return shownPrice(found, vatCode, price);
}

double SalePrices::searchedAlone(const Value &id, const Value &price, const Value &vatCode, const Value &prodPrGr,
                                 const Value &prodPrG2)
{
    QString productNo = id.toText();
    StripIllegalChars(productNo);
    const qint32 r[6] = {m_department, 0, 0, 0, 0, 0};
    double found = 0;
    double discount = 0;
    double discountAmount = 0;
    double costPrice = 0;
    foldPriceRules(priceMatrixQueries(productNo, m_customerNo, m_useSAP, m_custPrGr, m_custPrG2, int32Of(prodPrGr),
                                      int32Of(prodPrG2), m_ymd, r),
                   [](const PriceQuery &q) { return readPriceRows(*gs().db, q); }, found, discount, discountAmount,
                   costPrice);
    return shownPrice(found, vatCode, price);
}

double SalePrices::shownPrice(double found, const Value &vatCode, const Value &price)
{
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
