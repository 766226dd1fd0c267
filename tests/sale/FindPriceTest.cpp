/*
 * Checks how the price, discounts and cost price of a product come out of the rules in
 * PriceMatrix. A test inserts rules, calls FindPrice, and reads the results from variables that
 * the function both starts from and overwrites. The setup first sets the shared state: the
 * GrossPrices option and the current row of gs().rsProducts. The later tests look at
 * priceMatrixQueries alone: the index each query reads by, and whether its rows equal those of a
 * plainly written reference query over random rules.
 */
#include "sale/FindPrice.h"
#include "ScriptedPrompt.h"
#include "TillDatabase.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace br {
namespace {

constexpr qint64 FixedPrice = 1;
constexpr qint64 FixedDiscount = 2;
constexpr qint64 NoDiscount = 256;

// Goes in as the starting values and comes out as the result, because FindPrice takes the four by
// reference.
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
        // A given field replaces the entry of the same name. A name that is not in this list is
        // dropped without a message, so a test that needs another column must have it added here
        // first.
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
        // The four product values go in front, and rule() lets a later entry overwrite an earlier
        // one, so a field repeated in more wins over the argument.
        more.insert(more.begin(), {{"ProdNo", "P1"}, {"SalePr", price}, {"SaleDcP", discount}, {"Fixed", flags}});
        rule(more);
    }

    // The customer and product are copies because FindPrice can rewrite the strings it is given;
    // an absent customer becomes "0". The fixed arguments match the setup: product price group 5,
    // 15 March 2024, and 0 for the other selectors.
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

// Each result is chosen on its own, so they can come from different rules: price 40 and discount
// 15 from the second, cost 30 and amount 2 from the first. The zeros in the customer's rule must
// not count as the lowest price.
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

// A rule for every product comes from the accounting system with a blank
// product number, which the import stores as a single space: it holds for
// every product as one with an empty number or none does, for the customer
// and for a price group alike.
TEST_F(FindPriceTest, ARuleForEveryProductHoldsWhateverItsEmptyProductNumberIs)
{
    for (const Value &none : {Value(""), Value(" "), Value::null()}) {
        SCOPED_TRACE(none.isNull() ? std::string("Null") : ("'" + none.toText().toStdString() + "'"));
        till.db().Execute(QStringLiteral("DELETE FROM PriceMatrix"));
        rule({{"ProdNo", none}, {"CustNo", 100}, {"SaleDcP", 10.0}});
        EXPECT_DOUBLE_EQ(find().discount, 10) << "the customer's rule";
        till.db().Execute(QStringLiteral("DELETE FROM PriceMatrix"));
        rule({{"ProdNo", none}, {"CustPrGr", 7}, {"SalePr", 44.0}});
        EXPECT_DOUBLE_EQ(find().price, 44) << "the customer group's rule";
    }
}

// The rule matches, but its discount of 3 is below the caller's 5, and its zero price and cost
// mean none given, so 12 and 4 stay.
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

// Product rules are read from the highest price down. In NetNinetyBeatsNoDiscountNinetyFive the
// first row gives 100 less 10 % = 90, so a NoDiscount price of 95 loses; in the next case 80 wins
// and takes the discount to 0; an equal 90 changes nothing. A fixed price or discount settles the
// result, so the cheaper 50 read after it has no effect. After a group discount of 20, a fixed
// price of 70 keeps 20 over its own 5, unless NoDiscount sets it to 0.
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

// Dates are numbers in year-month-day form, so they compare in calendar order. Both bounds are
// included, as the one-day rule for 20240315 shows, and 0 leaves a bound open. The 70 and 80 would
// win on price if their dates let them in.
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
    // 80 without VAT becomes 80 * 1.25 = 100 at the product's 25 %. With no rule left the price
    // stays 0, since VAT on 0 is 0.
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
    // The rules for 5 and 3 are cheaper than the expected 10, so either one matching by mistake
    // would change the result.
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
    // R1 is 3 in the call. The rule for 4 is cheaper, so it would win if it were let in.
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
    // The rule exists under "P(2", but the parenthesis is turned into a space before the search,
    // so the lookup is for "P 2" and the price stays 0.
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

// Runs without the fixture because TillDatabase is built with true here, and customer numbers and
// VAT codes are then text. A Null CustNo matches, unlike in CustomerSelectors, while the cheaper
// rule for C-200 must not.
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
    // The four groups are above 0, so each gets a query, between one for the customer and one for
    // the product: 1 + 4 + 1 = 6.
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
            // A scan is accepted when it goes through an index; the lookahead rejects "SCAN
            // PriceMatrix" with no " USING" after it, which reads the whole table.
            EXPECT_FALSE(all.contains(QRegularExpression("SCAN PriceMatrix(?! USING)"))) << all.toStdString();
            if (&q == &queries.back()) {
                EXPECT_TRUE(all.contains("ProdNoIndex")) << all.toStdString();
            }
        }
    }
}

