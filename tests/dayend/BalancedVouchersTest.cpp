// The voucher batch of the till's Visma Business day-end balances to the
// øre: rounding of credit sales, the tenders of credit sales, and the
// differences counted in the dialog each have their counter side.

#include "BalancedDay.h"
#include "DayEndFilesFixture.h"
#include "DayEndFixture.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndSteps.h"

#include <QFile>
#include <QTemporaryDir>

namespace br {
namespace {

using test::fileBytes;
using test::T;

class BalancedVouchersTest : public test::DayEndFixture
{
protected:
    BalancedVouchersTest()
    {
        for (const auto &[column, value] : test::balancedDayOptions())
            till.setOption(column, value);
        gs().VoucherFileName = dir.filePath("bilag.txt");
        gs().Overwrite = "1";
        clock.set(QDateTime(QDate(2024, 3, 5), QTime(18, 0)));
    }

    void addDay(bool creditRounding)
    {
        till.db().Execute("DELETE FROM SalesLines");
        till.db().Execute("DELETE FROM Sales");
        const test::BalancedDay day = test::balancedDay(creditRounding);
        for (const test::DayColumns &sale : day.sales)
            till.insert("Sales", sale);
        for (const test::DayColumns &line : day.lines)
            till.insert("SalesLines", line);
    }

    // The dialog's figures: the counted cash's difference, and the tenders
    // typed as the day holds them (bank 200,00, Visa 200,00, IOU 49,00)
    // unless the case types the bank otherwise.
    static DayEndInput input(bool details, double cashDifference, const QString &bank)
    {
        DayEndInput in;
        in.firstDate = in.lastDate = QDate(2024, 3, 5);
        in.vouchers = true;
        in.details = details;
        in.cashDifference = cashDifference;
        for (int i = 12; i <= 21; ++i)
            in.amounts[i] = QString();
        in.amounts[12] = bank;
        in.amounts[13] = "200,00";
        in.amounts[18] = "357,00"; // credit sales: counts no money
        in.amounts[19] = "49,00";
        return in;
    }

    void run(const DayEndInput &in)
    {
        script.expectForm(T("frmProgress"));
        script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
        script.expectMessage(T("Transaksjonene vil bli oppdatert som overført"), MsgResult::OK);
        script.expectMessage(T("Skal transaksjonene merkes som overført?"), MsgResult::Yes);
        RunDayEnd(in, defaultDayEndSections());
        script.verify();
    }

