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
#include <span>
#include <algorithm>

namespace br {

namespace {

qint32 int32Of(const Value &v)
{
    return qint32(NullToZero(v).toInteger());
}

} // namespace

SalePrices::SalePrices(qint64 firstRows) : m_chunkRows(std::max<qint64>(firstRows, 1))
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
}

void SalePrices::readRules(const std::optional<QByteArray> &from)
{
    Database &db = *gs().db;
    const qint32 r[6] = {m_department, 0, 0, 0, 0, 0};
    for (;;) {
        const qint64 limit = from ? m_chunkRows : 0;
        const PriceQuery q =
            everyProductsRulesQuery(m_customerNo, m_useSAP, m_custPrGr, m_custPrG2, m_ymd, r,
                                    from ? std::optional<QString>(QString::fromUtf8(*from)) : std::nullopt, limit);
        const size_t products = m_products.size();
        const size_t rules = m_rules.size();
        const qsizetype numbers = m_numbers.size();
        auto rs = db.OpenRecordset(q.sql, q.params, dbOpenForwardOnly);
        qint64 rows = 0;
        for (; !rs->Eof(); rs->MoveNext(), ++rows) {
            // Columns: ProdNo, ProdPrGr, ProdPrG2, then the product query's
            // SalePr, CstPr, SaleDcP, SaleDcAm, CstPr, Fixed, Bool1.
            const QByteArray number = rs->value(0).toText().toUtf8();
            // The rows of one number come together, in the column's order.
            if (m_products.size() == products || numberOrder(m_products.back(), number) < 0) {
                m_products.push_back({m_numbers.size(), number.size(), m_rules.size(), 0});
                m_numbers += number;
            }
            m_rules.push_back({ruleGroupOf(rs->value(1)), ruleGroupOf(rs->value(2)),
                               productRuleOf(rs->value(3), rs->value(4), rs->value(5), rs->value(6), rs->value(8))});
            ++m_products.back().ruleCount;
        }
        rs->Close();
        if (limit == 0 || rows < limit) {
            m_toEnd = true;
            return;
        }
        if (m_products.size() - products > 1) {
            // The limit may have cut the last number's rules: they come
            // with the next rows, read more at once as the pass goes on.
            const OwnProduct last = m_products.back();
            m_to = QByteArray(m_numbers.constData() + last.number, last.numberSize);
            m_products.pop_back();
            m_rules.resize(last.firstRule);
            m_numbers.truncate(last.number);
            m_chunkRows = std::min<qint64>(m_chunkRows * 2, 65536);
            return;
        }
        // One number's rules fill the rows: again, with room for more.
        m_products.resize(products);
        m_rules.resize(rules);
        m_numbers.truncate(numbers);
        m_chunkRows *= 2;
    }
}

int SalePrices::numberOrder(const OwnProduct &product, const QByteArray &number) const
{
    return compareText(m_numbers.constData() + product.number, int(product.numberSize), number.constData(),
                       int(number.size()));
}

std::pair<size_t, size_t> SalePrices::ownRulesOf(const QByteArray &productNo)
{
    const auto order = [](const QByteArray &a, const QByteArray &b) {
        return compareText(a.constData(), int(a.size()), b.constData(), int(b.size()));
    };
    // The rules are read from the first number asked on, as far as the
    // numbers asked go: a page of labels reads the rules of its products.
    // A number before the first reads them all.
    if (!m_from) {
        m_from = productNo;
        readRules(productNo);
    } else if (!m_whole && order(productNo, *m_from) < 0) {
        m_products.clear();
        m_rules.clear();
        m_numbers.clear();
        m_nextProduct = 0;
        m_whole = true;
        readRules(std::nullopt);
    }
    while (!m_toEnd && order(productNo, m_to) >= 0)
        readRules(m_to);

    size_t at = m_nextProduct;
    if (at >= m_products.size() || numberOrder(m_products[at], productNo) != 0) {
        at = size_t(std::partition_point(m_products.begin(), m_products.end(),
                                         [&](const OwnProduct &p) { return numberOrder(p, productNo) < 0; }) -
                    m_products.begin());
        if (at == m_products.size() || numberOrder(m_products[at], productNo) != 0)
            return {0, 0};
    }
    m_nextProduct = at + 1;
    return {m_products[at].firstRule, m_products[at].ruleCount};
}

const PriceRows &SalePrices::groupRows(const PriceQuery &query)
{
    QString key = query.sql;
    for (const Value &v : query.params)
        key += QLatin1Char('\x1f') + v.toText();
    auto it = m_groupRows.find(key);
    if (it == m_groupRows.end())
        it = m_groupRows.emplace(key, readPriceRows(*gs().db, query)).first;
    return it->second;
}

const SalePrices::Start &SalePrices::startFor(qint32 prodPrGr, qint32 prodPrG2)
{
    const std::pair groups{prodPrGr, prodPrG2};
    if (const auto it = m_starts.find(groups); it != m_starts.end())
        return it->second;
    const qint32 r[6] = {m_department, 0, 0, 0, 0, 0};
    const std::vector<PriceQuery> search =
        priceMatrixQueries(QString(), m_customerNo, m_useSAP, m_custPrGr, m_custPrG2, prodPrGr, prodPrG2, m_ymd, r);
    Start start;
    // The product query is the search's last: here without rows, each
    // product's own come after.
    foldPriceRules(
        search, [&](const PriceQuery &q) { return &q != &search.back() ? groupRows(q) : PriceRows(); }, start.price,
        start.discount, start.discountAmount, start.costPrice);
    return m_starts.emplace(groups, start).first->second;
}

double SalePrices::taxRate(const Value &vatCode)
{
    // Most codes are whole numbers: those without a text made for each.
    if (vatCode.type() == Value::Type::Integer) {
        const qint64 code = vatCode.toInteger();
        for (const auto &[known, rate] : m_wholeTaxRates) {
            if (known == code)
                return rate;
        }
        m_wholeTaxRates.emplace_back(code, GetTaxRate(vatCode));
        return m_wholeTaxRates.back().second;
    }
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
    const qint32 group = int32Of(prodPrGr);
    const qint32 group2 = int32Of(prodPrG2);
    const Start &start = startFor(group, group2);

    // The product query's rows: the product's own rules for its groups.
    const auto [first, count] = ownRulesOf(productNo.trimmed().toUtf8());
    m_matching.clear();
    for (const OwnRule &rule : std::span(m_rules.data() + first, count)) {
        if (ruleGroupMatches(rule.prodPrGr, group) && ruleGroupMatches(rule.prodPrG2, group2))
            m_matching.push_back(rule.rule);
    }
    // A product without rules of its own gets what its price groups get.
    double found = start.price;
    if (!m_matching.empty()) {
        double discount = start.discount;
        double discountAmount = start.discountAmount;
        double costPrice = start.costPrice;
        foldProductRules(m_matching.data(), m_matching.size(), found, discount, discountAmount, costPrice);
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