// The queries as they were written out before each read only the rules
// that can match: every selector a plain condition.
std::vector<PriceQuery> writtenOut(const QString &product, qint64 customer, const qint64 (&groups)[4], const qint32 (&r)[6],
                                   qint64 ymd)
{
    static const char *const columns[4] = {"CustPrGr", "CustPrG2", "ProdPrGr", "ProdPrG2"};
    QStringList leads{QStringLiteral("CustNo")};
    // A group of 0 gets no query of its own. It is still a condition in the others, where IN (0,
    // 0) admits only rules open in that group.
    for (int g = 0; g < 4; ++g) {
        if (groups[g] > 0)
            leads << QString::fromLatin1(columns[g]);
    }
    leads << QStringLiteral("ProdNo");
    std::vector<PriceQuery> out;
    for (const QString &lead : leads) {
        PriceQuery q;
        const bool productLead = lead == QLatin1String("ProdNo");
        q.sql = productLead ? QStringLiteral("SELECT SalePr, CstPr, SaleDcP, SaleDcAm, CstPr, Fixed, Bool1 FROM PriceMatrix WHERE ")
                            : QStringLiteral("SELECT SalePr, CstPr, SaleDcP, SaleDcAm, CstPr FROM PriceMatrix WHERE ");
        q.sql += QStringLiteral("(%1 = ?)").arg(lead);
        // Values are pushed in the order their question marks are written, since they are bound by
        // position. A condition added to the text needs its value added at the same point.
        if (productLead)
            q.params.emplace_back(product);
        else if (lead == QLatin1String("CustNo"))
            q.params.emplace_back(customer);
        else
            q.params.emplace_back(groups[std::find(std::begin(columns), std::end(columns), lead.toStdString()) - std::begin(columns)]);
        // The lead must match exactly, while the other selectors also accept 0. Rules for no
        // particular customer therefore come in through the group and product queries, not the
        // customer's own.
        if (lead != QLatin1String("CustNo")) {
            q.sql += QStringLiteral(" AND CustNo IN (?, 0)");
            q.params.emplace_back(customer);
        }
        for (int g = 0; g < 4; ++g) {
            if (lead == QLatin1String(columns[g]))
                continue;
            q.sql += QStringLiteral(" AND %1 IN (?, 0)").arg(QLatin1String(columns[g]));
            q.params.emplace_back(groups[g]);
        }
        for (int i = 0; i < 6; ++i) {
            q.sql += QStringLiteral(" AND R%1 IN (?, 0)").arg(i + 1);
            q.params.emplace_back(qint64(r[i]));
        }
        q.sql += QStringLiteral(" AND (FrDt <= ? OR FrDt = 0) AND (ToDt >= ? OR ToDt = 0)");
        q.params.emplace_back(ymd);
        q.params.emplace_back(ymd);
        // The product query is sorted because the outcome of its rules depends on their order. The
        // others take just rules with a blank product number, so a rule for one product does not
        // enter through a group.
        q.sql += productLead ? QStringLiteral(" ORDER BY SalePr DESC, SaleDcP DESC") : QStringLiteral(" AND (ProdNo = '' OR ProdNo = ' ' OR ProdNo IS NULL)");
        out.push_back(q);
    }
    return out;
}

QStringList rowsOf(Database &db, const PriceQuery &q)
{
    QStringList rows;
    // Each row becomes one text with its values by position, so two queries compare equal only if
    // columns, rows and row order agree.
    auto rs = db.OpenRecordset(q.sql, q.params, dbOpenForwardOnly);
    for (; !rs->Eof(); rs->MoveNext()) {
        QStringList values;
        for (int i = 0; i < rs->fieldCount(); ++i)
            values << rs->value(i).toText();
        rows << values.join(u'/');
    }
    return rows;
}

// Rules of every kind, many of them the same but for their prices.
void addRandomRules(test::TillDatabase &till, int count, unsigned seed)
{
    // std::mt19937 gives the same sequence for the same seed, so a failure can be repeated. Adding
    // or reordering a pick changes the rules that follow.
    std::mt19937 random(seed);
    const auto pick = [&](std::initializer_list<Value> values) { return *(values.begin() + random() % values.size()); };
    till.db().BeginTrans();
    for (int i = 0; i < count; ++i) {
        till.insert("PriceMatrix",
                    {{"ProdNo", pick({Value(""), Value(" "), Value::null(), Value("P1"), Value("P2")})},
                     {"CustNo", pick({Value(0), Value(100), Value(200)})},
                     {"CustPrGr", pick({Value(0), Value(7), Value(8)})}, {"CustPrG2", pick({Value(0), Value(3)})},
                     {"ProdPrGr", pick({Value(0), Value(5), Value(6)})}, {"ProdPrG2", pick({Value(0), Value(2)})},
                     {"R1", pick({Value(0), Value(1)})}, {"R2", 0}, {"R3", 0}, {"R4", 0}, {"R5", 0}, {"R6", 0},
                     {"FrDt", pick({Value(0), Value(20240301), Value(20240401)})},
                     {"ToDt", pick({Value(0), Value(20240310), Value(20240331)})},
                     {"SalePr", double(random() % 20)}, {"CstPr", double(random() % 20)},
                     {"SaleDcP", double(random() % 4)}, {"SaleDcAm", double(random() % 4)}, {"Fixed", 0}});
    }
    till.db().CommitTrans();
}

