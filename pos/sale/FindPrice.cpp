#include "sale/FindPrice.h"

#include "core/Connections.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"

#include <cmath>
#include <limits>
#include <span>

namespace br {

namespace {

// The columns of a product's own rules, as the fold reads them.
constexpr char ProductRuleColumns[] = "SalePr, CstPr, SaleDcP, SaleDcAm, CstPr, Fixed, Bool1";

enum class Lead { CustNo, CustPrGr, CustPrG2, ProdPrGr, ProdPrG2, Product, EveryProduct };

// The customer number as the numeric column compares it.
Value customerNumber(const QString &customerNo)
{
    double d = 0;
    if (!parseNorwegianNumber(customerNo, &d))
        return Value(qint64(0));
    if (d == std::floor(d) && std::fabs(d) < 9.0e15)
        return Value(static_cast<qint64>(d));
    return Value(d);
}

struct Selectors
{
    QString productNo;
    QString customerNo;
    bool useSAP = false;
    qint32 groups[4] = {}; // CustPrGr, CustPrG2, ProdPrGr, ProdPrG2
    // Whether the product price groups select: not for the rules of every
    // product at once, which are read with their groups.
    bool byProductGroups = true;
    qint32 ymd = 0;
    qint32 r[6] = {};
};

// Each query reads only the rules that can match, by one index: the
// leading selector's, or for the product and the customer numbers the
// product-number index (ProdNo, CustNo). The other selectors are written with
// a unary + so that no statistics (ANALYZE, which PRAGMA optimize may run)
// can lead the engine to another index, such as the product-number index
// for the thousands of rules that hold no product. A selector that matches its
// value or 0 is written "X IN (?, 0)": the same rows as "(X = ? OR X = 0)".
// The rows come in the order they came when the engine chose these indexes
// by itself.
PriceQuery query(const Selectors &s, Lead lead)
{
    static const char *const groupColumns[4] = {"CustPrGr", "CustPrG2", "ProdPrGr", "ProdPrG2"};
    const Value cust = s.useSAP ? Value(s.customerNo) : customerNumber(s.customerNo);
    const bool productLead = lead == Lead::Product || lead == Lead::EveryProduct;
    const int leadGroup = lead == Lead::CustNo || productLead ? -1 : int(lead) - int(Lead::CustPrGr);

    // The selectors other than the leading ones, which the index does not serve.
    QString rest;
    std::vector<Value> restParams;
    if (lead != Lead::CustNo && !productLead) {
        rest += s.useSAP ? QStringLiteral(" AND (+CustNo IN (?, '', '0') OR +CustNo IS NULL)") : QStringLiteral(" AND +CustNo IN (?, 0)");
        restParams.push_back(cust);
    }
    for (int g = 0; g < 4; ++g) {
        if (g == leadGroup || (g >= 2 && !s.byProductGroups))
            continue;
        rest += QStringLiteral(" AND +%1 IN (?, 0)").arg(QLatin1String(groupColumns[g]));
        restParams.emplace_back(qint64(s.groups[g]));
    }
    for (int i = 0; i < 6; ++i) {
        rest += QStringLiteral(" AND +R%1 IN (?, 0)").arg(i + 1);
        restParams.emplace_back(qint64(s.r[i]));
    }
    rest += QStringLiteral(" AND (+FrDt <= ? OR +FrDt = 0) AND (+ToDt >= ? OR +ToDt = 0)");
    restParams.emplace_back(qint64(s.ymd));
    restParams.emplace_back(qint64(s.ymd));

    PriceQuery q;
    switch (lead) {
    case Lead::CustNo: {
        // The customer's rules for any product: those with an empty product
        // number (the import writes a blank one as a single space) and those
        // with none, each a look-up in the product-number index, in the
        // order they came by when the engine read them through the second
        // product price group's index.
        const QString part = QStringLiteral("SELECT rowid AS br_row, ProdPrG2 AS br_group, SalePr, CstPr, SaleDcP, SaleDcAm "
                                            "FROM PriceMatrix WHERE %1 AND CustNo = ?")
                             + rest;
        q.sql = QStringLiteral("SELECT SalePr, CstPr, SaleDcP, SaleDcAm, CstPr FROM (") + part.arg(QStringLiteral("ProdNo IN ('', ' ')"))
                + QStringLiteral(" UNION ALL ") + part.arg(QStringLiteral("ProdNo IS NULL"))
                + QStringLiteral(") ORDER BY br_group, br_row");
        for (int half = 0; half < 2; ++half) {
            q.params.push_back(cust);
            q.params.insert(q.params.end(), restParams.begin(), restParams.end());
        }
        break;
    }
    case Lead::Product:
    case Lead::EveryProduct:
        if (lead == Lead::Product) {
            q.sql = QStringLiteral("SELECT ") + QLatin1String(ProductRuleColumns) + QStringLiteral(" FROM PriceMatrix WHERE ProdNo = ?");
            q.params.push_back(Value(s.productNo.trimmed()));
        } else {
            // The rows of each product together, each product's in the
            // product query's order.
            q.sql = QStringLiteral("SELECT ProdNo, ProdPrGr, ProdPrG2, ") + QLatin1String(ProductRuleColumns)
                    + QStringLiteral(" FROM PriceMatrix WHERE ProdNo IS NOT NULL");
        }
        if (s.useSAP) {
            q.sql += QStringLiteral(" AND (+CustNo IN (?, '', '0') OR +CustNo IS NULL)");
        } else {
            q.sql += QStringLiteral(" AND CustNo IN (?, 0)");
        }
        q.params.push_back(cust);
        q.sql += rest + (lead == Lead::Product ? QStringLiteral(" ORDER BY SalePr DESC, SaleDcP DESC")
                                               : QStringLiteral(" ORDER BY ProdNo, SalePr DESC, SaleDcP DESC"));
        q.params.insert(q.params.end(), restParams.begin(), restParams.end());
        break;
    default:
        q.sql = QStringLiteral("SELECT SalePr, CstPr, SaleDcP, SaleDcAm, CstPr FROM PriceMatrix WHERE %1 = ?")
                    .arg(QLatin1String(groupColumns[leadGroup]))
                + rest + QStringLiteral(" AND (+ProdNo IN ('', ' ') OR +ProdNo IS NULL)");
        q.params.emplace_back(qint64(s.groups[leadGroup]));
        q.params.insert(q.params.end(), restParams.begin(), restParams.end());
        break;
    }
    return q;
}

std::vector<Lead> leadsToRun(const Selectors &s)
{
    std::vector<Lead> leads;
    const bool byCustomer = s.useSAP ? !s.customerNo.isEmpty() : customerNumber(s.customerNo).toDouble() > 0;
    if (byCustomer)
        leads.push_back(Lead::CustNo);
    const Lead groupLeads[4] = {Lead::CustPrGr, Lead::CustPrG2, Lead::ProdPrGr, Lead::ProdPrG2};
    for (int g = 0; g < 4; ++g) {
        if (s.groups[g] > 0)
            leads.push_back(groupLeads[g]);
    }
    leads.push_back(Lead::Product);
    return leads;
}

// The four values the rules fold into.
struct Fold
{
    double price;
    double discount;
    double discountAmount;
    double costPrice;

