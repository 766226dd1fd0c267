#pragma once

#include "base/Value.h"
#include "report/ReportExpression.h"
#include "sale/FindPrice.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <vector>
#include <utility>

namespace br {

// The unit price a sale on the till gives a product that the operator scans
// and does not price by hand: the price search's price for the customer a
// sale starts with (Options.DefaultCustomerID, when the register holds that
// customer), on today's date in the shop's department, with VAT added as
// the search adds it; or, when the search finds none, the product's own
// price, which holds VAT already. Then rounded as the sale screen rounds a
// price.
//
// Made for a pass over many products (the shelf labels): the settings, the
// customer and the price rules are read once. The products' own rules are
// read in the products' number order as the pass reaches them, kept as
// numbers, from `firstRows` rows at first to more as the pass goes on, so
// a first page of labels waits only for its own; the group queries are run
// and weighed once for each pair of product price groups, and each
// product's own rules are weighed from there. Database errors pass to the
// caller.
class SalePrices
{
public:
    explicit SalePrices(qint64 firstRows = 256);

    // The product's columns ID, Price, VATCode, ProdPrGr and ProdPrG2, as
    // the register holds them.
    double price(const Value &id, const Value &price, const Value &vatCode, const Value &prodPrGr,
                 const Value &prodPrG2);

    // The same price by the search as the sale screen runs it for the one
    // product, every query read afresh: what the pass saves, for comparison.
    double searchedAlone(const Value &id, const Value &price, const Value &vatCode, const Value &prodPrGr,
                         const Value &prodPrG2);

private:
    // The price found (0 for none) as the sale screen shows it: with VAT
    // when the rules hold none, or else the product's own price; rounded.
    double shownPrice(double found, const Value &vatCode, const Value &price);
    // A group query's rows, read once for every pair of groups it serves.
    const PriceRows &groupRows(const PriceQuery &query);
    double taxRate(const Value &vatCode);
    // The product's own rules (the first of them and how many), none when it
    // has none.
    std::pair<size_t, size_t> ownRulesOf(const QByteArray &productNo);

    // What the group queries leave for a pair of product price groups: the
    // price found for a product without rules of its own, and where its own
    // rules start from.
    struct Start
    {
        double price = 0, discount = 0, discountAmount = 0, costPrice = 0;
    };
    const Start &startFor(qint32 prodPrGr, qint32 prodPrG2);

    // A product's own rule: the product price groups it is for
    // (ruleGroupOf), and what it gives.
    struct OwnRule
    {
        double prodPrGr, prodPrG2;
        ProductRule rule;
    };
    // A product number with rules of its own: its text in m_numbers, its
    // rules in m_rules.
    struct OwnProduct
    {
        qsizetype number, numberSize;
        size_t firstRule, ruleCount;
    };

    // Reads the own rules of the numbers from `from` on (of all, when none),
    // after those read.
    void readRules(const std::optional<QByteArray> &from);

    // The product's number against the number given, in the register's
    // text order: negative, 0 or positive.
    int numberOrder(const OwnProduct &product, const QByteArray &number) const;

    QString m_customerNo;
    qint32 m_custPrGr = 0;
    qint32 m_custPrG2 = 0;
    qint32 m_department = 0;
    qint32 m_ymd = 0;
    bool m_useSAP = false;
    Value m_grossPrices;
    // Every product number that has rules of its own for the customer (or
    // for every customer), in the register's text order (no regard to
    // case), with its rules in the product query's order; the numbers' UTF-8
    // texts one after the other.
    std::vector<OwnProduct> m_products;
    std::vector<OwnRule> m_rules;
    QByteArray m_numbers;
    // The product after the last one found: the labels ask in number order.
    size_t m_nextProduct = 0;
    // The rules read: of the numbers from m_from on (of all when m_whole),
    // up to m_to (not included) or to the end.
    std::optional<QByteArray> m_from;
    bool m_whole = false;
    QByteArray m_to;
    bool m_toEnd = false;
    qint64 m_chunkRows;
    // The rules of the product priced, that match its groups.
    std::vector<ProductRule> m_matching;
    std::map<QString, PriceRows> m_groupRows;
    std::map<std::pair<qint32, qint32>, Start> m_starts;
    std::map<QString, double> m_taxRates;
    std::vector<std::pair<qint64, double>> m_wholeTaxRates;
};

// What the till lends its back-office reports: SalePrice(ID, Price,
// VATCode, ProdPrGr, ProdPrG2), the product's price as SalePrices gives it,
// read afresh for each report. Other arguments fail the report's formula.
ReportFunctions saleReportFunctions();

} // namespace br