    // The rows of the delivered file with this text, as
    // "debit account|credit account|amount".
    QStringList rowsOf(const QString &text) const
    {
        QStringList out;
        for (const QByteArray &l : fileBytes(gs().VoucherFileName).split('\n')) {
            const QStringList v = QString::fromLatin1(l.trimmed()).split(QStringLiteral("\" \""));
            if (v.size() > 10 && v[3] == text)
                out << QStringList{v[5], v[8], v[10]}.join('|');
        }
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(BalancedVouchersTest, EveryBatchBalancesWithRoundingAndDifferencesOnTheirAccounts)
{
    struct Case
    {
        const char *name;
        bool creditRounding;
        int creditToOrder;
        bool details;
        double cashDifference;
        const char *bank;
        QStringList differences; // debit|credit|amount
        const char *golden;      // or nullptr
    };
    const Case cases[] = {
        {"credit rounding, cash short", true, 0, false, -10, "200,00", {"7791|1900|10"}, "vouchers-balanced.txt"},
        {"no credit rounding, details", false, 0, true, 0, "200,00", {}, nullptr},
        {"credit sales as orders, cash over, bank short", true, -1, false, 5.5, "190,00",
         {"1900|7791|5,5", "7791|1920|10"}, nullptr},
        {"credit sales as orders, details", true, -1, true, 0, "200,00", {}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        addDay(c.creditRounding);
        till.setOption("NextVoucherNo", 500);
        till.setOption("CreditToOrder", c.creditToOrder);
        run(input(c.details, c.cashDifference, QString::fromLatin1(c.bank)));

        const auto sides = test::vismaVoucherSides(fileBytes(gs().VoucherFileName));
        ASSERT_EQ(sides.size(), 1u);
        EXPECT_EQ(sides.begin()->first, "500");
        EXPECT_EQ(sides.begin()->second.debit, sides.begin()->second.credit);
        EXPECT_EQ(sides.begin()->second.sideless, 0);
        EXPECT_EQ(rowsOf("Differanser mellom telt og beregnet"), c.differences);
        if (c.golden) {
            EXPECT_EQ(fileBytes(gs().VoucherFileName).toStdString(), test::golden(c.golden).toStdString());
        }
    }
}

// The rounding of an invoice or advance payment goes with it also on a day
// without products.
TEST_F(BalancedVouchersTest, APaymentAloneKeepsItsRounding)
{
    addDay(true);
    till.db().Execute("DELETE FROM SalesLines WHERE SalesID <> 205");
    till.db().Execute("DELETE FROM Sales WHERE ID <> 205");
    for (const bool details : {false, true}) {
        SCOPED_TRACE(details);
        till.db().Execute("UPDATE Sales SET SalesStatus = 0");
        run(input(details, 0, "0"));
        const auto sides = test::vismaVoucherSides(fileBytes(gs().VoucherFileName));
        ASSERT_EQ(sides.size(), 1u);
        EXPECT_EQ(sides.begin()->second.debit, sides.begin()->second.credit);
        EXPECT_EQ(rowsOf("Avrunding"), QStringList{"0|7790|0,4"});
    }
}

// A product line without a sales account stays out of "Salg" while its
// tenders are posted: the operator hears which and by how much the batch
// will not balance before anything is written, and No stops the run.
TEST_F(BalancedVouchersTest, LinesWithoutASalesAccountAreNamedBeforeAnythingIsWritten)
{
    addDay(true);
    till.db().Execute("UPDATE SalesLines SET SalesAccount = NULL WHERE SalesID = 208 AND TransType = 2");
    till.db().Execute("UPDATE SalesLines SET SalesAccount = -1 WHERE SalesID = 206 AND TransType = 1");
    const QString question = T("Disse salgslinjene mangler salgskonto og blir ikke med i bilagene:\n"
                               "Bong nr. 206: produkt B7 45,40\nBong nr. 208: produkt A1 -125,00\n"
                               "Bilagene går ikke i balanse; differansen er 79,60. Det som holdes utenfor, kommer ikke med i et senere dagsoppgjør, heller ikke når innstillingene er fylt ut: før det for hånd. Skal dagsoppgjøret fortsette?");

    script.expectForm(T("frmProgress"));
    script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
    script.expectMessage(question, MsgResult::No).withDefaultButton(MsgResult::No);
    RunDayEnd(input(false, 0, "200,00"), defaultDayEndSections());
    script.verify();
    EXPECT_FALSE(QFile::exists(gs().VoucherFileName));
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM Sales WHERE SalesStatus <> 0").toInteger(), 0);
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM PendingFiles").toInteger(), 0);

    script.expectForm(T("frmProgress"));
    script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
    script.expectMessage(question, MsgResult::Yes);
    script.expectMessage(T("Transaksjonene vil bli oppdatert som overført"), MsgResult::OK);
    script.expectMessage(T("Skal transaksjonene merkes som overført?"), MsgResult::Yes);
    RunDayEnd(input(false, 0, "200,00"), defaultDayEndSections());
    script.verify();
    const auto sides = test::vismaVoucherSides(fileBytes(gs().VoucherFileName));
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_EQ(sides.begin()->second.credit - sides.begin()->second.debit, 7960);
}

// A payment key without an account setting (20, 28, 29) is named per sale
// before anything is written, as the batch is short by it; money on a sale
// the run does not take (a room bill's part payment) is named without
// counting in that total; a loan's deposit, which the run posts, is not
// named. No stops the run with nothing written.
TEST_F(BalancedVouchersTest, TendersWithoutAnAccountAndMoneyOnSalesNotTakenAreNamed)
{
    addDay(true);
    till.db().Execute("UPDATE SalesLines SET TransType = 28 WHERE SalesID = 202 AND TransType = 16");
    const auto addSale = [this](int id, int type, std::initializer_list<std::pair<int, double>> lines) {
        till.insert("Sales", {{"ID", id}, {"SalesType", type}, {"SalesStatus", 0}, {"SalesDate", test::BalancedDate},
                              {"CustomerID", "10001"}, {"CustomerName", "Ola Nordmann"}});
        int lineNo = 0;
        for (const auto &[transType, amount] : lines)
            till.insert("SalesLines", {{"SalesID", id}, {"LineNo", ++lineNo}, {"TransType", transType},
                                       {"Amount", amount}, {"SalesDate", test::BalancedDate}, {"ProductID", "A1"},
                                       {"SalesAccount", 3000}, {"VATCode", 1}});
        till.insert("SalesLines", {{"SalesID", id}, {"LineNo", ++lineNo}, {"TransType", 0}, {"ProductID", "TOTAL"},
                                   {"SalesDate", test::BalancedDate}});
    };
    addSale(300, 5, {{1, 80}, {10, -30}, {30, -50}}); // a room bill, part paid
    addSale(301, 4, {{1, 0}, {14, 100}, {10, -100}}); // a loan's deposit
    const QString question = T("Disse betalingene mangler konto og blir ikke med i bilagene:\n"
                               "Bong nr. 202: betalingstype 28 49,00\n"
                               "Pengene på disse salgene er ikke med i dagsoppgjøret:\n"
                               "Bong nr. 300: romregning kunde 10001 Ola Nordmann 30,00\n"
                               "Bilagene går ikke i balanse; differansen er 49,00. Det som holdes utenfor, kommer ikke med i et senere dagsoppgjør, heller ikke når innstillingene er fylt ut: før det for hånd. Skal dagsoppgjøret fortsette?");
    DayEndInput in = input(false, 0, "200,00");
    in.amounts[19] = QString(); // no IOU was taken

    script.expectForm(T("frmProgress"));
    script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
    script.expectMessage(question, MsgResult::No).withDefaultButton(MsgResult::No);
    RunDayEnd(in, defaultDayEndSections());
    script.verify();
    EXPECT_FALSE(QFile::exists(gs().VoucherFileName));
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM Sales WHERE SalesStatus <> 0").toInteger(), 0);

    for (const bool details : {false, true}) {
        SCOPED_TRACE(details);
        till.db().Execute("UPDATE Sales SET SalesStatus = 0");
        in.details = details;
        script.expectForm(T("frmProgress"));
        script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
        script.expectMessage(question, MsgResult::Yes);
        script.expectMessage(T("Transaksjonene vil bli oppdatert som overført"), MsgResult::OK);
        script.expectMessage(T("Skal transaksjonene merkes som overført?"), MsgResult::Yes);
        RunDayEnd(in, defaultDayEndSections());
        script.verify();
        const auto sides = test::vismaVoucherSides(fileBytes(gs().VoucherFileName));
        ASSERT_EQ(sides.size(), 1u);
        EXPECT_EQ(sides.begin()->second.credit - sides.begin()->second.debit, 4900);
        EXPECT_EQ(sides.begin()->second.sideless, 0);
        EXPECT_EQ(till.scalar("SELECT SalesStatus FROM Sales WHERE ID = 300").toInteger(), 0);
    }
}

// Without a difference account the counted differences are not posted:
// each is named, with what the setting holds, before anything is written.
// No writes nothing; Yes writes the batch without them, balanced.
TEST_F(BalancedVouchersTest, DifferencesWithoutTheirAccountAreNamedBeforeAnythingIsWritten)
{
    const std::pair<Value, const char *> settings[] = {{Value::null(), "er tom eller 0"}, {Value(0), "er tom eller 0"}};
    for (const auto &[setting, said] : settings) {
        SCOPED_TRACE(said);
        addDay(true);
        till.setOption("DifferenceAccount", setting);
        for (const MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
            QFile::remove(gs().VoucherFileName);
            script.expectForm(T("frmProgress"));
            script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
            script.expectMessage(T("'Mellomregning/differansekonto' %1, og differansene mellom telt og beregnet blir "
                                   "ikke ført:\nKontanter -10,00\nBank -10,00\nSkal dagsoppgjøret fortsette?")
                                     .arg(QLatin1String(said)),
                                 answer)
                .withDefaultButton(MsgResult::No);
            if (answer == MsgResult::Yes) {
                script.expectMessage(T("Transaksjonene vil bli oppdatert som overført"), MsgResult::OK);
                script.expectMessage(T("Skal transaksjonene merkes som overført?"), MsgResult::Yes);
            }
            RunDayEnd(input(false, -10, "190,00"), defaultDayEndSections());
            script.verify();
            if (answer == MsgResult::No) {
                EXPECT_FALSE(QFile::exists(gs().VoucherFileName));
                EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM Sales WHERE SalesStatus = 1").toInteger(), 0);
                continue;
            }
            const auto sides = test::vismaVoucherSides(fileBytes(gs().VoucherFileName));
            ASSERT_EQ(sides.size(), 1u);
            EXPECT_EQ(sides.begin()->second.debit, sides.begin()->second.credit);
            EXPECT_TRUE(rowsOf("Differanser mellom telt og beregnet").isEmpty());
        }
    }
}

// A sale without its "TOTAL" line is still being paid (a card part
// approved on another till marks it completed): it is named with its
// money, left out and left unsettled, and the day-end after its close takes it once.
TEST_F(BalancedVouchersTest, AnOpenSaleIsLeftOutUntilItIsClosed)
{
    addDay(true);
    till.db().Execute("UPDATE Sales SET PointID = '2' WHERE ID = 204");
    till.db().Execute("DELETE FROM SalesLines WHERE SalesID = 204 AND ProductID = 'TOTAL'");
    for (const bool details : {false, true}) {
        SCOPED_TRACE(details);
        till.db().Execute("UPDATE Sales SET SalesStatus = 0");
        script.expectForm(T("frmProgress"));
        script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
        script.expectMessage(T("Salg som ikke er avsluttet er holdt utenfor dagsoppgjøret:\nBong nr. 204 (kasse 2)"),
                             MsgResult::OK);
        // Its money is named: the drawer holds it, this day-end does not.
        script.expectMessage(T("Pengene på disse salgene er ikke med i dagsoppgjøret:\nBong nr. 204: salg som ikke er "
                               "avsluttet kunde 10002 10002 20,00\nSkal dagsoppgjøret fortsette?"),
                             MsgResult::Yes);
        script.expectMessage(T("Transaksjonene vil bli oppdatert som overført"), MsgResult::OK);
        script.expectMessage(T("Skal transaksjonene merkes som overført?"), MsgResult::Yes);
        RunDayEnd(input(details, 0, "200,00"), defaultDayEndSections());
        script.verify();
        const auto sides = test::vismaVoucherSides(fileBytes(gs().VoucherFileName));
        ASSERT_EQ(sides.size(), 1u);
        EXPECT_EQ(sides.begin()->second.debit, sides.begin()->second.credit);
        EXPECT_EQ(till.scalar("SELECT SalesStatus FROM Sales WHERE ID = 204").toInteger(), 0);
        EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM Sales WHERE SalesStatus = 1").toInteger(), 7);
    }

    till.insert("SalesLines", {{"SalesID", 204}, {"LineNo", 9}, {"TransType", 0}, {"ProductID", "TOTAL"},
                               {"Amount", 120.0}, {"SalesDate", test::BalancedDate}});
    run(input(false, 0, "200,00"));
    const auto sides = test::vismaVoucherSides(fileBytes(gs().VoucherFileName));
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_EQ(sides.begin()->second.debit, sides.begin()->second.credit);
    EXPECT_EQ(rowsOf("Kredittsalg"), QStringList{"10002|0|100"});
    EXPECT_EQ(till.scalar("SELECT SalesStatus FROM Sales WHERE ID = 204").toInteger(), 1);
}

} // namespace
} // namespace br