    // Lowest price and cost price above 0 (0 standing for none found yet).
    static void lowest(double &current, double candidate)
    {
        if ((candidate > 0 && candidate < current) || current == 0)
            current = candidate;
    }
    static void highest(double &current, double candidate)
    {
        if (candidate > current)
            current = candidate;
    }

    void costAndDiscounts(const std::vector<Value> &row)
    {
        lowest(costPrice, row.at(1).toDouble());
        highest(discount, row.at(2).toDouble());
        highest(discountAmount, row.at(3).toDouble());
    }
    void priceOf(const std::vector<Value> &row) { lowest(price, row.at(0).toDouble()); }
};

constexpr qint64 FixedPriceFlag = 1;
constexpr qint64 FixedDiscountFlag = 2;
constexpr qint64 NoDiscountFlag = 256;

void foldProductRules(const ProductRule *rules, size_t count, Fold &f)
{
    if (count == 0)
        return;
    double bestPrice = f.price;
    double bestDiscount = f.discount;
    bool haveBestNet = false;
    double bestNet = 0;
    for (const ProductRule &rule : std::span(rules, count)) {
        const bool noDiscount = rule.flags & NoDiscountFlag;
        Fold::lowest(f.costPrice, rule.costPrice);
        Fold::highest(f.discount, rule.discountPercent);
        Fold::highest(f.discountAmount, rule.discountAmount);
        if (rule.flags & FixedPriceFlag) {
            if (rule.salePrice != 0)
                f.price = rule.salePrice;
            if (noDiscount)
                f.discount = 0;
            return;
        }
        Fold::lowest(f.price, rule.salePrice);
        if (rule.flags & FixedDiscountFlag) {
            if (rule.discountPercent != 0)
                f.discount = rule.discountPercent;
            if (noDiscount)
                f.discount = 0;
            return;
        }
        if (noDiscount)
            f.discount = 0;
        const double net = f.price * (1 - f.discount / 100);
        if (!haveBestNet || bestNet == 0 || bestNet > net) {
            haveBestNet = true;
            bestNet = net;
            bestPrice = f.price;
            bestDiscount = f.discount;
        }
        f.price = bestPrice;
        f.discount = bestDiscount;
    }
}

} // namespace

std::vector<PriceQuery> priceMatrixQueries(const QString &cleanedProductNo, const QString &customerNo, bool useSAP,
                                           qint32 custPrGr, qint32 custPrG2, qint32 prodPrGr, qint32 prodPrG2,
                                           qint32 ymd, const qint32 (&r)[6])
{
    Selectors s;
    s.productNo = cleanedProductNo;
    s.customerNo = customerNo;
    s.useSAP = useSAP;
    s.groups[0] = custPrGr;
    s.groups[1] = custPrG2;
    s.groups[2] = prodPrGr;
    s.groups[3] = prodPrG2;
    s.ymd = ymd;
    std::copy(std::begin(r), std::end(r), std::begin(s.r));
    std::vector<PriceQuery> out;
    for (Lead lead : leadsToRun(s))
        out.push_back(query(s, lead));
    return out;
}

PriceQuery everyProductsRulesQuery(const QString &customerNo, bool useSAP, qint32 custPrGr, qint32 custPrG2, qint32 ymd,
                                   const qint32 (&r)[6], const std::optional<QString> &fromProductNo, qint64 limit)
{
    Selectors s;
    s.customerNo = customerNo;
    s.useSAP = useSAP;
    s.groups[0] = custPrGr;
    s.groups[1] = custPrG2;
    s.byProductGroups = false;
    s.ymd = ymd;
    std::copy(std::begin(r), std::end(r), std::begin(s.r));
    PriceQuery q = query(s, Lead::EveryProduct);
    if (fromProductNo) {
        // The index on the number finds the first and gives the rows in
        // its order, so only each number's own are sorted: the customer's
        // index (a unary + takes it out of the planner's hands) would sort
        // every rule of the customer before the first row.
        const QString notNull = QStringLiteral("ProdNo IS NOT NULL");
        q.sql.replace(q.sql.indexOf(notNull), notNull.size(), QStringLiteral("ProdNo >= ?"));
        q.sql.replace(QStringLiteral(" AND CustNo IN (?, 0)"), QStringLiteral(" AND +CustNo IN (?, 0)"));
        q.params.insert(q.params.begin(), Value(*fromProductNo));
    }
    if (limit > 0) {
        q.sql += QStringLiteral(" LIMIT ?");
        q.params.emplace_back(limit);
    }
    return q;
}

double ruleGroupOf(const Value &rule)
{
    // A column that holds no number (Null, a text the column could not take
    // as a number) equals neither.
    return rule.isNumericType() ? rule.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

ProductRule productRuleOf(const Value &salePr, const Value &cstPr, const Value &saleDcP, const Value &saleDcAm,
                          const Value &fixed)
{
    return {salePr.toDouble(), cstPr.toDouble(), saleDcP.toDouble(), saleDcAm.toDouble(),
            fixed.toInteger()}; // Null reads as 0
}

void foldProductRules(const ProductRule *rules, size_t count, double &price, double &discount, double &discountAmount,
                      double &costPrice)
{
    Fold f{price, discount, discountAmount, costPrice};
    foldProductRules(rules, count, f);
    price = f.price;
    discount = f.discount;
    discountAmount = f.discountAmount;
    costPrice = f.costPrice;
}

void FindPrice(QString &productNo, QString &customerNo, qint32 custPrGr, qint32 custPrG2, qint32 prodPrGr,
               qint32 prodPrG2, const QDateTime &date, qint32 r1, qint32 r2, qint32 r3, qint32 r4, qint32 r5,
               qint32 r6, double &price, double &discount, double &discountAmount, double &costPrice)
{
    GlobalState &g = gs();

    const QString typed = productNo;
    StripIllegalChars(productNo);
    if (!typed.isEmpty() && productNo != typed) {
        msgBox(QStringLiteral("Produktnummer inneholder ulovlige tegn: ')(@\".\nDet kan være prisen ikke blir funnet."),
               MsgIcon::Exclamation, g.AppTitle);
    }

    if (!g.UseSAP && NullToZero(Value(customerNo)) == Value(0))
        customerNo = QStringLiteral("0");

    const qint32 r[6] = {r1, r2, r3, r4, r5, r6};
    const std::vector<PriceQuery> queries = priceMatrixQueries(productNo, customerNo, g.UseSAP, custPrGr, custPrG2,
                                                               prodPrGr, prodPrG2, DateToYMD(date), r);

    foldPriceRules(queries, [&g](const PriceQuery &q) { return readPriceRows(*g.db, q); }, price, discount,
                   discountAmount, costPrice);
    // Prices held without VAT are shown with it.
    if (rulesHoldNetPrices(g.rsOptions->value(QStringLiteral("GrossPrices"))))
        price *= 1 + GetTaxRate(g.rsProducts->value(QStringLiteral("VATCode"))) / 100;
    for (double *v : {&price, &discount, &discountAmount, &costPrice})
        *v = std::isfinite(*v) ? *v : 0;
}

PriceRows readPriceRows(Database &db, const PriceQuery &query)
{
    PriceRows rows;
    auto rs = db.OpenRecordset(query.sql, query.params, dbOpenForwardOnly);
    const int columns = rs->fieldCount();
    for (; !rs->Eof(); rs->MoveNext()) {
        std::vector<Value> row;
        row.reserve(size_t(columns));
        for (int i = 0; i < columns; ++i)
            row.push_back(rs->value(i));
        rows.push_back(std::move(row));
    }
    rs->Close();
    return rows;
}

void foldPriceRules(const std::vector<PriceQuery> &queries, const std::function<PriceRows(const PriceQuery &)> &rowsOf,
                    double &price, double &discount, double &discountAmount, double &costPrice)
{
    Fold f{price, discount, discountAmount, costPrice};
    for (size_t i = 0; i + 1 < queries.size(); ++i) {
        for (const std::vector<Value> &row : rowsOf(queries[i])) {
            f.priceOf(row);
            f.costAndDiscounts(row);
        }
    }
    if (!queries.empty()) {
        const PriceRows rows = rowsOf(queries.back());
        std::vector<ProductRule> rules;
        rules.reserve(rows.size());
        for (const std::vector<Value> &row : rows)
            rules.push_back(productRuleOf(row[0], row[1], row[2], row[3], row[5]));
        foldProductRules(rules.data(), rules.size(), f);
    }
    price = f.price;
    discount = f.discount;
    discountAmount = f.discountAmount;
    costPrice = f.costPrice;
}

bool rulesHoldNetPrices(const Value &grossPrices)
{
    // Only a stored 0 says so: a Null setting is not 0.
    return !grossPrices.isNull() && grossPrices.toDouble() == 0;
}

} // namespace br
