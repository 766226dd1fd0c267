// The shelf labels (labels.rpt, with the sale price the till lends its
// reports) show the price that a sale of the product stores.

#include "SaleScreenFixture.h"

#include "report/ReportControl.h"
#include "base/NumberText.h"
#include "sale/SalePrices.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

namespace br::test {
namespace {

class ShelfLabelTest : public SaleScreenTest
{
protected:
    ShelfLabelTest()
    {
        // Cash sales start with customer 10, whose price group 4 has its own
        // price for product group 7 (Te).
        till.setOption("DefaultCustomerID", "10");
        // A price for everyone on the plank, and one whose VAT needs rounding;
        // the cash customer's own price on C, another customer's on coffee.
        rule("2002", 72.0);
        rule("B", 33.33);
        rule("C", 20.0, 10);
        rule("1001", 1.0, 20);
        till.setOption("RoundOffPrice", 1); // nearest 10 øre
    }

    void rule(const char *product, double salePr, int customer = 0)
    {
        till.insert("PriceMatrix", {{"ProdNo", product}, {"CustNo", customer}, {"CustPrGr", 0}, {"CustPrG2", 0},
                                    {"ProdPrGr", 0}, {"ProdPrG2", 0}, {"R1", 0}, {"R2", 0}, {"R3", 0}, {"R4", 0},
                                    {"R5", 0}, {"R6", 0}, {"FrDt", 0}, {"ToDt", 0}, {"SalePr", salePr},
                                    {"Fixed", 0}});
    }

    // The labels as the receipt text file has them: the price on each
    // product's label, by product number.
    std::map<QString, QString> labelPrices()
    {
        QTemporaryDir dir;
        ReportControl r;
        r.begin();
        r.ReportFileName = QStringLiteral(BR_REPORT_DIR "/labels.rpt");
        r.Functions = saleReportFunctions();
        r.Destination = 2;
        r.PrintFileType = 24;
        r.PrintFileName = dir.filePath("labels.txt");
        r.PrintReport(2);
        QFile file(r.PrintFileName);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
        std::map<QString, QString> prices;
        static const QRegularExpression price(QStringLiteral("kr (\\S+) \\|$"));
        static const QRegularExpression number(QStringLiteral("Varenr\\. (\\S+)"));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const auto n = number.match(lines[i]);
            const auto p = price.match(lines[i - 1]);
            if (n.hasMatch() && p.hasMatch())
                prices[n.captured(1)] = p.captured(1);
        }
        return prices;
    }

    // The price the sale stores for the product scanned.
    QString soldPrice(const QString &product)
    {
        scan(product);
        return formatFixed(till.scalar("SELECT Price FROM SalesLines WHERE ProductID = ? ORDER BY LineNo DESC",
                                       {Value(product)})
                               .toDouble(),
                           2);
    }
};

TEST_F(ShelfLabelTest, ALabelShowsThePriceASaleStoresWhetherPricesAreHeldWithVatOrWithout)
{
    struct Case
    {
        Value grossPrices;
        std::map<QString, QString> prices;
    };
    // Products hold prices with VAT; the price rules hold them without VAT
    // only when GrossPrices is 0 (Te at 15 %, the others at 25 %).
    const Case cases[] = {
        {Value(0), {{"1001", "49,90"}, {"2002", "90,00"}, {"3003", "18,40"}, {"B", "41,70"}, {"C", "25,00"}}},
        {Value(1), {{"1001", "49,90"}, {"2002", "72,00"}, {"3003", "16,00"}, {"B", "33,30"}, {"C", "20,00"}}},
        {Value::null(), {{"1001", "49,90"}, {"2002", "72,00"}, {"3003", "16,00"}, {"B", "33,30"}, {"C", "20,00"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grossPrices.isNull() ? std::string("Null") : c.grossPrices.toText().toStdString());
        till.setOption("GrossPrices", c.grossPrices);
        const std::map<QString, QString> labels = labelPrices();
        ShowDefaultCustomer();
        for (const auto &[product, expected] : c.prices) {
            SCOPED_TRACE(product.toStdString());
            EXPECT_EQ(labels.count(product) ? labels.at(product) : QString(), expected);
            EXPECT_EQ(soldPrice(product), expected);
        }
    }
}

} // namespace
} // namespace br::test
