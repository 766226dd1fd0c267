#include "BalancedDay.h"
#include "TillTexts.h"
#include "VismaData.h"

#include "dayendserver/DataSetLedger.h"
#include "visma/DayEndVisma.h"

#include <QFile>

#include <functional>
#include <set>

using namespace br;
using namespace br::test;

namespace {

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
        site.prompt.expectMessage(QString::fromUtf8("Disse salgslinjene mangler salgskonto og blir ikke med i "
                                                    "bilagene:\nBong nr. 105: produkt P5 50,00\n"),
                                  MsgResult::Yes);
        site.prompt.expectMessage(TransferQuestion, MsgResult::Yes)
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
        site.prompt.expectMessage(TransferQuestion, MsgResult::Yes);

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

// The data sets of one Start (a till's each) wait in one voucher file for
// the Start's command or the accounting system's import: a set's vouchers
// follow those an earlier set of the Start delivered, whatever Overwrite
// says, and nobody is asked. A new Start overwrites as Overwrite says.
TEST(DayEndVisma, TheDataSetsOfOneStartShareTheVoucherFile)
{
    for (const char *overwrite : {"1", "0"}) {
        SCOPED_TRACE(overwrite);
        VismaSite site;
        for (const auto &[column, value] : balancedDayOptions())
            if (column != QLatin1String("NextVoucherNo") && site.till().fieldExists(QStringLiteral("Options"), column))
                site.setOption(column, value);
        server().Overwrite = QLatin1String(overwrite);
        const BalancedDay day = balancedDay(true);
        // Each till's data set: the same day under sale and line numbers of its own.
        const auto rows = [](const std::vector<DayColumns> &from, qint64 offset) {
            std::vector<Row> out;
            for (const DayColumns &columns : from) {
                Row row(columns.begin(), columns.end());
                for (const char *key : {"ID", "SalesID"})
                    if (row.count(QLatin1String(key)))
                        row[QLatin1String(key)] = row[QLatin1String(key)].toInteger() + offset;
                out.push_back(row);
            }
            return out;
        };
        const auto runDataSet = [&](const QString &prefix, qint64 offset) {
            site.writeDataSet(prefix, rows(day.sales, offset), rows(day.lines, offset));
            site.prompt.expectMessage(TransferQuestion, MsgResult::Yes);
            DayEndVisma(prefix);
            EXPECT_FALSE(server().DayEndFailed);
        };

        runDataSet(QStringLiteral("K1_"), 0);
        runDataSet(QStringLiteral("K2_"), 1000);
        site.prompt.verify();
        auto sides = vismaVoucherSides(fileBytes(site.voucherTarget()));
        ASSERT_EQ(sides.size(), 2u) << "both tills' vouchers wait in the file";
        for (const auto &[voucher, side] : sides)
            EXPECT_EQ(side.debit, side.credit) << voucher.toStdString();

        if (QLatin1String(overwrite) != QLatin1String("1"))
            continue;
        server().VoucherFilesOfThisStart.clear(); // the next Start
        runDataSet(QStringLiteral("K3_"), 2000);
        site.prompt.verify();
        sides = vismaVoucherSides(fileBytes(site.voucherTarget()));
        EXPECT_EQ(sides.size(), 1u) << "a new Start overwrites the file";
    }
}

// What the batch cannot post is told: an open sale of the data set (no
// "TOTAL" line) is named in the log and left out, and a product line
// without a sales account or a tender without an account setting is named
// before anything is written, No leaving the data set listed. A payment alone keeps its rounding.
TEST(DayEndVisma, OpenSalesAndLinesLeftOutAreToldAndAPaymentKeepsItsRounding)
{
    struct Case
    {
        const char *name;
        std::function<bool(const DayColumns &)> keepSale; // by its columns
        std::function<bool(Row &)> keepLine; // may change the line; false leaves it out
        QString logged;   // a line the log holds, or empty
        QString question; // the question before anything is written, or empty
        bool balanced;
    };
    const auto id = [](const DayColumns &row) {
        for (const auto &[column, value] : row)
            if (column == QLatin1String("ID"))
                return value.toInteger();
        return qint64(0);
    };
    const auto column = [](Row &row, const char *name) -> Value & { return row[QString::fromLatin1(name)]; };
    const Case cases[] = {
        {"a payment alone", [&](const DayColumns &s) { return id(s) == 205; }, {}, {}, {}, true},
        {"an open sale",
         [](const DayColumns &) { return true; },
         [&](Row &l) { return !(column(l, "SalesID").toInteger() == 204 && column(l, "ProductID").toText() == "TOTAL"); },
         QStringLiteral("Bong nr. 204"), {}, true},
        {"a line without a sales account",
         [](const DayColumns &) { return true; },
         [&](Row &l) {
             if (column(l, "SalesID").toInteger() == 208 && column(l, "TransType").toInteger() == 2)
                 column(l, "SalesAccount") = Value::null();
             return true;
         },
         {},
         QString::fromUtf8("Disse salgslinjene mangler salgskonto og blir ikke med i bilagene:\n"
                           "Bong nr. 208: produkt A1 -125,00\nBilagene går ikke i balanse; differansen er 125,00. Det som holdes utenfor, kommer ikke med i et senere dagsoppgjør, heller ikke når innstillingene er fylt ut: før det for hånd. Skal dagsoppgjøret fortsette?"),
         false},
        {"a payment key without an account setting",
         [](const DayColumns &) { return true; },
         [&](Row &l) {
             if (column(l, "SalesID").toInteger() == 202 && column(l, "TransType").toInteger() == 16)
                 column(l, "TransType") = 28;
             return true;
         },
         {},
         QString::fromUtf8("Disse betalingene mangler konto og blir ikke med i bilagene:\n"
                           "Bong nr. 202: betalingstype 28 49,00\nBilagene går ikke i balanse; differansen er 49,00. Det som holdes utenfor, kommer ikke med i et senere dagsoppgjør, heller ikke når innstillingene er fylt ut: før det for hånd. Skal dagsoppgjøret fortsette?"),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VismaSite site;
        const QStringList columns{"NextVoucherNo", "SalesAccount", "DefaultVATCode", "Long1",      "IOUAccount",
                                  "IOUName",       "CashAccount",  "BankAccount",    "Card1Account", "Card1Name"};
        for (const auto &[name, value] : balancedDayOptions())
            if (columns.contains(name))
                site.setOption(name, value);
        QStringList logged;
        setVismaLog([&logged](const QString &line) { logged << line; });
        const BalancedDay day = balancedDay(true);
        std::vector<Row> sales, lines;
        std::set<qint64> kept;
        for (const DayColumns &s : day.sales)
            if (c.keepSale(s)) {
                sales.emplace_back(s.begin(), s.end());
                kept.insert(id(s));
            }
        for (const DayColumns &l : day.lines) {
            Row row(l.begin(), l.end());
            if (!kept.count(column(row, "SalesID").toInteger()))
                continue;
            if (!c.keepLine || c.keepLine(row))
                lines.push_back(row);
        }
        site.writeDataSet(QStringLiteral("K1"), sales, lines);
        if (!c.question.isEmpty())
            site.prompt.expectMessage(c.question, MsgResult::No).withDefaultButton(MsgResult::No);
        else
            site.prompt.expectMessage(TransferQuestion, MsgResult::Yes);

        DayEndVisma(QStringLiteral("K1"));

        site.prompt.verify();
        setVismaLog({});
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(logged.contains(c.logged)) << logged.join('\n').toStdString();
        }
        if (!c.balanced) {
            EXPECT_TRUE(server().DayEndFailed);
            EXPECT_FALSE(QFile::exists(site.voucherTarget()));
            EXPECT_FALSE(QFile::exists(site.voucherTarget() + ".tmp"));
            continue;
        }
        EXPECT_FALSE(server().DayEndFailed);
        const QByteArray vouchers = fileBytes(site.voucherTarget());
        const auto sides = vismaVoucherSides(vouchers);
        ASSERT_EQ(sides.size(), 1u);
        EXPECT_EQ(sides.begin()->second.debit, sides.begin()->second.credit);
        EXPECT_TRUE(vouchers.contains("Avrunding"));
    }
}

// Every customer a sale is posted on reaches the books from the data set: one
// the register beside the server lacks goes as a record of its number and
// name beside the vouchers. A number the register's till made for another
// customer (a new customer, Status 1) is asked about before anything is
// written: Avbryt (Enter's answer) writes nothing, Nei posts on the number,
// Ja gives the data set's customer a number of its own, which the till's
// later data sets take without a question. A customer the accounting system
// made, or the register's till's own customer sold by that till, is no clash
// whatever its name.
TEST(DayEndVisma, EveryCustomerReachesTheBooksAndANumberOfTwoTillsIsAskedAbout)
{
    struct Case
    {
        const char *name;
        const char *point;  // of the data set's sales
        int registerStatus; // of 10002 in the register beside the server
        std::optional<MsgResult> answer; // none: no question
        const char *postedOn; // the credit sale's customer, or nullptr when nothing is written
    };
    for (const Case c : {Case{"another till's number, stopped", "Kasse 2", 1, MsgResult::Cancel, nullptr},
                         Case{"another till's number, one customer", "Kasse 2", 1, MsgResult::No, "10002"},
                         Case{"another till's number, two customers", "Kasse 2", 1, MsgResult::Yes, "10008"},
                         Case{"the register's till's own customer", "Kasse 1", 1, std::nullopt, "10002"},
                         Case{"the accounting system's customer", "Kasse 2", 0, std::nullopt, "10002"}}) {
        SCOPED_TRACE(c.name);
        VismaSite site;
        server().PointID = QStringLiteral("Kasse 1");
        addGoldenMasterData(site.till());
        site.till().Execute(QStringLiteral("UPDATE Customers SET Name = 'Ny Kunde Kasse 1', Status = ? WHERE ID = 10002"),
                            {Value(c.registerStatus)});
        std::vector<Row> sales = goldenSales();
        for (Row &sale : sales)
            sale["PointID"] = QString::fromLatin1(c.point);
        const auto run = [&](const QString &prefix, std::optional<MsgResult> answer) {
            QFile::remove(site.voucherTarget());
            QFile::remove(site.orderTarget());
            server().VoucherFilesOfThisStart.clear();
            site.writeDataSet(prefix, sales, goldenLines());
            if (answer)
                site.prompt
                    .expectMessage(QString::fromUtf8("Samme kundenummer står trolig for to forskjellige kunder: kunde "
                                                     "10002 heter 'Ny Kunde Kasse 1' i kunderegisteret ved serveren, "
                                                     "der kassen 'Kasse 1' laget den, men salg fra kassen 'Kasse 2' "
                                                     "har et annet navn:\nKunde 10002 'Kari; AS' (bong nr. 102 "
                                                     "75,00)\n\nJa: det er to kunder. Kunden fra kassen 'Kasse 2' "
                                                     "opprettes i regnskapet som kunde 10008 'Kari; AS'"),
                                   *answer)
                    .withButtons(MsgButtons::YesNoCancel)
                    .withDefaultButton(MsgResult::Cancel);
            if (answer != MsgResult::Cancel) {
                if (sales.size() > 2)
                    site.prompt.expectMessage(QString::fromUtf8("Disse salgslinjene mangler salgskonto"),
                                              MsgResult::Yes);
                site.prompt.expectMessage(TransferQuestion, MsgResult::Yes);
            }
            DayEndVisma(prefix);
            site.prompt.verify();
        };
        run(QStringLiteral("K1"), c.answer);
        if (!c.postedOn) {
            EXPECT_TRUE(server().DayEndFailed);
            EXPECT_TRUE(site.targetFolder().isEmpty());
            EXPECT_EQ(site.nextVoucherNo(), 500);
            EXPECT_EQ(site.fileNames().filter(QStringLiteral("XML")),
                      (QStringList{QStringLiteral("K1DayEndSales.XML"), QStringLiteral("K1DayEndSalesLines.XML")}));
            continue;
        }
        EXPECT_FALSE(server().DayEndFailed);
        const QString posted = QString::fromLatin1(c.postedOn);
        const auto credit = QStringLiteral("\"Kredittsalg\" \"0\" \"%1\"").arg(posted);
        QString vouchers = QString::fromLatin1(fileBytes(site.voucherTarget()));
        EXPECT_TRUE(vouchers.contains(credit)) << vouchers.toStdString();
        // The customers the register lacks, by number and name; 10002 only
        // when it is the data set's own new number.
        const qsizetype block = vouchers.indexOf(QStringLiteral("@Actor (=CustNo, Nm)\r\n\r\n"));
        ASSERT_GE(block, 0) << vouchers.toStdString();
        const QString records = vouchers.mid(block, vouchers.indexOf(QStringLiteral("@WaBnd")) - block);
        EXPECT_TRUE(records.contains(QStringLiteral("\"10004\" \"Per\"\r\n"))) << records.toStdString();
        EXPECT_EQ(records.contains(QStringLiteral("\"10008\" \"Kari; AS\"\r\n")), posted == QLatin1String("10008"))
            << records.toStdString();
        EXPECT_FALSE(records.contains(QStringLiteral("\"10002\""))) << records.toStdString();

        // The till's next data set: what was answered stands, nobody is
        // asked, and a customer made once is not made again.
        sales.resize(2);
        run(QStringLiteral("K2"), std::nullopt);
        EXPECT_FALSE(server().DayEndFailed);
        vouchers = QString::fromLatin1(fileBytes(site.voucherTarget()));
        EXPECT_TRUE(vouchers.contains(credit)) << vouchers.toStdString();
        EXPECT_FALSE(vouchers.contains(QStringLiteral("@Actor (=CustNo, Nm)"))) << vouchers.toStdString();
    }
}
