// The voucher sections of a day-end run as the till binds them: the
// delivered voucher batch file of a fixture day, byte for byte, and the
// settlement the run commits or rolls back.

#include "BalancedDay.h"
#include "DayEndFilesFixture.h"
#include "DayEndFixture.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndSteps.h"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>

namespace br {
namespace {

using test::fileBytes;
using test::golden;
using test::T;

// Two days, 1 and 2 February 2024, settled on the 3rd:
// - 101 cash with change and a rounding line;
// - 102 two named cards, to customer 812 (the ledger posting), with its own
//   sales and cost accounts;
// - 103 a credit sale to customer 900 with a rounding line;
// - 104 an IOU and the bank card, a line without a tax code;
// - 105 a loan, settled without vouchers;
// - and outside the run a sale settled earlier and one of the 3rd.
class VoucherSectionsTest : public test::DayEndFixture
{
protected:
    VoucherSectionsTest()
    {
        const std::pair<const char *, Value> options[] = {
            {"NextVoucherNo", 500}, {"NextDayEndNo", 17}, {"DeptNo", "2"}, {"VoTp", 88},
            {"SalesAccount", 3000}, {"DefaultVATCode", "3"}, {"Long1", 7790}, {"DebitCostAccount", 4000},
            {"CreditCostAccount", 1460}, {"CashAccount", 1900}, {"BankAccount", "1920"}, {"Card1Account", 1930},
            {"Card1Name", "Visa"}, {"Card2Account", 1931}, {"Card2Name", "Amex"}, {"IOUAccount", 1510},
            {"IOUName", "Gavekort"}, {"DetailedCustomerTransactions", true},
            {"DetailedCustomerTransactionsAccount", 1550}, {"DifferenceAccount", 7799}, {"CreditToOrder", 0},
            {"CostAccounting", -1},
        };
        for (const auto &[column, value] : options)
            till.setOption(column, value);
        gs().VoucherFileName = dir.filePath("bilag.txt");
        gs().Overwrite = "1";

        sale(101, 1, 20240201, 0);
        line(101, 1, 1, 99.6, {{"ProductID", "1001"}, {"SalesAccount", 0}, {"VATCode", 3}, {"CostPrice", 40.0},
                               {"Qty", 2.0}});
        line(101, 2, 0, 0.4, {{"ProductID", "Avrunding"}});
        line(101, 3, 0, 100, {{"ProductID", "TOTAL"}});
        line(101, 4, 10, -200);
        line(101, 5, 11, 100, {{"ProductID", "Tilbake"}});

        sale(102, 1, 20240201, 812, {{"OurRef", "Ordre 55"}});
        line(102, 1, 1, 250, {{"ProductID", "1002"}, {"SalesAccount", 3000}, {"VATCode", 3}, {"CostPrice", 100.0},
                              {"Qty", 1.0}, {"DebitCostAccount", 4010}, {"CreditCostAccount", 1461}});
        line(102, 2, 21, -150, {{"Description", "Ref 4711"}});
        line(102, 3, 22, -100, {{"Description", "Amex"}});

        sale(103, 2, 20240202, 900);
        line(103, 1, 1, 199.7, {{"ProductID", "1003"}, {"SalesAccount", 0}, {"VATCode", 3}, {"CostPrice", 80.0},
                                {"Qty", 1.0}});
        line(103, 2, 0, 0.3, {{"ProductID", "Avrunding"}});
        line(103, 3, 13, -200);

        sale(104, 1, 20240202, 0);
        line(104, 1, 1, 120, {{"ProductID", "1004"}, {"SalesAccount", 0}, {"VATCode", 0}, {"CostPrice", 50.0},
                              {"Qty", 1.0}});
        line(104, 2, 16, -20, {{"Description", "GK 33"}});
        line(104, 3, 12, -100, {{"Description", "Bankkort"}});

        sale(105, 4, 20240202, 812);
        line(105, 1, 1, 30, {{"ProductID", "1005"}, {"SalesAccount", 0}, {"VATCode", 3}, {"CostPrice", 10.0},
                             {"Qty", 1.0}});

        sale(106, 1, 20240201, 0, {{"SalesStatus", 1}, {"DayEndNo", 16}});
        line(106, 1, 1, 500, {{"SalesAccount", 0}, {"VATCode", 3}});
        line(106, 2, 10, -500);
        sale(107, 1, 20240203, 0);
        line(107, 1, 1, 70, {{"SalesAccount", 0}, {"VATCode", 3}});
        line(107, 2, 10, -70);
    }

