#pragma once

#include "base/Value.h"
#include "report/ReportExpression.h"
#include "sale/FindPrice.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <set>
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
// customer and the products that have price rules of their own are read
// once, and a group query's rows once for all the products it serves.
// Database errors pass to the caller.
class SalePrices
{
public:
    SalePrices();

    // The product's columns ID, Price, VATCode, ProdPrGr and ProdPrG2, as
    // the register holds them.
    double price(const Value &id, const Value &price, const Value &vatCode, const Value &prodPrGr,
                 const Value &prodPrG2);

private:
    // A group query's rows, read once for every product it serves.
    PriceRows groupRows(const PriceQuery &query);
    double taxRate(const Value &vatCode);

    struct CollationLess
    {
        bool operator()(const QByteArray &a, const QByteArray &b) const;
    };

    QString m_customerNo;
    qint32 m_custPrGr = 0;
    qint32 m_custPrG2 = 0;
    qint32 m_department = 0;
    qint32 m_ymd = 0;
    bool m_useSAP = false;
    Value m_grossPrices;
    // The products that have rules of their own for the customer (or for
    // every customer), by number in the register's text order (no regard to
    // case).
    std::set<QByteArray, CollationLess> m_productsWithRules;
    std::map<QString, PriceRows> m_groupRows;
    // What the search finds for a product without rules of its own, by its
    // two price groups.
    std::map<std::pair<qint32, qint32>, double> m_groupPrices;
    std::map<QString, double> m_taxRates;
};

// What the till lends its back-office reports: SalePrice(ID, Price,
// VATCode, ProdPrGr, ProdPrG2), the product's price as SalePrices gives it,
// read afresh for each report. Other arguments fail the report's formula.
ReportFunctions saleReportFunctions();

} // namespace br
