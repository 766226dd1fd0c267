/*
 * Checks how texts in Norwegian notation become doubles, how doubles become texts with a comma or
 * a point, and how Value keeps empty, Null and the empty text apart. The table-driven tests feed
 * each row to functions that must agree with each other: the check and the parser, or the comma
 * form and the point form. No test leaves state behind for another, so a row can be added on its
 * own.
 */
#include "base/NumberText.h"
#include "base/Value.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace br;

// The comma may stand at either end, so ",5" is 0.5 and "5," is 5. The point groups thousands and
// needs digits around it: "1.234" is 1234, while ".5" and "1." are refused.
TEST(NumberText, NorwegianNumberTest)
{
    struct Case { const char *text; bool isNumber; double value; };
    const Case cases[] = {
        {"12,5", true, 12.5},     {" 12,5 ", true, 12.5},  {"-3", true, -3},
        {"+4,25", true, 4.25},    {"1.234", true, 1234},   {"1 234,5", true, 1234.5},
        {",5", true, 0.5},        {"5,", true, 5},         {"1E3", true, 1000},
        {"", false, 0},           {"   ", false, 0},       {"abc", false, 0},
        {"12,5,1", false, 0},     {".5", false, 0},        {"1.", false, 0},
        {"1..2", false, 0},       {"--1", false, 0},       {"1E", false, 0},
        // Beyond a double: no number. Too small to tell from 0: 0.
        {"1e400", false, 0},      {"-1,5E400", false, 0},  {"1e308", true, 1e308},
        {"1e-400", true, 0},      {"-2e-324", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isNorwegianNumber(QString::fromUtf8(c.text)), c.isNumber);
        // No row expects -99, so a parser that returns true without storing a result fails the
        // comparison below.
        double d = -99;
        EXPECT_EQ(parseNorwegianNumber(QString::fromUtf8(c.text), &d), c.isNumber);
        if (c.isNumber) {
            EXPECT_DOUBLE_EQ(d, c.value);
        }
    }
}

TEST(NumberText, Formatting)
{
    EXPECT_EQ(numberToNorwegianText(12.5), QStringLiteral("12,5"));
    EXPECT_EQ(numberToNorwegianText(100), QStringLiteral("100"));
    // The sum is 0.30000000000000004 as a double; the text has to be rounded to fewer digits to
    // read 0,3.
    EXPECT_EQ(numberToNorwegianText(0.1 + 0.2), QStringLiteral("0,3"));
    EXPECT_EQ(formatFixed(2.345, 2), QStringLiteral("2,35"));
    EXPECT_EQ(formatFixed(-2.345, 2), QStringLiteral("-2,35"));
    // Rounds to zero, and the minus sign must go with the digits.
    EXPECT_EQ(formatFixed(-0.001, 2), QStringLiteral("0,00"));
    EXPECT_EQ(formatFixed(1234567.5, 2), QStringLiteral("1234567,50"));
    // 0.125 is exact in binary, so this is a true half: it goes up to 0.13, where half to even
    // would give 0.12.
    EXPECT_EQ(formatFixedDot(0.125, 2), QStringLiteral("0.13"));
}

// A quantity keeps its grams and no more; what has none shows as an amount.
TEST(NumberText, AQuantityIsWrittenToTheGram)
{
    struct Case { double value; const char *comma; const char *point; double rounded; };
    // At least two decimals and at most three: 12.9995 rounds to 13.000 and drops the last zero to
    // give 13,00, while 0.005 keeps all three.
    const Case cases[] = {
        {0.235, "0,235", "0.235", 0.235},   {0.125, "0,125", "0.125", 0.125},
        {1.0, "1,00", "1.00", 1.0},         {0.005, "0,005", "0.005", 0.005},
        {2, "2,00", "2.00", 2},             {1.5, "1,50", "1.50", 1.5},
        {0.25, "0,25", "0.25", 0.25},       {-0.235, "-0,235", "-0.235", -0.235},
        {0.2345, "0,235", "0.235", 0.235},  {0.2354, "0,235", "0.235", 0.235},
        {0.0004, "0,00", "0.00", 0},        {-0.0004, "0,00", "0.00", 0},
        {12.9995, "13,00", "13.00", 13},    {1234.567, "1234,567", "1234.567", 1234.567},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(quantityText(c.value), QString::fromLatin1(c.comma)) << c.value;
        EXPECT_EQ(quantityDotText(c.value), QString::fromLatin1(c.point)) << c.value;
        EXPECT_DOUBLE_EQ(roundedQuantity(c.value), c.rounded) << c.value;
        // EXPECT_DOUBLE_EQ takes -0.0 for equal to 0.0, so the sign is checked apart: -0.0004 must
        // round to a plain zero.
        EXPECT_FALSE(std::signbit(roundedQuantity(c.value)) && c.rounded == 0) << c.value;
    }
    EXPECT_EQ(formatDecimals(100, 0, 3), QStringLiteral("100"));
    EXPECT_EQ(formatDecimals(0.5, 0, 1), QStringLiteral("0,5"));
}

// The plain form of files whose readers take no exponent, with either separator.
TEST(NumberText, PlainFormHasNoExponentNoMinusZeroAndFifteenDigits)
{
    struct Case { double value; const char *comma; const char *point; };
    // Fifteen significant digits: 123456789.123456789 has nine before the separator, which leaves
    // six after it, rounded to 123457. Leading zeros do not count, so the tiny value keeps its
    // digits.
    const Case cases[] = {
        {1250.5, "1250,5", "1250.5"},
        {100, "100", "100"},
        {-0.0, "0", "0"},
        {-37.5, "-37,5", "-37.5"},
        {1.4210854715202e-14, "0,000000000000014210854715202", "0.000000000000014210854715202"},
        {1e15, "1000000000000000", "1000000000000000"},
        {0.1 + 0.2, "0,3", "0.3"},
        {123456789.123456789, "123456789,123457", "123456789.123457"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.point);
        EXPECT_EQ(numberToPlainText(c.value), QString::fromLatin1(c.comma));
        EXPECT_EQ(numberToPlainDotText(c.value), QString::fromLatin1(c.point));
    }
}

TEST(Value, KindsStayDistinct)
{
    EXPECT_TRUE(Value().isEmpty());
    EXPECT_TRUE(Value::null().isNull());
    // A Value made from a null QString is still a text and must not pass for Null.
    EXPECT_NE(Value::null(), Value(QString()));
    EXPECT_NE(Value(), Value::null());
    // True counts as -1, as in Visual Basic and Access databases.
    EXPECT_EQ(Value(true).toInteger(), -1);
    EXPECT_EQ(Value(QStringLiteral("1,5")).toDouble(), 1.5);
    EXPECT_EQ(Value(2.5).toText(), QStringLiteral("2,5"));
}
