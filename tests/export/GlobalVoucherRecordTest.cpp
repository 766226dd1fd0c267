/*
 * Checks how one voucher record of twenty comma-separated fields is built from its values, and how
 * a date becomes a day-month-year number. The record tests start from the same line of values and
 * vary the text in field 6 or the amount in field 15, so a difference in the output comes from
 * that field. The date test stands apart and needs no record.
 */
#include "base/Value.h"
#include "export/GlobalVoucherRecord.h"

#include <gtest/gtest.h>

namespace br {
namespace {

// The day-end's values of one line, with field 6 and field 15 as given.
GlobalRecordValues line(const Value &text, const Value &amount)
{
    GlobalRecordValues v;
    // Indexes count from 0, so v[5] is field 6 and v[14] is field 15. Fields not set below stay 0
    // and are written as 0, not left empty.
    v.fill(Value(0));
    v[0] = Value("1");
    v[1] = 241207;
    v[2] = 1234;
    v[3] = 241207;
    v[4] = Value("25");
    v[5] = text;
    v[9] = 3000;
    v[14] = amount;
    v[19] = Value(QString());
    return v;
}

TEST(GlobalVoucherRecord, TheDayEndsLineForADayOfSales)
{
    EXPECT_EQ(MakeGlobalRecord(line(Value("Salg"), 1250.5)),
              QStringLiteral("1,241207,1234,241207,25,\"Salg\",0,0,0,3000,0,0,0,0,1250.5,0,0,0,0,\"\""));
}

TEST(GlobalVoucherRecord, AmountFieldsInPlainFormWithAPoint)
{
    struct Case { Value amount; const char *field15; };
    // Null gives 0 here, while Null in a plain field gives an empty one. The tiny amount must come
    // out without an exponent, and negative zero without its sign.
    const Case cases[] = {
        {Value(100.0), "100"},
        {Value(100), "100"},
        {Value(0.0), "0"},
        {Value(-0.0), "0"},
        {Value(1.4210854715202e-14), "0.000000000000014210854715202"},
        {Value::null(), "0"},
        {Value("1250,50"), "1250.50"}, // a text keeps its digits, with a point
        {Value("  12,5 "), "12.5"},
        {Value("ingen"), "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field15);
        // Splitting on commas works only because "Salg" holds none and the amount uses a point; a
        // decimal comma would give 21 parts.
        const QStringList fields = MakeGlobalRecord(line(Value("Salg"), c.amount)).split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), 20);
        EXPECT_EQ(fields[14], QString::fromLatin1(c.field15));
    }
}

TEST(GlobalVoucherRecord, TextsAreQuotedTrimmedOfSpacesAndNeverEscaped)
{
    // Each expected piece runs from the comma before field 6 to the 0 of field 7, so stray spaces
    // outside or inside the quotes fail the match.
    struct Case { Value text; const char *expected; };
    const Case cases[] = {
        {Value::null(), ",\"\",0,"},
        {Value("  Gavekort  "), ",\"Gavekort\",0,"},
        {Value("\tKort"), ",\"\tKort\",0,"},             // only spaces are trimmed
        {Value("Kort, gave"), ",\"Kort, gave\",0,"},     // the comma stays inside the quotes
        {Value("Kort \"A\""), ",\"Kort \"A\"\",0,"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        const QString record = MakeGlobalRecord(line(c.text, 1.0));
        EXPECT_TRUE(record.contains(QString::fromLatin1(c.expected))) << record.toStdString();
        EXPECT_TRUE(record.endsWith(QStringLiteral(",0,0,0,0,\"\""))) << record.toStdString();
    }

    // A Null in a plain field is an empty field; other fields keep their place.
    GlobalRecordValues v = line(Value("Bank"), 5.0);
    v[8] = Value::null();
    v[9] = Value::null();
    EXPECT_EQ(MakeGlobalRecord(v), QStringLiteral("1,241207,1234,241207,25,\"Bank\",0,0,,,0,0,0,0,5,0,0,0,0,\"\""));
}

TEST(GlobalVoucherRecord, DateToDayMonthYear)
{
    struct Case { QDateTime date; qint32 ddmmyy; };
    // 5 March 2007 gives 50307, as a number has no leading zero. Midnight on 1 January 2001 and
    // earlier dates give 10100, as do empty and invalid ones; noon that day already gives 10101.
    const Case cases[] = {
        {QDateTime(QDate(2007, 12, 24), QTime(0, 0)), 241207},
        {QDateTime(QDate(2007, 3, 5), QTime(0, 0)), 50307},
        {QDateTime(QDate(2009, 12, 31), QTime(0, 0)), 311209},
        {QDateTime(QDate(2001, 1, 1), QTime(0, 0)), 10100},
        {QDateTime(QDate(2000, 6, 15), QTime(0, 0)), 10100},
        {emptyDate(), 10100},
        {QDateTime(), 10100},
        {QDateTime(QDate(2001, 1, 1), QTime(12, 0)), 10101},
        {QDateTime(QDate(2001, 1, 2), QTime(0, 0)), 20101},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(DateToDDMMYY(c.date), c.ddmmyy);
    }
}

} // namespace
} // namespace br
