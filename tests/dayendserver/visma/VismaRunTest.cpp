#include "BalancedDay.h"
#include "VismaData.h"

#include "dayendserver/DataSetLedger.h"
#include "visma/DayEndVisma.h"

#include <QFile>

using namespace br;
using namespace br::test;

namespace {

const QString Question = QStringLiteral("Skal transaksjonsfilene renames og merkes som overført?");

QString golden(const QString &name)
{
    return QStringLiteral(BR_TEST_FIXTURES "/dayendserver/") + name;
}

// Writes the actual bytes beside the build when BR_UPDATE_GOLDEN is set, so
// a changed golden file can be looked at before it is copied in.
void expectGolden(const QString &name, const QByteArray &actual)
{
    if (qEnvironmentVariableIsSet("BR_UPDATE_GOLDEN"))
        writeBytes(golden(name), actual);
    EXPECT_EQ(actual.toStdString(), fileBytes(golden(name)).toStdString()) << name.toStdString();
}

struct GoldenCase
{
    const char *name;
    int creditToOrder;
    bool grossNull;
    const char *voucherFile;
};

} // namespace

// A data set becomes the order file and the voucher file byte for byte; the
// data set is archived, the written rows get Status 0, the counter moves on.
TEST(DayEndVisma, WritesTheGoldenFilesAndArchivesTheDataSet)
{
    for (const GoldenCase c : {GoldenCase{"CreditToOrder off, GrossPrices 0", 0, false, "visma-vouchers.txt"},
                               GoldenCase{"CreditToOrder on, GrossPrices Null", -1, true,
                                          "visma-vouchers-credittoorder.txt"}}) {
        SCOPED_TRACE(c.name);
        VismaSite site;
        addGoldenMasterData(site.till());
        site.setOption(QStringLiteral("CreditToOrder"), c.creditToOrder);
        if (c.grossNull)
            site.setOption(QStringLiteral("GrossPrices"), Value::null());
        site.writeDataSet(QStringLiteral("K1"), goldenSales(), goldenLines());
        site.prompt.expectMessage(Question, MsgResult::Yes)
            .withButtons(MsgButtons::YesNo)
            .withIcon(MsgIcon::Question)
            .withDefaultButton(MsgResult::Yes)
            .withTitle(server().AppTitle);

        DayEndVisma(QStringLiteral("K1"));

        site.prompt.verify();
        EXPECT_FALSE(server().DayEndFailed);
        expectGolden(QStringLiteral("visma-orders.txt"), fileBytes(site.orderTarget()));
        expectGolden(QString::fromLatin1(c.voucherFile), fileBytes(site.voucherTarget()));
        EXPECT_EQ(site.targetFolder(), (QStringList{QStringLiteral("Bilag.txt"), QStringLiteral("Ordre.txt")}));
        EXPECT_EQ(site.nextVoucherNo(), 501);
        EXPECT_EQ(site.fileNames().filter(QStringLiteral("XML")),
                  (QStringList{QStringLiteral("K1DayEndSales.XML.202402051409.ferdig "),
                               QStringLiteral("K1DayEndSalesLines.XML.202402051409.ferdig ")}));
        for (const char *table : {"Customers", "Products", "PriceMatrix"})
            EXPECT_EQ(site.scalar(site.till(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Status <> 0")
                                                   .arg(QLatin1String(table)))
                          .toInteger(),
                      0)
                << table;
        EXPECT_EQ(site.scalar(site.serverDb(), QStringLiteral("SELECT State FROM DataSetRuns")).toText(),
                  QStringLiteral("archived"));
        EXPECT_EQ(site.scalar(site.serverDb(), QStringLiteral("SELECT COUNT(*) FROM PendingFiles")).toInteger(), 0);
    }
}

// The batch of a data set balances to the øre: a credit sale's rounding goes
// with its products and its credit line, and the tenders of a credit sale
// sent as an order are posted against the customer, as they pay towards
// the order's invoice.
TEST(DayEndVisma, TheVoucherBatchOfADayBalances)
{
    struct Case
    {
        const char *name;
        bool creditRounding;
        int creditToOrder;
        const char *golden; // or nullptr
    };
    for (const Case c : {Case{"credit rounding", true, 0, "visma-balanced.txt"},
                         Case{"no credit rounding", false, 0, nullptr},
                         Case{"credit sales as orders", true, -1, nullptr}}) {
        SCOPED_TRACE(c.name);
        VismaSite site;
        const QStringList columns{"NextVoucherNo", "SalesAccount", "DefaultVATCode", "Long1",      "IOUAccount",
                                  "IOUName",       "CashAccount",  "BankAccount",    "Card1Account", "Card1Name"};
        for (const auto &[column, value] : balancedDayOptions())
            if (columns.contains(column))
                site.setOption(column, value);
        site.setOption(QStringLiteral("CreditToOrder"), c.creditToOrder);
        const BalancedDay day = balancedDay(c.creditRounding);
        const auto rows = [](const std::vector<DayColumns> &from) {
            std::vector<Row> out;
            for (const DayColumns &columns : from)
                out.emplace_back(columns.begin(), columns.end());
            return out;
        };
        site.writeDataSet(QStringLiteral("K1"), rows(day.sales), rows(day.lines));
        site.prompt.expectMessage(Question, MsgResult::Yes);

        DayEndVisma(QStringLiteral("K1"));

        site.prompt.verify();
        EXPECT_FALSE(server().DayEndFailed);
        const QByteArray vouchers = fileBytes(site.voucherTarget());
        const auto sides = vismaVoucherSides(vouchers);
        ASSERT_EQ(sides.size(), 1u);
        EXPECT_EQ(sides.begin()->second.debit, sides.begin()->second.credit);
        EXPECT_EQ(sides.begin()->second.sideless, 0);
        if (c.golden)
            expectGolden(QString::fromLatin1(c.golden), vouchers);
    }
}