    void sale(int id, int type, qint32 date, int customer, const test::Fields &more = {})
    {
        test::Fields f{{"ID", id}, {"SalesType", type}, {"SalesDate", date}, {"SalesStatus", 0},
                       {"CustomerID", customer}, {"DayEndNo", 0}};
        for (const auto &[name, value] : more) {
            const auto it = std::find_if(f.begin(), f.end(), [&](const auto &p) { return p.first == name; });
            if (it != f.end())
                it->second = value;
            else
                f.emplace_back(name, value);
        }
        till.insert("Sales", f);
        // Closed, as the close leaves it.
        till.insert("SalesLines", {{"SalesID", id}, {"LineNo", 99}, {"TransType", 0}, {"ProductID", "TOTAL"}});
    }

    void line(int sale, int lineNo, int type, double amount, test::Fields more = {})
    {
        more.emplace_back("SalesID", sale);
        more.emplace_back("LineNo", lineNo);
        more.emplace_back("TransType", type);
        more.emplace_back("Amount", amount);
        till.insert("SalesLines", more);
    }

    // The other tenders are typed as the days hold them, but the bank card,
    // which is off by the other difference.
    DayEndInput input(bool details, double cashDifference = 0, double otherDifference = 0) const
    {
        DayEndInput in;
        in.firstDate = QDate(2024, 2, 1);
        in.lastDate = QDate(2024, 2, 2);
        in.vouchers = true;
        in.details = details;
        in.cashDifference = cashDifference;
        in.otherDifference = otherDifference;
        in.amounts = {{12, QString::number(100 + otherDifference).replace('.', ',')},
                      {13, "150,00"},
                      {14, "100"},
                      {19, "20,00"}};
        return in;
    }

    void run(const DayEndInput &in, MsgResult answer = MsgResult::Yes)
    {
        script.expectForm(T("frmProgress"));
        script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
        script.expectMessage(T("Transaksjonene vil bli oppdatert som overført"), MsgResult::OK);
        script.expectMessage(T("Skal transaksjonene merkes som overført?"), answer);
        RunDayEnd(in, defaultDayEndSections());
        script.verify();
    }

