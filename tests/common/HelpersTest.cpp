/*
 * Checks the base helpers that turn field values, text, numbers and dates into one another, mostly
 * as tables of input and expected result run through by a loop. Several of the helpers rewrite the
 * argument they are given, so those tests hand over a local copy and check both the return value
 * and what is left in the variable. The date test installs a clock of its own with setClock and
 * takes it out again before it returns, because that clock is a local object.
 */
#include "base/Clock.h"
#include "base/Helpers.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace br;

namespace {

using test::T;
} // namespace

TEST(Helpers, NullToSpace)
{
    EXPECT_EQ(NullToSpace(Value::null()), T(" "));
    EXPECT_EQ(NullToSpace(Value()), T(" "));
    EXPECT_EQ(NullToSpace(Value(T(""))), T(" "));
    EXPECT_EQ(NullToSpace(Value(T("   "))), T(" "));
    EXPECT_EQ(NullToSpace(Value(T("  abc  "))), T("abc  "));
    EXPECT_EQ(NullToSpace(Value(12.5)), T("12,5"));
}

TEST(Helpers, NullToZero)
{
    for (const Value &v : {Value::null(), Value(), Value(T("")), Value(T("  ")), Value(T("abc"))})
        EXPECT_EQ(NullToZero(v), Value(0));
    // Text that reads as a number comes back as it was, blanks and decimal comma included; "12abc"
    // below must be a number as a whole and gives 0, where Val would read 12.
    EXPECT_EQ(NullToZero(Value(T(" 12,5 "))), Value(T(" 12,5 ")));
    EXPECT_EQ(NullToZero(Value(7.25)), Value(7.25));
    EXPECT_EQ(NullToZero(Value(T("12abc"))), Value(0));
}