TEST_F(FindPriceTest, EachQueryGivesTheRowsOfItsWrittenOutConditionsInTheirOrder)
{
    addRandomRules(till, 600, 7);
    const qint32 r[6] = {1, 0, 0, 0, 0, 0};
    const qint64 groups[4] = {7, 3, 5, 2};
    const auto queries = priceMatrixQueries("P1", "100", false, 7, 3, 5, 2, 20240315, r);
    const auto reference = writtenOut("P1", 100, groups, r, 20240315);
    ASSERT_EQ(queries.size(), reference.size());
    for (size_t i = 0; i < queries.size(); ++i) {
        SCOPED_TRACE(reference[i].sql.toStdString());
        const QStringList expected = rowsOf(till.db(), reference[i]);
        // Two empty results would be equal too, so the sample must contain matches for the
        // comparison to prove something.
        EXPECT_FALSE(expected.isEmpty());
        // With 600 rules and prices drawn from 20 values, ties in the sort are likely, and they
        // must fall the same way in both queries.
        EXPECT_EQ(rowsOf(till.db(), queries[i]), expected);
    }
}

// Statistics of a shop with a large own price list for one customer and many
// rules for any product must not lead a query off its index.
TEST_F(FindPriceTest, PlansStayOnTheirIndexesAfterAnalyze)
{
    addRandomRules(till, 300, 11);
    till.db().BeginTrans();
    // Customer 100 gets rules for 3000 products, P1000 to P3999, next to 3000 rules for any
    // product, spread unevenly: 75 for each CustPrGr value but 1500 for each ProdPrG2 value.
    for (int i = 0; i < 3000; ++i) {
        till.insert("PriceMatrix", {{"ProdNo", QStringLiteral("P%1").arg(1000 + i)}, {"CustNo", 100}, {"CustPrGr", 0}, {"CustPrG2", 0},
                                    {"ProdPrGr", 0}, {"ProdPrG2", 0}, {"FrDt", 0}, {"ToDt", 0}, {"SalePr", 10.0}});
        till.insert("PriceMatrix", {{"ProdNo", ""}, {"CustNo", 0}, {"CustPrGr", i % 40}, {"CustPrG2", i % 3},
                                    {"ProdPrGr", i % 300}, {"ProdPrG2", i % 2}, {"FrDt", 0}, {"ToDt", 0}, {"SaleDcP", 2.0}});
    }
    till.db().CommitTrans();
    // ANALYZE stores statistics that SQLite's planner then uses, so it must come after the inserts
    // and before the plans are read.
    till.db().Execute("ANALYZE");
    const qint32 r[6] = {0, 0, 0, 0, 0, 0};
    const auto queries = priceMatrixQueries("P1", "100", false, 7, 2, 5, 1, 20240315, r);
    // In the order of the queries: customer, four groups, product. The customer's query is
    // expected on ProdNoIndex like the last one, since it too restricts the product number, to a
    // blank one.
    const char *const indexes[] = {"ProdNoIndex", "CustPrGrIndex", "CustPrG2Index", "ProdPrGrIndex", "ProdPrG2Index", "ProdNoIndex"};
    ASSERT_EQ(queries.size(), std::size(indexes));
    for (size_t i = 0; i < queries.size(); ++i) {
        auto plan = till.db().OpenRecordset("EXPLAIN QUERY PLAN " + queries[i].sql, queries[i].params, dbOpenSnapshot);
        QStringList reads;
        for (; !plan->Eof(); plan->MoveNext()) {
            const QString detail = plan->value(3).toText();
            if (detail.contains("PriceMatrix"))
                reads << detail;
        }
        const QString all = reads.join(" | ");
        // Without this check a plan with no step on the table would pass, because the loop below
        // would have nothing to test.
        EXPECT_FALSE(reads.isEmpty());
        for (const QString &read : reads)
            EXPECT_TRUE(read.contains(QStringLiteral("USING INDEX PriceMatrix.") + indexes[i])) << all.toStdString();
    }
}

} // namespace
} // namespace br