    // The delivered file's voucher rows, as their values.
    std::vector<QStringList> rows()
    {
        std::vector<QStringList> out;
        for (const QByteArray &l : fileBytes(gs().VoucherFileName).split('\n')) {
            if (!l.startsWith("\"500\""))
                continue;
            QStringList values = QString::fromLatin1(l.trimmed()).split(QStringLiteral("\" \""));
            values.first().remove(0, 1);
            values.last().chop(1);
            out.push_back(values);
        }
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(VoucherSectionsTest, DaysSettleIntoTheGoldenVoucherFiles)
{
    struct Case
    {
        const char *golden;
        bool details;
        int costAccounting;
        double cashDifference;
        double otherDifference;
    };
    const Case cases[] = {
        {"vouchers-totals.txt", false, -1, -10.0, 0.0}, // cost of goods, a shortage
        {"vouchers-details.txt", true, 0, 0.0, 5.5},    // no cost of goods, a surplus
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.golden);
        till.db().Execute("UPDATE Sales SET SalesStatus = 0 WHERE ID BETWEEN 101 AND 105");
        till.setOption("NextVoucherNo", 500);
        till.setOption("NextDayEndNo", 17);
        till.setOption("CostAccounting", c.costAccounting);
        run(input(c.details, c.cashDifference, c.otherDifference));
        EXPECT_EQ(fileBytes(gs().VoucherFileName).toStdString(), golden(c.golden).toStdString());
        const test::VoucherSides sides = test::vismaVoucherSides(fileBytes(gs().VoucherFileName))["500"];
        EXPECT_EQ(sides.debit, sides.credit);
        EXPECT_EQ(sides.sideless, 0);
    }
}

// Weighed lines whose costs fall between two øre: the debit side takes them
// on one account and the credit side on two, and both come to the same.
TEST_F(VoucherSectionsTest, CostVouchersBalanceWithWeighedQuantities)
{
    line(104, 4, 1, 0.01, {{"ProductID", "1004"}, {"SalesAccount", 0}, {"VATCode", 0}, {"CostPrice", 0.008},
                           {"Qty", 0.5}, {"CreditCostAccount", 1462}});
    line(104, 5, 1, 0.01, {{"ProductID", "1004"}, {"SalesAccount", 0}, {"VATCode", 0}, {"CostPrice", 0.008},
                           {"Qty", 0.5}, {"CreditCostAccount", 1463}});
    line(104, 6, 10, -0.02);
    till.setOption("CostAccounting", -1);
    run(input(false));
    const test::VoucherSides sides = test::vismaVoucherSides(fileBytes(gs().VoucherFileName))["500"];
    EXPECT_EQ(sides.debit, sides.credit);
}

TEST_F(VoucherSectionsTest, YesSettlesTheSalesAndMovesTheCountersNoChangesNothing)
{
    run(input(false), MsgResult::No);
    EXPECT_FALSE(QFile::exists(gs().VoucherFileName));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
    for (int id = 101; id <= 105; ++id) {
        EXPECT_EQ(salesValue(id, "SalesStatus").toInteger(), 0) << id;
        EXPECT_EQ(salesValue(id, "DayEndNo").toInteger(), 0) << id;
        EXPECT_TRUE(salesValue(id, "DayEndDate").isNull()) << id;
    }
    EXPECT_EQ(option("NextVoucherNo").toInteger(), 500);
    EXPECT_EQ(option("NextDayEndNo").toInteger(), 17);

    clock.set(QDateTime(QDate(2024, 2, 3), QTime(18, 30, 5)));
    run(input(false));
    for (int id = 101; id <= 105; ++id) {
        EXPECT_EQ(salesValue(id, "SalesStatus").toInteger(), 1) << id;
        EXPECT_EQ(salesValue(id, "DayEndNo").toInteger(), 17) << id;
        EXPECT_EQ(salesValue(id, "DayEndDate").toDateTime(), QDateTime(QDate(2024, 2, 3), QTime(18, 30, 5))) << id;
    }
    EXPECT_EQ(salesValue(106, "DayEndNo").toInteger(), 16);
    EXPECT_EQ(salesValue(107, "SalesStatus").toInteger(), 0);
    EXPECT_EQ(option("NextVoucherNo").toInteger(), 501);
    EXPECT_EQ(option("NextDayEndNo").toInteger(), 18);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"bilag.txt"});
}

// The tenders of a credit sale posted as a sale have no counter side: its
// products are among the sales and its credit line debits the customer.
// Sent as an order, they pay towards the order's invoice and are totalled
// per customer, on the customer's account, and the credit line is not
// posted. Account sales follow their lines' signs and kinds.
TEST_F(VoucherSectionsTest, CreditSaleTendersTakeTheCustomerOnlyWhenTheSaleGoesAsAnOrder)
{
    till.db().Execute("DELETE FROM SalesLines");
    till.db().Execute("DELETE FROM Sales");
    till.setOption("CostAccounting", 0);
    till.setOption("DetailedCustomerTransactions", false);
    till.setOption("DifferenceAccount", 0);
    sale(201, 2, 20240201, 900);
    line(201, 1, 10, -30);
    line(201, 2, 13, -70);
    sale(202, 2, 20240201, 901);
    line(202, 1, 10, -40);
    line(202, 2, 14, -100);
    line(202, 3, 15, 250, {{"String1", "F-1001"}});
    // A deposit paid on credit: no order holds it.
    sale(205, 2, 20240201, 904);
    line(205, 1, 14, 300);
    line(205, 2, 13, -300);
    sale(203, 1, 20240201, 902);
    line(203, 1, 10, -5);
    sale(204, 1, 20240201, 903);
    line(204, 1, 10, -6);
    struct Case
    {
        int creditToOrder;
        QStringList rows; // VoTp|Txt|DbAcNo|CrAcNo|Am|Ref|AgRef
    };
    const Case cases[] = {
        {0,
         {"88|Kontanter|1900|0|11||", // both completed sales
          "88|Kontanter|1900|0|70||", // both credit sales
          "11|Kredittsalg|900|0|70||", "3|Forskuddsbetaling|901|0|100||", "3|Betaling|0|901|250||F-1001",
          "3|Forskuddsbetaling|0|904|300||", "11|Kredittsalg|904|0|300||"}},
        {-1,
         {"88|Kontanter|1900|0|11||", "88|Kontanter|1900|900|30||", "88|Kontanter|1900|901|40||",
          "3|Forskuddsbetaling|901|0|100||", "3|Betaling|0|901|250||F-1001", "3|Forskuddsbetaling|0|904|300||",
          "11|Kredittsalg|904|0|300||"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.creditToOrder);
        till.db().Execute("UPDATE Sales SET SalesStatus = 0");
        till.setOption("NextVoucherNo", 500);
        till.setOption("CreditToOrder", c.creditToOrder);
        DayEndInput in = input(false);
        in.amounts.clear(); // nothing but cash: no difference to post or name
        run(in);
        QStringList got;
        for (const QStringList &r : rows())
            got << QStringList{r[2], r[3], r[5], r[8], r[10], r[12], r[13]}.join('|');
        EXPECT_EQ(got, c.rows);
    }
}

} // namespace
} // namespace br
