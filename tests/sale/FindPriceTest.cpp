#include "FindPrice.h"
#include "ScriptedPrompt.h"
#include "TillDatabase.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace br {
namespace {

constexpr qint64 FixedPrice = 1;
constexpr qint64 FixedDiscount = 2;
constexpr qint64 NoDiscount = 256;

struct Found
{
    double price = 0;
    double discount = 0;
    double discountAmount = 0;
    double costPrice = 0;
};

// The product P1 (VAT code 3 at 25 %, product price group 5) for customer 100
// (customer price group 7) on 15 March 2024, prices held with VAT.
class FindPriceTest : public ::testing::Test
{
protected:
    FindPriceTest() : prompts(script)
    {
        till.insert("Tax", {{"TaxCode", 3}, {"Rate", 25.0}});
        till.insert("Products", {{"ID", "P1"}, {"Description", "Vare"}, {"VATCode", 3}, {"ProdPrGr", 5}, {"ProdPrG2", 0}});
        till.setOption("GrossPrices", -1);
        gs().rsProducts->Seek("=", {Value("P1")});
    }

    // A rule open in every selector but those given.
    void rule(test::Fields fields)
    {
        test::Fields row = {{"ProdNo", ""}, {"CustNo", 0},  {"CustPrGr", 0}, {"CustPrG2", 0}, {"ProdPrGr", 0},
                            {"ProdPrG2", 0}, {"R1", 0},      {"R2", 0},       {"R3", 0},       {"R4", 0},
                            {"R5", 0},       {"R6", 0},      {"FrDt", 0},     {"ToDt", 0},     {"SalePr", 0.0},
                            {"CstPr", 0.0},  {"SaleDcP", 0.0}, {"SaleDcAm", 0.0}, {"Fixed", 0}};
        for (const auto &[name, value] : fields) {
            for (auto &entry : row) {
                if (entry.first == name)
                    entry.second = value;
            }
        }
        till.insert("PriceMatrix", row);
    }
    void productRule(double price, double discount, qint64 flags = 0, test::Fields more = {})
    {
        more.insert(more.begin(), {{"ProdNo", "P1"}, {"SalePr", price}, {"SaleDcP", discount}, {"Fixed", flags}});
        rule(more);
    }

