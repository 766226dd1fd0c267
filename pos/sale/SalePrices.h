#pragma once

#include "base/Value.h"
#include "report/ReportExpression.h"
#include "sale/FindPrice.h"

#include <QByteArray>
#include <QString>

#include <map>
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
// customer and the price rules are read once. One query reads the rules of
// every product of its own; each group query's rows are read once for all the
// products they serve, and what a pair of product price groups gets without
// rules of its own is worked out once. Database errors pass to the caller.
class SalePrices
{
public:
    SalePrices();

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
    // A group query's rows, read once for every product it serves.
    PriceRows groupRows(const PriceQuery &query);
    double taxRate(const Value &vatCode);

    struct CollationLess
    {
        bool operator()(const QByteArray &a, const QByteArray &b) const;
    };
    // A product's own rule: the product query's columns, and the product
    // price groups it is for.
    struct OwnRule
    {
        Value prodPrGr, prodPrG2;
        std::vector<Value> row;
    };
    using Groups = std::pair<qint32, qint32>;

    QString m_customerNo;
    qint32 m_custPrGr = 0;
    qint32 m_custPrG2 = 0;
    qint32 m_department = 0;
    qint32 m_ymd = 0;
    bool m_useSAP = false;
    Value m_grossPrices;
    // The rules of each product number that has rules of its own for the
    // customer (or for every customer), by number in the register's text
    // order (no regard to case).
    std::map<QByteArray, std::vector<OwnRule>, CollationLess> m_ownRules;
    std::map<QString, PriceRows> m_groupRows;
    // The search's queries for a pair of product price groups; the product
    // query's rows are the product's own rules.
    std::map<Groups, std::vector<PriceQuery>> m_queries;
    // What the search finds for a product without rules of its own, by its
    // two price groups.
    std::map<Groups, double> m_groupPrices;
    std::map<QString, double> m_taxRates;
};

// What the till lends its back-office reports: SalePrice(ID, Price,
// VATCode, ProdPrGr, ProdPrG2), the product's price as SalePrices gives it,
// read afresh for each report. Other arguments fail the report's formula.
ReportFunctions saleReportFunctions();

} // namespace br
