// The shelf labels (labels.rpt, with the sale price the till lends its
// reports) show the price that a sale of the product stores.

#include "SaleScreenFixture.h"

#include "report/ReportControl.h"
#include "base/NumberText.h"
#include "sale/SalePrices.h"

#include "db/DbConnection.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

#include <sqlite3.h>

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
        ruleWith({{"ProdNo", product}, {"SalePr", salePr}, {"CustNo", customer}});
    }
    // A rule open in every selector but those given.
    void ruleWith(const Fields &fields)
    {
        Fields row = {{"ProdNo", ""},  {"CustNo", 0},  {"CustPrGr", 0}, {"CustPrG2", 0},  {"ProdPrGr", 0},
                      {"ProdPrG2", 0}, {"R1", 0},      {"R2", 0},       {"R3", 0},        {"R4", 0},
                      {"R5", 0},       {"R6", 0},      {"FrDt", 0},     {"ToDt", 0},      {"SalePr", 0.0},
                      {"SaleDcP", 0.0}, {"Fixed", 0}};
        for (const auto &[name, value] : fields)
            std::find_if(row.begin(), row.end(), [&](const auto &f) { return f.first == name; })->second = value;
        till.insert("PriceMatrix", row);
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

// Rules of every kind the sale screen's search honours, each on a product of
// its own (cash customer 10 of customer price group 4, department 2, today
// 3 February 2024): the labels, all read in one pass, show what a sale of
// each product stores.
TEST_F(ShelfLabelTest, EachLabelShowsWhatTheSalesSearchFindsUnderEveryKindOfRule)
{
    till.setOption("DeptNo", "2");
    constexpr qint64 FixedPrice = 1, FixedDiscount = 2;
    for (const char *id : {"P1", "P2", "P5", "P6", "P7", "P8", "P9", "P10", "P11", "P14", "P15"})
        product(id, "Vare", 50.0);
    product("P3", "Vare", 50.0, {{"ProdPrGr", 8}});
    product("P4", "Vare", 50.0, {{"ProdPrGr", 8}, {"ProdPrG2", 3}});
    product("P13", "Vare", 50.0, {{"ProdPrGr", 8}, {"ProdPrG2", 3}}); // P4's groups, no rule of its own
    // An offer running today; another customer's lower price.
    ruleWith({{"ProdNo", "P1"}, {"SalePr", 40.0}, {"FrDt", 20240201}, {"ToDt", 20240210}});
    ruleWith({{"ProdNo", "P1"}, {"SalePr", 10.0}, {"CustNo", 20}});
    // An offer that ended yesterday and one that starts tomorrow.
    ruleWith({{"ProdNo", "P2"}, {"SalePr", 30.0}, {"FrDt", 20240101}, {"ToDt", 20240202}});
    ruleWith({{"ProdNo", "P2"}, {"SalePr", 35.0}, {"FrDt", 20240204}});
    // A product's own rules for its price groups and for others.
    ruleWith({{"ProdNo", "P3"}, {"SalePr", 44.0}, {"ProdPrGr", 8}});
    ruleWith({{"ProdNo", "P3"}, {"SalePr", 22.0}, {"ProdPrG2", 3}});
    ruleWith({{"ProdNo", "P4"}, {"SalePr", 33.0}, {"ProdPrGr", 8}, {"ProdPrG2", 3}});
    ruleWith({{"ProdNo", "P4"}, {"SalePr", 11.0}, {"ProdPrGr", 9}});
    ruleWith({{"ProdNo", "P14"}, {"SalePr", 14.0}, {"ProdPrGr", 9}});
    // A price for the second product price group 3, whatever the product.
    ruleWith({{"ProdPrG2", 3}, {"SalePr", 38.0}});
    // The customer's price group, and another.
    ruleWith({{"ProdNo", "P5"}, {"SalePr", 41.0}, {"CustPrGr", 4}});
    ruleWith({{"ProdNo", "P5"}, {"SalePr", 21.0}, {"CustPrGr", 5}});
    // The shop's department, and another.
    ruleWith({{"ProdNo", "P6"}, {"SalePr", 42.0}, {"R1", 2}});
    ruleWith({{"ProdNo", "P6"}, {"SalePr", 12.0}, {"R1", 3}});
    // A fixed price over a lower one; a fixed discount ends the search.
    ruleWith({{"ProdNo", "P7"}, {"SalePr", 45.0}, {"Fixed", FixedPrice}});
    ruleWith({{"ProdNo", "P7"}, {"SalePr", 40.0}});
    ruleWith({{"ProdNo", "P8"}, {"SalePr", 48.0}, {"SaleDcP", 8.0}, {"Fixed", FixedDiscount}});
    ruleWith({{"ProdNo", "P8"}, {"SalePr", 20.0}, {"SaleDcP", 30.0}});
    // The number in another case; two rules at one price, one of them fixed.
    ruleWith({{"ProdNo", "p9"}, {"SalePr", 39.0}});
    ruleWith({{"ProdNo", "P10"}, {"SalePr", 30.0}});
    ruleWith({{"ProdNo", "P10"}, {"SalePr", 30.0}, {"Fixed", FixedPrice}});
    // The cash customer's own price below everyone's.
    ruleWith({{"ProdNo", "P11"}, {"SalePr", 47.0}});
    ruleWith({{"ProdNo", "P11"}, {"SalePr", 37.0}, {"CustNo", 10}});
    // A product price group that holds no number selects no product.
    ruleWith({{"ProdNo", "P15"}, {"SalePr", 15.0}, {"ProdPrGr", Value::null()}});

    const std::map<QString, QString> expected = {
        {"P1", "40,00"},  {"P2", "50,00"},  {"P3", "44,00"}, {"P4", "33,00"}, {"P5", "41,00"},
        {"P6", "42,00"},  {"P7", "45,00"},  {"P8", "48,00"}, {"P9", "39,00"}, {"P10", "30,00"},
        {"P11", "37,00"}, {"P13", "38,00"}, {"P14", "50,00"}, {"P15", "50,00"}, {"3003", "16,00"}, {"2002", "72,00"}};
    for (const Value &grossPrices : {Value(1), Value(0)}) {
        SCOPED_TRACE(grossPrices.toText().toStdString());
        till.setOption("GrossPrices", grossPrices);
        const std::map<QString, QString> labels = labelPrices();
        ShowDefaultCustomer();
        for (const auto &[product, price] : expected) {
            SCOPED_TRACE(product.toStdString());
            const QString label = labels.count(product) ? labels.at(product) : QString();
            EXPECT_EQ(label, soldPrice(product));
            if (grossPrices == Value(1)) {
                EXPECT_EQ(label, price);
            }
        }
    }
}

// A register of random rules of every kind, with ties, numbers in another
// case and rules for other groups: the pass over it gives each product what
// the search run for that product alone gives.
TEST_F(ShelfLabelTest, OnePassOverTheRegisterPricesEachProductAsItsOwnSearch)
{
    till.setOption("DeptNo", "2");
    std::mt19937 rng(60);
    const auto any = [&rng](std::initializer_list<Value> values) { return values.begin()[rng() % values.size()]; };
    QStringList ids;
    for (int i = 0; i < 60; ++i) {
        ids << QString("Q%1").arg(i);
        product(qPrintable(ids.back()), "Vare", 50.0,
                {{"ProdPrGr", any({0, 7, 8})}, {"ProdPrG2", any({0, 3})}, {"VATCode", any({3, 31})}});
    }
    // A few rules for groups of products, mostly discounts; many for
    // products, some in another case, some for a product not in the register.
    for (int i = 0; i < 600; ++i) {
        const QString id = ids[int(rng() % ids.size())];
        const Value date = any({0, 0, 1, 2, 3});
        const bool group = i % 60 == 0;
        ruleWith({{"ProdNo", group ? any({Value(""), Value(" "), Value::null()}) : any({id, id, id.toLower(), "X"})},
                  {"CustNo", any({0, 0, 0, 10, 20})},
                  {"CustPrGr", any({0, 0, 0, 4, 5})},
                  {"ProdPrGr", any({0, 0, 0, 7, 8, 9})},
                  {"ProdPrG2", any({0, 0, 3})},
                  {"R1", any({0, 0, 0, 2, 3})},
                  {"FrDt", date == Value(1) ? 20240101 : date == Value(2) ? 20240204 : 0},
                  {"ToDt", date == Value(1) ? 20240210 : date == Value(3) ? 20240202 : 0},
                  {"SalePr", group ? any({0.0, 0.0, 35.0}) : any({0.0, 20.0, 30.0, 30.0, 40.0, 45.0})},
                  {"SaleDcP", any({0.0, 0.0, 5.0, 10.0})},
                  {"Fixed", any({0, 0, 0, 1, 2, 256, 257})}});
    }
    // The rules read a few rows at a time as well, cut inside a product's.
    for (const auto &[grossPrices, firstRows] : {std::pair{Value(1), 256}, {Value(0), 256}, {Value(1), 3}}) {
        SCOPED_TRACE(grossPrices.toText().toStdString() + " " + std::to_string(firstRows));
        till.setOption("GrossPrices", grossPrices);
        SalePrices pass(firstRows);
        SalePrices alone;
        auto rs = till.db().OpenRecordset("SELECT ID, Price, VATCode, ProdPrGr, ProdPrG2 FROM Products ORDER BY ID",
                                          std::vector<Value>{}, dbOpenSnapshot);
        std::vector<std::vector<Value>> products;
        for (; !rs->Eof(); rs->MoveNext())
            products.push_back({rs->value(0), rs->value(1), rs->value(2), rs->value(3), rs->value(4)});
        std::vector<double> searched;
        for (const std::vector<Value> &p : products)
            searched.push_back(alone.searchedAlone(p[0], p[1], p[2], p[3], p[4]));
        // The labels ask in number order; the pass answers in any order,
        // here backwards and then in a random order after that.
        std::vector<size_t> order(products.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::vector<size_t> backwards(order.rbegin(), order.rend());
        std::vector<size_t> shuffled = order;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        int differ = 0;
        for (const std::vector<size_t> *asked : {&order, &backwards, &shuffled}) {
            for (const size_t i : *asked) {
                const std::vector<Value> &p = products[i];
                const double found = pass.price(p[0], p[1], p[2], p[3], p[4]);
                EXPECT_EQ(found, searched[i]) << p[0].toText().toStdString();
                differ += asked == &order && found != 50.0;
            }
        }
        EXPECT_GT(differ, 30) << "the rules gave few products a price of their own";
    }
}

// The first label waits for its own product's rules, not for the register's:
// of 400 products with two rules each, the first price reads a few rows.
TEST_F(ShelfLabelTest, TheFirstPriceReadsTheRulesOfTheFirstProductsAlone)
{
    for (int i = 0; i < 400; ++i) {
        const QString id = QString("P%1").arg(i, 3, 10, QLatin1Char('0'));
        product(qPrintable(id), "Vare", 50.0);
        rule(qPrintable(id), 40.0);
        rule(qPrintable(id), 45.0, 10);
    }
    int rows = 0;
    sqlite3 *h = till.db().connection()->handle();
    sqlite3_trace_v2(
        h, SQLITE_TRACE_ROW,
        [](unsigned, void *count, void *, void *) {
            ++*static_cast<int *>(count);
            return 0;
        },
        &rows);
    SalePrices pass;
    const double first = pass.price(Value("P000"), Value(50.0), Value(3), Value(0), Value(0));
    sqlite3_trace_v2(h, 0, nullptr, nullptr);
    EXPECT_EQ(first, pass.searchedAlone(Value("P000"), Value(50.0), Value(3), Value(0), Value(0)));
    EXPECT_LT(rows, 300);

    // The rows after a number come by the number's index, sorted only
    // among each number's own: no sort waits for every rule of the customer.
    const qint32 r[6] = {};
    const PriceQuery q = everyProductsRulesQuery("10", false, 0, 0, 20240201, r, QString("P100"), 50);
    auto plan = till.db().OpenRecordset("EXPLAIN QUERY PLAN " + q.sql, q.params, dbOpenSnapshot);
    QStringList steps;
    for (; !plan->Eof(); plan->MoveNext())
        steps << plan->value(3).toText();
    EXPECT_TRUE(steps.join(" | ").contains("ProdNoIndex")) << steps.join(" | ").toStdString();
    EXPECT_FALSE(steps.contains("USE TEMP B-TREE FOR ORDER BY")) << steps.join(" | ").toStdString();
}

} // namespace
} // namespace br::test
