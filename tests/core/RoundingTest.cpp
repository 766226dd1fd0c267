/*
 * Checks how amounts and prices are rounded under a numeric setting. Two tables of RoundCase rows
 * drive roundAmountBy and roundPriceBy, which are handed the setting and need no database. The
 * remaining tests hold the two functions against each other, then call RoundAmount and RoundPrice,
 * whose settings come from the options row of a TillDatabase.
 */
#include "core/Rounding.h"
#include "TillDatabase.h"

#include <gtest/gtest.h>

#include <optional>

namespace br {
namespace {

struct RoundCase
{
    // An empty optional stands for Null, which is not the same case as 0.
    std::optional<qint64> setting;
    double in;
    double out;
};

// GoogleTest finds this by the argument's namespace, so it must stay beside RoundCase.
void PrintTo(const RoundCase &c, std::ostream *os)
{
    *os << "setting " << (c.setting ? std::to_string(*c.setting) : std::string("Null")) << ": " << c.in << " -> "
        << c.out;
}

class RoundAmountTable : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundAmountTable, RoundsBySetting)
{
    const RoundCase &c = GetParam();
    EXPECT_DOUBLE_EQ(roundAmountBy(c.in, c.setting), c.out);
}

// Ties go by the decimal value: 2.675 is stored just below the half, yet gives 2.68. Half-krone
// ties go to the half, not the whole: 10.25 and 10.75 both give 10.5.
INSTANTIATE_TEST_SUITE_P(
    Amounts, RoundAmountTable,
    ::testing::Values(
        // two decimals, halves to even
        RoundCase{0, 0.125, 0.12}, RoundCase{0, 0.375, 0.38}, RoundCase{0, -0.125, -0.12}, RoundCase{0, 2.675, 2.68},
        RoundCase{0, 10.004, 10.0}, RoundCase{0, 0, 0},
        // one decimal
        RoundCase{1, 0.25, 0.2}, RoundCase{1, 0.35, 0.4}, RoundCase{1, 12.34, 12.3}, RoundCase{1, -0.35, -0.4},
        // half krone
        RoundCase{2, 10.24, 10.0}, RoundCase{2, 10.25, 10.5}, RoundCase{2, 10.75, 10.5}, RoundCase{2, 10.76, 11.0},
        RoundCase{2, 2.50, 2.5}, RoundCase{2, 3.50, 3.5}, RoundCase{2, -10.25, -10.5}, RoundCase{2, -10.80, -11.0},
        RoundCase{2, -0.10, 0.0}, RoundCase{2, 7.0, 7.0}, RoundCase{2, 0, 0}, RoundCase{2, 10.1 + 0.15, 10.5},
        // whole krone
        RoundCase{3, 2.50, 2.0}, RoundCase{3, 3.50, 4.0}, RoundCase{3, 2.51, 3.0}, RoundCase{3, -2.5, -2.0},
        RoundCase{3, -3.5, -4.0}, RoundCase{3, 0, 0},
        // no such setting, or Null: two decimals rather than nothing
        RoundCase{4, 12.345, 12.34}, RoundCase{-1, 99.999, 100.0}, RoundCase{std::nullopt, 0.375, 0.38}));

class RoundPriceTable : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundPriceTable, RoundsBySetting)
{
    const RoundCase &c = GetParam();
    EXPECT_DOUBLE_EQ(roundPriceBy(c.in, c.setting), c.out);
}

// The 90 øre rows fit a whole krone less 10 øre: 12.30 goes by 12 to 11.90. An exact half lands
// one krone above the even one: 13.50 goes by 14 and 15 to 14.90.
INSTANTIATE_TEST_SUITE_P(
    Prices, RoundPriceTable,
    ::testing::Values(
        RoundCase{0, 0.125, 0.12}, RoundCase{0, 0.375, 0.38}, RoundCase{1, 0.25, 0.2}, RoundCase{1, 0.35, 0.4},
        RoundCase{2, 10.24, 10.0}, RoundCase{2, 10.25, 10.5}, RoundCase{2, 10.76, 11.0}, RoundCase{2, -10.25, -10.5},
        // 90 øre
        RoundCase{3, 12.30, 11.90}, RoundCase{3, 12.70, 12.90}, RoundCase{3, 13.00, 12.90}, RoundCase{3, 12.50, 12.90},
        RoundCase{3, 13.50, 14.90}, RoundCase{3, -2.30, -2.10}, RoundCase{3, -2.50, -1.10},
        // a price of nothing, or of less than half a krone, never turns negative
        RoundCase{3, 0.0, 0.0}, RoundCase{3, 0.30, 0.90}, RoundCase{3, 0.50, 0.90}, RoundCase{3, 0.60, 0.90},
        // whole krone
        RoundCase{4, 2.50, 2.0}, RoundCase{4, 3.50, 4.0}, RoundCase{4, 2.51, 3.0},
        // zero stays zero under every setting
        RoundCase{0, 0, 0}, RoundCase{1, 0, 0}, RoundCase{2, 0, 0}, RoundCase{4, 0, 0},
        RoundCase{5, 12.345, 12.34}, RoundCase{std::nullopt, 12.345, 12.34}));

TEST(RoundingSettings, HalfKroneAndWholeKroneAgreeBetweenAmountsAndPrices)
{
    for (double v : {10.24, 10.25, 10.75, 10.76, 2.5, 3.5, -10.25, -10.8, -0.1, 123.456}) {
        EXPECT_DOUBLE_EQ(roundPriceBy(v, 2), roundAmountBy(v, 2)) << v;
        // Whole krone is 4 for prices, because 90 øre takes 3 there.
        EXPECT_DOUBLE_EQ(roundPriceBy(v, 4), roundAmountBy(v, 3)) << v;
    }
}

TEST(RoundingSettings, ReadTheOptionsRowAtEveryCall)
{
    test::TillDatabase till;
    till.setOption(QStringLiteral("RoundOff"), Value(2));
    till.setOption(QStringLiteral("RoundOffPrice"), Value(3));
    EXPECT_DOUBLE_EQ(RoundAmount(10.30), 10.5);
    EXPECT_DOUBLE_EQ(RoundPrice(12.30), 11.9);

    // Changed while the same till is open: a setting remembered from the first calls would still
    // give 10.5 here.
    till.setOption(QStringLiteral("RoundOff"), Value(3));
    till.setOption(QStringLiteral("RoundOffPrice"), Value::null());
    EXPECT_DOUBLE_EQ(RoundAmount(10.30), 10.0);
    EXPECT_DOUBLE_EQ(RoundPrice(12.305), 12.3);
}

} // namespace
} // namespace br