TEST(Helpers, ToDoubleAcceptsPointAndComma)
{
    // after is what the call leaves in its argument: "1.5" becomes "1,5", null and unreadable text
    // become one space, a number or an empty Value stays.
    struct Case { Value in; double result; Value after; };
    const Case cases[] = {
        {Value(T("1.5")), 1.5, Value(T("1,5"))},
        {Value(T("1,5")), 1.5, Value(T("1,5"))},
        {Value(T(" -2,25 ")), -2.25, Value(T(" -2,25 "))},
        {Value::null(), 0, Value(T(" "))},
        {Value(T("")), 0, Value(T(" "))},
        {Value(T("abc")), 0, Value(T(" "))},
        {Value(3.75), 3.75, Value(3.75)},
        {Value(), 0, Value()},
        // Grouping with points and a decimal comma: the last comma is the decimal one.
        {Value(T("1.234,5")), 1234.5, Value(T("1,234,5"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.toText().toStdString());
        Value v = c.in;
        EXPECT_DOUBLE_EQ(ToDouble(v), c.result);
        EXPECT_EQ(v, c.after);
    }
}

TEST(Helpers, ToDotString)
{
    struct Case { Value in; QString result; };
    // A null gives "0" but a default Value gives "0.00", so the two must not be merged.
    const Case cases[] = {
        {Value(1.5), T("1.5")},       {Value(100), T("100")},   {Value::null(), T("0")},
        {Value(T("abc")), T("0")},    {Value(), T("0.00")},     {Value(T("12,50")), T("12.50")},
        {Value(T(" 7 ")), T(" 7 ")}, {Value(-0.25), T("-0.25")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result.toStdString());
        Value v = c.in;
        EXPECT_EQ(ToDotString(v), c.result);
    }
    Value v(2.5);
    ToDotString(v);
    // The argument has become text with a point, no longer the number 2.5; the null below becomes
    // the number 0.
    EXPECT_EQ(v, Value(T("2.5")));
    Value n = Value::null();
    ToDotString(n);
    EXPECT_EQ(n, Value(0));
}

TEST(Helpers, StripIllegalChars)
{
    QString text = T("a\"b(c)d@e;f'g\"(;)@'h");
    const QString original = text;
    const QString result = StripIllegalChars(text);
    // Each illegal character is swapped for one space, so the six in a row after g give six spaces
    // and the length stays the same.
    EXPECT_EQ(result, T("a b c d e f g      h"));
    EXPECT_EQ(text, result);
    EXPECT_EQ(text.size(), original.size());
    QString clean = T("Bærum 12,5");
    EXPECT_EQ(StripIllegalChars(clean), T("Bærum 12,5"));
}

TEST(Helpers, DatesAndTimes)
{
    EXPECT_EQ(DateToYMD(QDateTime(QDate(2024, 3, 5), QTime(14, 0))), 20240305);
    EXPECT_EQ(DateToYMD(emptyDate()), 19000101);
    // Midnight on 1 January 2001 gives the same number as the empty date; one minute past midnight
    // the day counts as a real date.
    EXPECT_EQ(DateToYMD(QDateTime(QDate(2001, 1, 1), QTime(0, 0))), 19000101);
    EXPECT_EQ(DateToYMD(QDateTime(QDate(2001, 1, 1), QTime(0, 1))), 20010101);

    EXPECT_EQ(YMDToDate(20240305), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(YMDToDate(0), emptyDate());
    EXPECT_EQ(YMDToDate(10000000), emptyDate());
    EXPECT_EQ(YMDToDate(-5), emptyDate());

    SettableClock clk(QDateTime(QDate(2024, 2, 3), QTime(14, 5, 9, 600)));
    setClock(&clk);
    const int beeps = beepCount();
    // Month 13 and a number of nine digits are no dates: both give the clock's today at midnight,
    // and the two calls add two beeps.
    EXPECT_EQ(YMDToDate(20241332), QDateTime(QDate(2024, 2, 3), QTime(0, 0)));
    EXPECT_EQ(YMDToDate(123456789), QDateTime(QDate(2024, 2, 3), QTime(0, 0)));
    EXPECT_EQ(beepCount(), beeps + 2);
    EXPECT_EQ(GetNow(), QDateTime(QDate(2024, 2, 3), QTime(14, 5, 9)));
    EXPECT_EQ(GetToday(), QDateTime(QDate(2024, 2, 3), QTime(0, 0)));
    Pause(1.5);
    // The clock keeps its 600 ms while GetNow shows whole seconds: 9.6 + 1.5 = 11.1 reads as 11,
    // where a start cut to 9 would give 10.
    EXPECT_EQ(GetNow(), QDateTime(QDate(2024, 2, 3), QTime(14, 5, 11)));
    setClock(nullptr);

    EXPECT_EQ(TimeToHHMM(QDateTime(QDate(2024, 1, 1), QTime(9, 7))), T("0907"));
    EXPECT_EQ(TimeToHHMM(QDateTime(QDate(2024, 1, 1), QTime(14, 5, 59))), T("1405"));
}

TEST(Helpers, ValReadsTheLeadingNumber)
{
    struct Case { const char *text; double value; };
    const Case cases[] = {
        {"12", 12},   {" 1x", 1},  {"+3", 3},     {"0.5", 0.5}, {".5", 0.5}, {"1.2.3", 1.2},
        {"0 1", 1},   {"12,5", 12}, {"-1", -1},   {"- 2", -2},  {"ja", 0},   {"", 0},
        {".", 0},     {"1-", 1},    {"x1", 0},
        // Exponents after E or D, blanks anywhere; a letter without a digit after it ends the number.
        {"1.5E2", 150}, {"1,5D2", 1}, {"2d-1", 0.2}, {"1 e + 3", 1000}, {"-.5e1", -5}, {"1.e1", 10},
        {"3e", 3},      {"3e+", 3},   {"3ex", 3},    {"1E2.5", 100},    {"e3", 0},      {"\t4\n2", 42},
        // Hexadecimal and octal whole numbers, either letter case; a digit beyond the base ends them.
        {"&H1F", 31},  {"&h ff", 255}, {"&O17", 15}, {"&o18", 1},  {"&H1G", 1},  {"&H", 0},
        {"&X1", 0},    {"&", 0},       {"-&H10", 0}, {"&HFFFFFFFF", 4294967295.0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(Val(T(c.text)), c.value) << c.text;
    // Beyond the range of a double the text form gives infinity; the same text in a Value is an
    // overflow error in the next test.
    EXPECT_TRUE(std::isinf(Val(T("1e400"))));
}

TEST(Helpers, ValOfAFieldReadsNumbersAsThemselves)
{
    struct Case { Value value; double result; int error; };
    const Case cases[] = {
        {Value(12.75), 12.75, 0},          {Value(qint64(20240131)), 20240131, 0},
        {Value(true), -1, 0},              {Value(false), 0, 0},
        {Value(T(" 3 5 kr")), 35, 0},      {Value(T("1,5")), 1, 0},
        {Value(T("&H10")), 16, 0},         {Value(T("")), 0, 0},
        {Value(), 0, 0},                   {Value::null(), 0, ConversionErr::InvalidUseOfNull},
        {Value(T("1e400")), 0, ConversionErr::Overflow},
    };
    for (const Case &c : cases) {
        double result = 0;
        EXPECT_EQ(test::errorOf([&] { result = Val(c.value); }), c.error) << c.value.toText().toStdString();
        EXPECT_DOUBLE_EQ(result, c.result) << c.value.toText().toStdString();
    }
}

TEST(Helpers, WithDetailPutsTheDriversTextUnderTheLead)
{
    struct Case { const char *detail; const char *message; };
    // Lines are trimmed, blank ones dropped and a tab inside a line turned into a space; a detail
    // of blanks alone leaves the lead without a line break after it.
    const Case cases[] = {
        {"connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n"
         "\tIs the server running on that host and accepting TCP/IP connections?\n",
         "Kan ikke.\nconnection to server at \"127.0.0.1\", port 1 failed: Connection refused\n"
         "Is the server running on that host and accepting TCP/IP connections?"},
        {"  one\r\n\n \t \na\tb ", "Kan ikke.\none\na b"},
        {"", "Kan ikke."},
        {" \n\t", "Kan ikke."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withDetail(T("Kan ikke."), T(c.detail)), T(c.message)) << c.detail;
}
