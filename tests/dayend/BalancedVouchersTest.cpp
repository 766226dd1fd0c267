// The voucher batch of the till's Visma Business day-end balances to the
// øre: rounding of credit sales, the tenders of credit sales, and the
// differences counted in the dialog each have their counter side.

#include "BalancedDay.h"
#include "DayEndFilesFixture.h"
#include "DayEndFixture.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndSteps.h"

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

} // namespace
} // namespace br
