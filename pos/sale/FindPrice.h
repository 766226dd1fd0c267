#pragma once

#include "base/Value.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace br {

class Database;

// The price-matrix search for one product and customer on one date. The four
// results are in and out: the search starts from the caller's values and
// only replaces them by the matching PriceMatrix rules. The product number is
// cleaned in place (the operator is warned when that changed it); unless
// UseSAP is set the customer number is replaced by its number form ("0" when
// empty or not a number). The product's VAT code is read from the current row
// of gs().rsProducts, where the product look-up left it, when
// Options.GrossPrices is 0. Database errors pass to the caller.
void FindPrice(QString &productNo, QString &customerNo, qint32 custPrGr, qint32 custPrG2, qint32 prodPrGr,
               qint32 prodPrG2, const QDateTime &date, qint32 r1, qint32 r2, qint32 r3, qint32 r4, qint32 r5,
               qint32 r6, double &price, double &discount, double &discountAmount, double &costPrice);

// One query of the search, with its values bound in order.
struct PriceQuery
{
    QString sql;
    std::vector<Value> params;
};

// The queries the search runs for these selectors, in its order: the group
// queries whose selector is set, then the product query. The numbers are
// taken as FindPrice has them after its first two steps.
std::vector<PriceQuery> priceMatrixQueries(const QString &cleanedProductNo, const QString &customerNo,
                                           bool useSAP, qint32 custPrGr, qint32 custPrG2, qint32 prodPrGr,
                                           qint32 prodPrG2, qint32 ymd, const qint32 (&r)[6]);

// The product query for every product at once: the rules that the product
// query of these selectors would read for some product, whatever its price
// groups; each row the product number, its two product price groups
// (ProdPrGr, ProdPrG2), then the product query's columns. The rows of a
// product number come together, in the product query's order among them;
// those of one product are the rows of its number (as the column compares
// texts) whose groups match its own (ruleGroupMatches). Given a product
// number, only the rules of that number and those after it; given a limit,
// at most that many rows (the last number's rules may be cut).
PriceQuery everyProductsRulesQuery(const QString &customerNo, bool useSAP, qint32 custPrGr, qint32 custPrG2, qint32 ymd,
                                   const qint32 (&r)[6], const std::optional<QString> &fromProductNo = std::nullopt,
                                   qint64 limit = 0);
// A rule's product price group as a number to match (ruleGroupMatches): NaN
// for a column that holds no number, which matches no group.
double ruleGroupOf(const Value &rule);
// Whether a rule's product price group (ruleGroupOf) selects a product of
// the group `group`, as the search's "IN (group, 0)" does.
inline bool ruleGroupMatches(double rule, qint32 group)
{
    return rule == 0 || rule == double(group);
}

// A product's own rule as the search weighs it: the product query's
// columns SalePr, CstPr, SaleDcP, SaleDcAm and Fixed, read as numbers.
struct ProductRule
{
    double salePrice;
    double costPrice;
    double discountPercent;
    double discountAmount;
    qint64 flags;
};
ProductRule productRuleOf(const Value &salePr, const Value &cstPr, const Value &saleDcP, const Value &saleDcAm,
                          const Value &fixed);
// The search's rule over a product's own rules (the product query's rows,
// in its order), from the four values the group queries left: what
// foldPriceRules does with the product query's rows.
void foldProductRules(const ProductRule *rules, size_t count, double &price, double &discount, double &discountAmount,
                      double &costPrice);

// The rows of one query of the search, each its columns in order.
using PriceRows = std::vector<std::vector<Value>>;
PriceRows readPriceRows(Database &db, const PriceQuery &query);

// The search's rule over the rules `queries` find (priceMatrixQueries, in
// its order), each query's rows as `rowsOf` gives them: the four values start
// from the caller's and take what the rules give, as FindPrice takes them
// before it adds VAT. A caller that runs many searches may hand the same
// rows to queries it has run before.
void foldPriceRules(const std::vector<PriceQuery> &queries, const std::function<PriceRows(const PriceQuery &)> &rowsOf,
                    double &price, double &discount, double &discountAmount, double &costPrice);

// Whether the price rules hold prices without VAT, so that the search adds
// the product's rate to the price it finds: Options.GrossPrices 0 (Null is
// not 0).
bool rulesHoldNetPrices(const Value &grossPrices);

} // namespace br
