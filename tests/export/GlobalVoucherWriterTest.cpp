#include "BalancedDay.h"
#include "dayend/OptionsSnapshot.h"
#include "dayendfiles/DayEndOmissions.h"
#include "GlobalDayEndFixture.h"

namespace br {
namespace {

using test::T;

class GlobalVoucherWriterTest : public test::GlobalDayEndFixture
{
protected:
    QByteArray write(const DayEndInput &in, bool expected = true)
    {
        QByteArray out;
        EXPECT_EQ(WriteGlobalVouchers(in, till.db(), OptionsSnapshot::read(till.db()), out), expected);
        return out;
    }
};

// Sales per day, account and tax code, then rounding per day, then tenders
// per day and kind; accounts, sides and texts from the settings; loans,
// goods received, quotes, settled sales and other days give nothing.
TEST_F(GlobalVoucherWriterTest, TheDaysVouchersAreTheGoldenFile)
{
    EXPECT_EQ(write(days()).toStdString(), golden().toStdString());
    EXPECT_TRUE(GlobalSalesFound);
    EXPECT_EQ(till.scalar("SELECT NextVoucherNo FROM Options").toInteger(), 55); // only read
}

TEST_F(GlobalVoucherWriterTest, OneDayOfTheRangeGivesItsOwnLinesOnly)
{
    const QByteArray out = write(days(2, 2));
    QByteArray expected;
    for (const QByteArray &line : golden().split('\n'))
        if (line.startsWith("1,20224,"))
            expected += line + '\n';
    EXPECT_EQ(out, expected);
}

TEST_F(GlobalVoucherWriterTest, WithoutTheVoucherBoxNothingIsReadOrWritten)
{
    DayEndInput in = days();
    in.vouchers = false;
    till.db().Execute("DROP TABLE SalesLines"); // a read would fail
    EXPECT_TRUE(write(in, false).isEmpty());
    EXPECT_FALSE(GlobalSalesFound);
}

TEST_F(GlobalVoucherWriterTest, DaysWithoutUnsettledSalesWriteNothingAndLeaveTheFlag)
{
    EXPECT_TRUE(write(days(5, 9)).isEmpty());
    EXPECT_FALSE(GlobalSalesFound);

    GlobalSalesFound = true;
    EXPECT_TRUE(write(days(5, 9)).isEmpty());
    EXPECT_TRUE(GlobalSalesFound); // never set back
}

// Product lines that sum to 0 write no sales line but count as found;
// the tenders of the day are written even when they sum to 0.
TEST_F(GlobalVoucherWriterTest, ASalesGroupOfZeroWritesNoLineButIsFound)
{
    addSale(20, 1, 20240210, {{1, 30, 3000}, {2, -30, 3000}, {10, 0}});
    EXPECT_EQ(write(days(10, 10)), "1,100224,55,100224,25,\"Kontanter\",0,0,1900,0,0,0,0,0,0,0,0,0,0,\"\"\r\n");
    EXPECT_TRUE(GlobalSalesFound);
}

// A default sales account or a rounding account that is no account (Null
// or 0) leaves the lines that would post on it out of the file, named; a
// Null voucher number gives an empty field.
TEST_F(GlobalVoucherWriterTest, SettingsThatAreNoAccountLeaveTheirLinesOutNamed)
{
    addSale(20, 1, 20240210, {{1, 9.5, 0}, {RoundingLine, 0.5}, {10, -10}});
    till.setOption("NextVoucherNo", Value::null());
    for (const Value &setting : {Value::null(), Value(0)}) {
        SCOPED_TRACE(setting.toText().toStdString());
        till.setOption("SalesAccount", setting);
        till.setOption("Long1", setting);
        QByteArray out;
        std::vector<LeftOutGroup> leftOut;
        ASSERT_TRUE(WriteGlobalVouchers(days(10, 10), till.db(), OptionsSnapshot::read(till.db()), out, &leftOut));
        EXPECT_EQ(out, "1,100224,,100224,25,\"Kontanter\",0,0,1900,0,0,0,0,0,10,0,0,0,0,\"\"\r\n");
        EXPECT_EQ(leftOutQuestion(leftOut),
                  T("'Standard salgskonto' er tom eller 0, så disse salgslinjene blir ikke med i bilagene:\n"
                    "Bong nr. 20: produkt P1 9,50\n'Konto for avrunding' er tom eller 0, så disse avrundingene blir ikke med i bilagene:\n"
                    "Bong nr. 20: avrunding 0,50\nBilagene går ikke i balanse; differansen er 10,00. Det som holdes utenfor, kommer ikke med i et senere dagsoppgjør, heller ikke når innstillingene er fylt ut: før det for hånd. Skal dagsoppgjøret fortsette?"));
    }
}

// Every line of a sale that carries money is posted, so the lines of a run
// balance to the øre: the rounding of credit sales with the rest, and the
// credit sales, advance and invoice payments on the customer's number.
TEST_F(GlobalVoucherWriterTest, TheLinesOfADayBalance)
{
    for (const bool creditRounding : {true, false}) {
        SCOPED_TRACE(creditRounding);
        till.db().Execute("DELETE FROM SalesLines");
        till.db().Execute("DELETE FROM Sales");
        for (const auto &[column, value] : test::balancedDayOptions())
            till.setOption(column, value);
        const test::BalancedDay day = test::balancedDay(creditRounding);
        for (const test::DayColumns &sale : day.sales)
            till.insert("Sales", sale);
        for (const test::DayColumns &line : day.lines)
            till.insert("SalesLines", line);
        DayEndInput in;
        in.firstDate = in.lastDate = QDate(2024, 3, 5);
        in.vouchers = true;
        const QByteArray out = write(in);
        const auto sides = test::globalVoucherSides(out);
        ASSERT_EQ(sides.size(), 1u);
        EXPECT_EQ(sides.begin()->second.debit, sides.begin()->second.credit);
        EXPECT_EQ(sides.begin()->second.sideless, 0);
        if (creditRounding) {
            EXPECT_EQ(out.toStdString(),
                      test::fileBytes(QStringLiteral(BR_TEST_FIXTURES "/export/global-balanced.txt")).toStdString());
        }
    }
}

// Lines the file cannot post are named with what the batch will not
// balance by: product lines without a sales account, and the account sales
// when the shop has set no ledger account for them. An open sale gives
// nothing.
TEST_F(GlobalVoucherWriterTest, LinesLeftOutAreNamedAndOpenSalesGiveNothing)
{
    addSale(20, 1, 20240210, {{1, 10, -1}, {1, 7}, {1, 5, 3000}, {10, -22}});
    addSale(21, 2, 20240210, {{1, 30, 3000}, {13, -30}});
    addSale(22, 1, 20240210, {{1, 40, 3020}, {12, -40}});
    till.db().Execute("DELETE FROM SalesLines WHERE SalesID = 22 AND ProductID = 'TOTAL'");
    const QString withoutAccount = T("Disse salgslinjene mangler salgskonto og blir ikke med i bilagene:\n"
                                     "Bong nr. 20: produkt P1 10,00\nBong nr. 20: produkt P1 7,00\n");
    struct Case
    {
        Value ledger;
        QString question;
        qint64 creditShort; // øre
    };
    const Case cases[] = {
        {1500, withoutAccount + T("Bilagene går ikke i balanse; differansen er 17,00. Det som holdes utenfor, kommer ikke med i et senere dagsoppgjør, heller ikke når innstillingene er fylt ut: før det for hånd. Skal dagsoppgjøret fortsette?"), 1700},
        {Value::null(),
         withoutAccount
             + T("'Motkonto for reskontroføring' er tom eller 0, så disse kundelinjene blir ikke med i bilagene:\n"
                 "Bong nr. 21: Kredittsalg kunde 0 30,00\nBilagene går ikke i balanse; differansen er 13,00. Det som holdes utenfor, kommer ikke med i et senere dagsoppgjør, heller ikke når innstillingene er fylt ut: før det for hånd. Skal dagsoppgjøret fortsette?"),
         -1300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ledger.toText().toStdString());
        till.setOption("DetailedCustomerTransactionsAccount", c.ledger);
        QByteArray out;
        std::vector<LeftOutGroup> leftOut;
        ASSERT_TRUE(WriteGlobalVouchers(days(10, 10), till.db(), OptionsSnapshot::read(till.db()), out, &leftOut));
        EXPECT_EQ(leftOutQuestion(leftOut), c.question);
        const auto sides = test::globalVoucherSides(out);
        ASSERT_EQ(sides.size(), 1u);
        EXPECT_EQ(sides.begin()->second.debit - sides.begin()->second.credit, c.creditShort);
        EXPECT_FALSE(out.contains("3020")) << out.toStdString();
        EXPECT_FALSE(out.contains("\"Bank\"")) << out.toStdString();
        EXPECT_EQ(out.contains("\"Kredittsalg\",0,0,1500,"), !c.ledger.isNull()) << out.toStdString();
    }
}

// A tender whose kind has no account the file can post on (a setting that
// is Null, empty, 0 or no number, or a payment key without a setting) is
// named per sale and kept out of the file: no line without an account, and
// the batch is short by what the question names.
TEST_F(GlobalVoucherWriterTest, TendersWithoutAnAccountAreNamedNotWrittenOnAnEmptyAccount)
{
    struct Case
    {
        const char *setting;
        Value value;
        std::vector<Line> tenders;
        QString named; // under its heading: the setting by its label, or none
    };
    const QString notPosted = T(", så disse betalingene blir ikke med i bilagene:\n");
    const Case cases[] = {
        {"CashAccount", Value::null(), {{10, -50}, {11, 5}},
         T("'Konto for Kontanter' er tom eller 0") + notPosted + T("Bong nr. 20: Kontanter 50,00\nBong nr. 20: Tilbake -5,00")},
        {"BankAccount", Value(""), {{12, -45}}, T("'Konto for Bank' er tom eller 0") + notPosted + T("Bong nr. 20: Bank 45,00")},
        {"BankAccount", Value("bank"), {{12, -45}},
         T("'Konto for Bank' er ikke et kontonummer ('bank')") + notPosted + T("Bong nr. 20: Bank 45,00")},
        {"BankAccount", Value("1920,5"), {{12, -45}},
         T("'Konto for Bank' er ikke et kontonummer ('1920,5')") + notPosted + T("Bong nr. 20: Bank 45,00")},
        {"IOUAccount", Value(0), {{16, -45}},
         T("'Konto for tilgodelapp' er tom eller 0") + notPosted + T("Bong nr. 20: tilgodelapp 45,00")}, // IOUName Null
        {"Card1Account", Value(-2400), {{21, -45}},
         T("'Konto for Gavekort Ø' er ikke et kontonummer ('-2400')") + notPosted + T("Bong nr. 20: Gavekort Ø 45,00")},
        // A key without a name, as the Visma roads and the settings name it.
        {"Card6Account", Value(0), {{26, -45}},
         T("'Konto for betalingsmiddel 6' er tom eller 0") + notPosted + T("Bong nr. 20: betalingsmiddel 6 45,00")},
        {nullptr, {}, {{20, -45}},
         T("Disse betalingene mangler konto og blir ikke med i bilagene:\nBong nr. 20: betalingstype 20 45,00")},
        {nullptr, {}, {{28, -20}, {29, -25}},
         T("Disse betalingene mangler konto og blir ikke med i bilagene:\nBong nr. 20: betalingstype 28 20,00\nBong nr. 20: "
           "betalingstype 29 25,00")},
    };
    // Each case pays with its own kinds alone, so a setting it clears
    // concerns no later case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.named.toStdString());
        till.db().Execute("DELETE FROM SalesLines WHERE SalesID = 20");
        till.db().Execute("DELETE FROM Sales WHERE ID = 20");
        if (c.setting)
            till.setOption(c.setting, c.value);
        std::vector<Line> lines{{1, 45, 3000}};
        lines.insert(lines.end(), c.tenders.begin(), c.tenders.end());
        addSale(20, 1, 20240210, lines);

        QByteArray out;
        std::vector<LeftOutGroup> leftOut;
        ASSERT_TRUE(WriteGlobalVouchers(days(10, 10), till.db(), OptionsSnapshot::read(till.db()), out, &leftOut));
        EXPECT_EQ(leftOutQuestion(leftOut),
                  c.named
                      + T("\nBilagene går ikke i balanse; differansen er 45,00. Det som holdes utenfor, kommer ikke med i et senere dagsoppgjør, heller ikke når innstillingene er fylt ut: før det for hånd. Skal dagsoppgjøret fortsette?"));
        const auto sides = test::globalVoucherSides(out);
        ASSERT_EQ(sides.size(), 1u);
        EXPECT_EQ(sides.begin()->second.sideless, 0) << out.toStdString();
        EXPECT_EQ(sides.begin()->second.credit - sides.begin()->second.debit, 4500) << out.toStdString();
    }
}

} // namespace
} // namespace br