    Found find(Found start = {}, QString customer = "100", qint32 custPrGr = 7, QString product = "P1")
    {
        Found f = start;
        FindPrice(product, customer, custPrGr, 0, 5, 0, QDateTime(QDate(2024, 3, 15), QTime(10, 0)), 0, 0, 0, 0, 0, 0,
                  f.price, f.discount, f.discountAmount, f.costPrice);
        return f;
    }

    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt prompts;
};

TEST_F(FindPriceTest, GroupRulesGiveTheLowestPricesAndTheHighestDiscounts)
{
    rule({{"CustPrGr", 7}, {"SalePr", 50.0}, {"CstPr", 30.0}, {"SaleDcP", 10.0}, {"SaleDcAm", 2.0}});
    rule({{"ProdPrGr", 5}, {"SalePr", 40.0}, {"CstPr", 35.0}, {"SaleDcP", 15.0}, {"SaleDcAm", 1.0}});
    rule({{"CustNo", 100}, {"SalePr", 0.0}, {"CstPr", 0.0}});
    const Found f = find();
    EXPECT_DOUBLE_EQ(f.price, 40);
    EXPECT_DOUBLE_EQ(f.costPrice, 30);
    EXPECT_DOUBLE_EQ(f.discount, 15);
    EXPECT_DOUBLE_EQ(f.discountAmount, 2);
}

TEST_F(FindPriceTest, NoRuleLowersTheCallersDiscountAndNoMatchLeavesTheStartingValues)
{
    rule({{"CustPrGr", 7}, {"SaleDcP", 3.0}});
    Found start;
    start.price = 12;
    start.discount = 5;
    start.costPrice = 4;
    const Found f = find(start);
    EXPECT_DOUBLE_EQ(f.discount, 5);
    EXPECT_DOUBLE_EQ(f.price, 12);
    EXPECT_DOUBLE_EQ(f.costPrice, 4);
}

struct ProductFoldCase
{
    const char *name;
    double groupDiscount; // a group rule with this discount and no price, when above 0
    double groupPrice;    // a group rule with this price, when above 0
    std::vector<std::tuple<double, double, qint64>> rules; // product rules: price, discount, flags
    double price;
    double discount;
};

class ProductFold : public FindPriceTest, public ::testing::WithParamInterface<ProductFoldCase> {};

TEST_P(ProductFold, CombinesProductRulesWithTheGroupResult)
{
    const ProductFoldCase &c = GetParam();
    if (c.groupDiscount > 0)
        rule({{"CustPrGr", 7}, {"SaleDcP", c.groupDiscount}});
    if (c.groupPrice > 0)
        rule({{"ProdPrGr", 5}, {"SalePr", c.groupPrice}});
    for (const auto &[price, discount, flags] : c.rules)
        productRule(price, discount, flags);
    const Found f = find();
    EXPECT_DOUBLE_EQ(f.price, c.price);
    EXPECT_DOUBLE_EQ(f.discount, c.discount);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ProductFold,
    ::testing::Values(
        ProductFoldCase{"LowestPriceAndHighestDiscountCombine", 0, 0, {{100, 10, 0}, {95, 0, 0}}, 95, 10},
        ProductFoldCase{"NetNinetyBeatsNoDiscountNinetyFive", 0, 0, {{100, 10, 0}, {95, 0, NoDiscount}}, 100, 10},
        ProductFoldCase{"NoDiscountEightyWins", 0, 0, {{100, 10, 0}, {80, 0, NoDiscount}}, 80, 0},
        ProductFoldCase{"EqualNetKeepsTheBestPair", 0, 0, {{100, 10, 0}, {90, 0, NoDiscount}}, 100, 10},
        ProductFoldCase{"FirstNoDiscountRowAlwaysWins", 20, 0, {{100, 0, NoDiscount}}, 100, 0},
        ProductFoldCase{"LowerGroupPriceBeatsAPlainProductRule", 0, 80, {{90, 0, 0}}, 80, 0},
        ProductFoldCase{"FixedPriceBeatsLowerGroupAndProductPrices", 0, 60, {{70, 12, FixedPrice}, {50, 0, 0}}, 70, 12},
        ProductFoldCase{"FixedPriceKeepsTheHighestDiscountSoFar", 20, 0, {{70, 5, FixedPrice}}, 70, 20},
        ProductFoldCase{"FixedPriceWithoutDiscount", 20, 0, {{70, 5, FixedPrice | NoDiscount}}, 70, 0},
        ProductFoldCase{"FixedPriceOfZeroKeepsThePriceFound", 0, 60, {{0, 0, FixedPrice}}, 60, 0},
        ProductFoldCase{"FixedDiscountEndsTheSearch", 0, 0, {{100, 8, FixedDiscount}, {50, 30, 0}}, 100, 8},
        ProductFoldCase{"FixedDiscountWithoutDiscount", 20, 0, {{100, 8, FixedDiscount | NoDiscount}}, 100, 0},
        ProductFoldCase{"BothFixedFlagsCountAsFixedPrice", 0, 0, {{0, 0, 0}, {70, 9, FixedPrice | FixedDiscount}}, 70, 9}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FindPriceTest, DatesBoundTheRules)
{
    productRule(80, 0, 0, {{"FrDt", 20240316}});  // starts tomorrow
    productRule(70, 0, 0, {{"ToDt", 20240314}});  // ended yesterday
    productRule(90, 0, 0, {{"FrDt", 20240315}, {"ToDt", 20240315}});
    productRule(95, 0, 0, {{"FrDt", 0}, {"ToDt", 0}});
    EXPECT_DOUBLE_EQ(find().price, 90);
}

TEST_F(FindPriceTest, NetPricesGetTheProductsVat)
{
    till.setOption("GrossPrices", 0);
    productRule(80, 0);
    EXPECT_DOUBLE_EQ(find().price, 100);

    till.db().Execute("DELETE FROM PriceMatrix");
    EXPECT_DOUBLE_EQ(find().price, 0);

    // Null is not 0: the prices stay as found.
    till.setOption("GrossPrices", Value::null());
    productRule(80, 0);
    EXPECT_DOUBLE_EQ(find().price, 80);
}

TEST_F(FindPriceTest, CustomerSelectors)
{
    rule({{"CustNo", 100}, {"SalePr", 10.0}});          // this customer's own rule
    rule({{"CustNo", 200}, {"SalePr", 5.0}});           // another customer's
    rule({{"CustNo", Value::null()}, {"SalePr", 3.0}}); // Null matches nobody without SAP
    rule({{"CustPrGr", 7}, {"CustNo", 0}, {"SalePr", 20.0}});
    EXPECT_DOUBLE_EQ(find().price, 10);

    // No customer: no customer-number query, and only open rules match.
    QString none;
    Found f;
    qint32 grp = 7;
    QString product = "P1";
    FindPrice(product, none, grp, 0, 5, 0, QDateTime(QDate(2024, 3, 15), QTime()), 0, 0, 0, 0, 0, 0, f.price,
              f.discount, f.discountAmount, f.costPrice);
    EXPECT_DOUBLE_EQ(f.price, 20);
    EXPECT_EQ(none, "0"); // replaced by its number form
}

TEST_F(FindPriceTest, ExtraSelectorsMatchOnlyTheirValueOrZero)
{
    productRule(50, 0, 0, {{"R1", 4}});
    productRule(60, 0, 0, {{"R1", 3}});
    Found f;
    QString product = "P1";
    QString customer = "100";
    FindPrice(product, customer, 7, 0, 5, 0, QDateTime(QDate(2024, 3, 15), QTime()), 3, 0, 0, 0, 0, 0, f.price,
              f.discount, f.discountAmount, f.costPrice);
    EXPECT_DOUBLE_EQ(f.price, 60);
}

TEST_F(FindPriceTest, IllegalCharactersWarnOnceAndFindNoRuleUnderTheTypedNumber)
{
    till.insert("Products", {{"ID", "P(2"}, {"VATCode", 3}});
    productRule(50, 0, 0, {{"ProdNo", "P(2"}});
    script.expectMessage(QStringLiteral("Produktnummer inneholder ulovlige tegn: ')(@\".\nDet kan være prisen ikke blir funnet."),
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation)
        .withTitle("Kasse 1");
    QString product = "P(2";
    QString customer = "100";
    Found f;
    FindPrice(product, customer, 7, 0, 5, 0, QDateTime(QDate(2024, 3, 15), QTime()), 0, 0, 0, 0, 0, 0, f.price,
              f.discount, f.discountAmount, f.costPrice);
    script.verify();
    EXPECT_EQ(product, "P 2");
    EXPECT_DOUBLE_EQ(f.price, 0);
}

TEST_F(FindPriceTest, CustomerNumberWithAQuoteIsBoundNotSpliced)
{
    rule({{"CustPrGr", 7}, {"SalePr", 20.0}});
    EXPECT_DOUBLE_EQ(find({}, "1' OR '1'='1").price, 20);
}

TEST(FindPriceSAP, TextCustomerNumbersAndNullMatchEveryCustomer)
{
    test::TillDatabase till(true);
    ScriptedPrompt script;
    ScopedPrompt prompts(script);
    till.insert("Products", {{"ID", "P1"}, {"VATCode", "U1"}});
    till.setOption("GrossPrices", -1);
    gs().rsProducts->Seek("=", {Value("P1")});
    auto add = [&](const Value &custNo, double price) {
        till.insert("PriceMatrix", {{"ProdNo", "P1"}, {"CustNo", custNo}, {"CustPrGr", 0}, {"CustPrG2", 0},
                                    {"ProdPrGr", 0}, {"ProdPrG2", 0}, {"R1", 0}, {"R2", 0}, {"R3", 0}, {"R4", 0},
                                    {"R5", 0}, {"R6", 0}, {"FrDt", 0}, {"ToDt", 0}, {"SalePr", price}, {"Fixed", 0}});
    };
    add(Value::null(), 90);
    add("C-200", 50);
    Found f;
    QString product = "P1";
    QString customer = "C-100";
    FindPrice(product, customer, 0, 0, 0, 0, QDateTime(QDate(2024, 3, 15), QTime()), 0, 0, 0, 0, 0, 0, f.price,
              f.discount, f.discountAmount, f.costPrice);
    EXPECT_DOUBLE_EQ(f.price, 90);
    EXPECT_EQ(customer, "C-100");
}

TEST_F(FindPriceTest, EveryQueryUsesAnIndex)
{
    const qint32 r[6] = {1, 0, 0, 0, 0, 0};
    const auto queries = priceMatrixQueries("P1", "100", false, 7, 8, 5, 6, 20240315, r);
    ASSERT_EQ(queries.size(), 6u);
    Database view;
    view.open(till.path, Database::OpenMode::ReadOnly);
    {
        for (const PriceQuery &q : queries) {
            auto plan = view.OpenRecordset("EXPLAIN QUERY PLAN " + q.sql, q.params, dbOpenSnapshot);
            QStringList details;
            for (; !plan->Eof(); plan->MoveNext())
                details << plan->value(3).toText();
            const QString all = details.join(" | ");
            EXPECT_TRUE(all.contains("USING INDEX") || all.contains("USING COVERING INDEX")) << all.toStdString();
            EXPECT_FALSE(all.contains(QRegularExpression("SCAN PriceMatrix(?! USING)"))) << all.toStdString();
            if (&q == &queries.back()) {
                EXPECT_TRUE(all.contains("ProdNoIndex")) << all.toStdString();
            }
        }
    }
}

} // namespace
} // namespace br
