/*
 * Checks how single option values change on their way from the Options table to the dialog's boxes
 * and back, then how the whole row survives that trip. Two table-driven tests feed one value at a
 * time to loadOptionsValue and saveOptionsValue under a given rule. The fixture tests chain
 * loadOptions and saveOptions on gs().rsOptions and read the outcome back with plain SQL. The row
 * has to be prepared before loadOptions runs, since a save writes back what that load made of it.
 */
#include "backoffice/OptionsRecord.h"

#include "TillDatabase.h"
#include "base/Helpers.h"
#include "db/Recordset.h"

#include <gtest/gtest.h>

namespace br {
namespace {

using L = OptionsLoad;
using S = OptionsSave;

const Value Null = Value::null();

// Text for failure messages. The number in brackets is the value's type, so a text 0 and a number
// 0 can be told apart when a case fails.
QString shown(const Value &v)
{
    return v.isNull() ? QStringLiteral("<Null>") : QStringLiteral("%1 (%2)").arg(v.toText()).arg(int(v.type()));
}

// Equal in kind and value: a text "0" is not the number 0.
void expectSame(const Value &actual, const Value &expected)
{
    // This separates text from everything else. Whether an integer and a double count as the same
    // is left to the equality of Value on the next line.
    EXPECT_EQ(actual.isText(), expected.isText()) << shown(actual).toStdString();
    EXPECT_EQ(actual, expected) << shown(actual).toStdString() << " vs " << shown(expected).toStdString();
}

TEST(OptionsRecordTest, LoadRules)
{
    struct Case { L rule; Value stored; Value shows; };
    // The two tick rules are opposites on -1 and 1: TickIfTrue ticks for -1, the stored form of
    // True, while TickIf1 ticks for 1. AsStored lets 2 through, which is the greyed state of a
    // tick box. Spaces around real text are kept, but a text of nothing but spaces shows as an
    // empty box.
    const Case cases[] = {
        // An unset text is an empty box, so what is typed there is all it holds.
        {L::Text, Null, QStringLiteral("")},
        {L::Text, QStringLiteral(""), QStringLiteral("")},
        {L::Text, QStringLiteral(" "), QStringLiteral("")},
        {L::Text, QStringLiteral("   "), QStringLiteral("")},
        {L::Text, QStringLiteral("  Kasse 1  "), QStringLiteral("  Kasse 1  ")},
        {L::Text, 12.5, QStringLiteral("12,5")},
        {L::ZeroText, Null, QStringLiteral("0")},
        {L::ZeroText, QStringLiteral("mva"), QStringLiteral("0")},
        {L::ZeroText, 9.75, QStringLiteral("9,75")},
        {L::ZeroText, QStringLiteral("25"), QStringLiteral("25")},
        {L::TickIfTrue, -1, 1},
        {L::TickIfTrue, 1, 0},
        {L::TickIfTrue, Null, 0},
        {L::TickIfTrue, 2, 0},
        {L::TickIf1, 1, 1},
        {L::TickIf1, -1, 0},
        {L::TickIf1, Null, 0},
        {L::AsStored, 2, 2},
        {L::AsStored, 1, 1},
        {L::AsStored, Null, 0},
        {L::LeadingNumber, 1.0, 1},
        {L::LeadingNumber, Null, 0},
        {L::ListPosition, Null, 0},
        {L::ListPosition, 3, 3},
        {L::ListPosition, 4, 0}, // outside a list of four
        {L::ListPosition, -1, 0},
        {L::Colour, 255, qint64(255)},
        {L::Colour, QStringLiteral("65280 grønn"), qint64(65280)},
        {L::Colour, Null, qint64(0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("rule %1, stored %2").arg(int(c.rule)).arg(shown(c.stored)).toStdString());
        // The 4 is the length of the list, so positions 0 to 3 are valid: a stored 3 stays 3,
        // while 4 and -1 fall back to 0. The save rule plays no part in loading.
        const OptionsColumn column{"X", "x", c.rule, S::None, 4};
        expectSame(loadOptionsValue(column, c.stored), c.shows);
    }
}

TEST(OptionsRecordTest, SaveRules)
{
    struct Case { S rule; Value content; Value stored; };
    // An empty or blank text is stored as one space. Zero passes numeric text on as text and turns
    // anything else into the number 0, so "12abc" gives 0. LeadingNumber instead reads as far as
    // the number goes, giving 1920 for "1920abc"; it takes a point but not a comma as the decimal
    // sign, so "2.5" gives 2.5 and "2,5" gives 2. TrueFalse and OneZero count a greyed 2 as not
    // ticked.
    const Case cases[] = {
        {S::Text, QStringLiteral(""), QStringLiteral(" ")},
        {S::Text, QStringLiteral("    "), QStringLiteral(" ")},
        {S::Text, QStringLiteral("  Bank "), QStringLiteral("  Bank ")},
        {S::Text, QStringLiteral("DSN=regnskap;UID=kasse;PWD=hemmelig"), QStringLiteral("DSN=regnskap;UID=kasse;PWD=hemmelig")},
        {S::Zero, QStringLiteral("10,55"), QStringLiteral("10,55")}, // the column's type converts it
        {S::Zero, QStringLiteral("1.500"), QStringLiteral("1.500")}, // grouped, as the number test reads it
        {S::Zero, QStringLiteral(""), 0},
        {S::Zero, QStringLiteral("abc"), 0},
        {S::Zero, QStringLiteral("12abc"), 0},
        {S::LeadingNumber, QStringLiteral("  3"), 3.0},
        {S::LeadingNumber, QStringLiteral("2,5"), 2.0},
        {S::LeadingNumber, QStringLiteral("2.5"), 2.5},
        {S::LeadingNumber, QStringLiteral("1920abc"), 1920.0},
        {S::LeadingNumber, QStringLiteral("abc"), 0.0},
        {S::LeadingNumber, QStringLiteral(""), 0.0},
        {S::TrueFalse, 1, true},
        {S::TrueFalse, 0, false},
        {S::TrueFalse, 2, false},
        {S::OneZero, 1, 1},
        {S::OneZero, 2, 0},
        {S::AsShown, 2, 2},
        {S::BoxValue, 1, 1.0},
        {S::ListPosition, 3, 3},
        {S::Colour, qint64(0xFFFFFF), double(0xFFFFFF)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("rule %1, content %2").arg(int(c.rule)).arg(shown(c.content)).toStdString());
        const OptionsColumn column{"X", "x", L::Text, c.rule};
        expectSame(saveOptionsValue(column, c.content), c.stored);
    }
}

// Gives each test its own till database, with the dialog's columns set to Null and the buttonOnly
// columns set to "satt", so that a write to the wrong column shows up as a changed text.
class OptionsRoundTripTest : public ::testing::Test
{
protected:
    // Every column the dialog reads is Null; the six the buttons write hold
    // values of their own.
    void SetUp() override
    {
        // A column name cannot be a bound parameter, so it is put into the SQL text; the value
        // further down is bound with a question mark.
        for (const OptionsColumn &c : optionsColumns())
            till.db().Execute(QStringLiteral("UPDATE Options SET %1 = NULL").arg(QLatin1String(c.column)));
        // This runs after the loop above, so a column found in both lists ends up as "satt" rather
        // than Null.
        for (const QString &c : buttonOnly)
            till.db().Execute(QStringLiteral("UPDATE Options SET %1 = ?").arg(c), {Value(QStringLiteral("satt"))});
        // The updates were made in SQL, outside the record set, so it is placed on the row again
        // before a test loads from it.
        gs().rsOptions->MoveFirst();
    }

    // Reads the table itself and not gs().rsOptions, so a check sees what the save really wrote.
    Value stored(const QString &column) { return till.scalar(QStringLiteral("SELECT %1 FROM Options").arg(column)); }

    test::TillDatabase till;
    const QStringList buttonOnly = {
        QStringLiteral("ReceiptPrinterName"), QStringLiteral("ReceiptPrinterPort"),
        QStringLiteral("ReceiptPrinterDriver"), QStringLiteral("DefaultPrinterName"),
        QStringLiteral("DefaultPrinterPort"), QStringLiteral("DefaultPrinterDriver"),
        QStringLiteral("AdministratorPWD"), QStringLiteral("SuperuserPWD")};
};

TEST_F(OptionsRoundTripTest, SavingUnchangedFillsEveryColumnAndLeavesTheButtonsColumns)
{
    saveOptions(*gs().rsOptions, loadOptions(*gs().rsOptions));

    for (const OptionsColumn &c : optionsColumns()) {
        const QString column = QString::fromLatin1(c.column);
        SCOPED_TRACE(column.toStdString());
        // A column without a save rule is not filled by a save and may still be Null from SetUp,
        // so the checks below do not apply to it.
        if (c.save == S::None)
            continue;
        const Value v = stored(column);
        EXPECT_FALSE(v.isNull());
        // An untouched text box is stored as a single space, so even a blank text is not empty
        // here.
        EXPECT_FALSE(v.isText() && v.toText().isEmpty());
    }
    for (const QString &column : buttonOnly)
        EXPECT_EQ(stored(column), Value(QStringLiteral("satt"))) << column.toStdString();
    EXPECT_EQ(stored(QStringLiteral("TopText1")), Value(QStringLiteral(" ")));
    EXPECT_EQ(stored(QStringLiteral("RoundOff")).toInteger(), 0);
    EXPECT_EQ(stored(QStringLiteral("BgColor")).toInteger(), 0xFFFFFF) << "Null loads as white";
}

TEST_F(OptionsRoundTripTest, StoredFormsThatChangeOnASaveWithoutChanges)
{
    // The comments beside these values tell why some change. AutoNewLine 1 loads as not ticked and
    // is saved as 0, while DynamicFindProduct keeps its 1.
    till.setOption(QStringLiteral("AutoNewLine"), 1);        // 1 is not True
    till.setOption(QStringLiteral("MandatorySelBuy"), 2);    // greyed stays greyed
    till.setOption(QStringLiteral("DynamicFindProduct"), 1);
    till.setOption(QStringLiteral("DefaultVATCode"), QStringLiteral("mva"));
    till.setOption(QStringLiteral("RoundOffPrice"), 9);      // outside the list
    till.setOption(QStringLiteral("RateEUR"), 11.25);
    till.setOption(QStringLiteral("ReceiptCopies"), 2);

    saveOptions(*gs().rsOptions, loadOptions(*gs().rsOptions));

    EXPECT_EQ(stored(QStringLiteral("AutoNewLine")).toInteger(), 0);
    EXPECT_EQ(stored(QStringLiteral("MandatorySelBuy")).toInteger(), 2);
    EXPECT_EQ(stored(QStringLiteral("DynamicFindProduct")).toInteger(), 1);
    EXPECT_EQ(stored(QStringLiteral("DefaultVATCode")), Value(QStringLiteral("0")));
    EXPECT_EQ(stored(QStringLiteral("RoundOffPrice")).toInteger(), 0);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("RateEUR")).toDouble(), 11.25);
    EXPECT_EQ(stored(QStringLiteral("ReceiptCopies")).toInteger(), 2);
}

TEST_F(OptionsRoundTripTest, TypedValuesReachTheirColumnsAndARefusedUpdateKeepsTheRow)
{
    OptionsContents contents = loadOptions(*gs().rsOptions);
    contents[QStringLiteral("RateUSD")] = QStringLiteral("10,5");
    // Reading stops at the comma, so 1920 is stored; the rate above takes the comma as its decimal
    // sign and becomes 10.5.
    contents[QStringLiteral("CashAccount")] = QStringLiteral("1920,7");
    contents[QStringLiteral("AutoNewLine")] = 1;
    saveOptions(*gs().rsOptions, contents);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("RateUSD")).toDouble(), 10.5);
    EXPECT_EQ(stored(QStringLiteral("CashAccount")).toInteger(), 1920);
    EXPECT_EQ(stored(QStringLiteral("AutoNewLine")).toInteger(), -1);

    // A valid new rate goes into the same save as the text that is too long. That the rate is
    // still 10.5 afterwards shows the row is refused as a whole.
    contents[QStringLiteral("RateUSD")] = QStringLiteral("0");
    contents[QStringLiteral("TopText1")] = QString(51, QLatin1Char('x')); // longer than its column
    EXPECT_THROW(saveOptions(*gs().rsOptions, contents), DbError);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("RateUSD")).toDouble(), 10.5);
    // The failed save must also end the edit it began, or the record set would be left in the
    // middle of a change.
    EXPECT_EQ(gs().rsOptions->EditMode(), dbEditNone);
}

} // namespace
} // namespace br
