#include "sap/SapInvoicePayments.h"
#include "sap/SapRunCheck.h"
#include "sap/SapSaleLines.h"

#include "DataSetRows.h"
#include "SapPostingFixture.h"

#include "sales/SalesTables.h"

#include <QFile>

namespace br {
namespace {

using test::SapPostingFixture;

struct PaymentLine
{
    int type;
    double amount;
};

class SapInvoicePaymentsTest : public SapPostingFixture
{
protected:
    void SetUp() override { co().StartTransaction(); }

    // A sale paying an invoice at the till, its lines in this order, as the
    // data set carries it.
    void addSale(int id, const QString &customer, const std::vector<PaymentLine> &lines, int date = 20261214)
    {
        sales.push_back({{"ID", id}, {"SalesType", 1}, {"SalesDate", date}, {"CustomerID", customer}});
        for (const PaymentLine &l : lines)
            addLine(id, l.type, l.amount, date);
    }
    void addLine(int sale, int type, double amount, int date, const QString &product = QString())
    {
        test::DataSetRow row{{"ID", ++lineId},          {"SalesID", sale}, {"LineNo", lineId},
                             {"TransType", type},       {"Amount", amount}, {"SalesDate", date}};
        if (!product.isEmpty())
            row["ProductID"] = product;
        lines.push_back(std::move(row));
    }

    // The data set saved as the run finds it, the sales file standing on
    // the sale, and the sale's payments posted.
    void post(int sale)
    {
        save();
        PersistedRecordset &rs = *server().rsDayEndSales;
        for (rs.MoveFirst(); !rs.Eof() && rs.value(QStringLiteral("ID")).toInteger() != sale;)
            rs.MoveNext();
        PostSalePayments(sale);
    }
    void save()
    {
        std::vector<test::DataSetRow> ordered = lines;
        std::stable_sort(ordered.begin(), ordered.end(), [](const test::DataSetRow &a, const test::DataSetRow &b) {
            return a.at("SalesID").toInteger() < b.at("SalesID").toInteger();
        });
        test::saveDataSet(salesLinesTable(true), ordered, folder.filePath(QStringLiteral("DayEndSalesLines.XML")));
        const QString salesFile = folder.filePath(QStringLiteral("DayEndSales.XML"));
        test::saveDataSet(salesTable(true), this->sales, salesFile);
        server().rsDayEndSales = std::make_unique<PersistedRecordset>(PersistedRecordset::open(salesFile));
    }

    QString errorFile(const char *name) const { return QDir(server().programFolder).filePath(QLatin1String(name)); }

    std::vector<test::DataSetRow> sales;
    std::vector<test::DataSetRow> lines;
    int lineId = 0;
};

TEST_F(SapInvoicePaymentsTest, OneEntryHoldsTheInvoicePaymentAndItsTenders)
{
    struct Case
    {
        const char *name;
        std::vector<PaymentLine> lines;
        const char *posted;
    };
    const Case cases[] = {
        {"500 in cash", {{15, 500}, {10, -500}}, "1500|10001|0|500 / 1900||500|0"},
        {"480 paid with 500 and 20 change",
         {{15, 480}, {10, -500}, {11, 20}},
         "1500|10001|0|480 / 1900||500|0 / 1900||0|20"},
        {"by card", {{15, 300}, {21, -300}}, "1500|10001|0|300 / 1940||300|0"},
        {"bank card and IOU", {{15, 300}, {12, -200}, {16, -100}}, "1500|10001|0|300 / 1920||200|0 / 2400||100|0"},
        // Text and rounding lines and the unnamed card keys are not read.
        {"only payment lines read",
         {{0, 0.5}, {15, 100}, {20, -10}, {28, -10}, {10, -100}},
         "1500|10001|0|100 / 1900||100|0"},
    };
    int sale = 500;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        addSale(++sale, QStringLiteral("10001"), c.lines);
        // Another sale's lines stay out of it.
        addSale(sale + 1000, QStringLiteral("10002"), {{15, 7}});
        post(sale);
        const erp::JournalEntries &entry = *sap().oJournal;
        EXPECT_EQ(journalLines(), c.posted);
        EXPECT_GT(entry.JdtNum(), 0);
        EXPECT_EQ(entry.Memo, QStringLiteral("Betaling av salg %1 fra BrastelPOS.").arg(sale)); // the last line's
        EXPECT_EQ(entry.ReferenceDate, QDate(2026, 12, 14));
    }
    EXPECT_TRUE(script.asked().empty());
    EXPECT_FALSE(server().DayEndFailed);
    co().EndTransaction(erp::BoWfTransOpt::wf_Commit);
    EXPECT_EQ(company.count(QStringLiteral("OJDT")), qint64(std::size(cases)));
}

TEST_F(SapInvoicePaymentsTest, TheLastLineGivesMemoAndDatesAndMissingAccountsAreAsked)
{
    // The invoice payment last, on another day: its memo and its date. The
    // credit line (13) has no account and is asked for before the
    // transaction; the customer without a receivable account is too.
    addSale(7, QStringLiteral("77777"), {});
    addLine(7, 13, -100, 20261213);
    addLine(7, 15, 100, 20261215);
    save();
    co().EndTransaction(erp::BoWfTransOpt::wf_RollBack);
    script.expectInput("Mangler kontonummer for betalingsmiddel på bong# 7. Dokument#  0.\n", QStringLiteral("1920"))
        .withTitle("Kontonummer")
        .withDefault("9999");
    script.expectInput("bong# 7.", QStringLiteral("1500"));
    settleSaleAccounts(DataSetLines::read(folder.filePath(QStringLiteral("DayEndSalesLines.XML"))),
                       *server().rsDayEndSales);
    script.verify();
    co().StartTransaction();
    script.expectMessage("Klarte ikke opprette betaling for bong 7.", MsgResult::OK); // 77777 is no partner
    script.expectMessage("Feil:-5002,", MsgResult::OK);
    post(7);
    script.verify();
    EXPECT_EQ(journalLines(), "1920||100|0 / 1500|77777|0|100");
    EXPECT_EQ(sap().oJournal->Memo, "Betaling av faktura på salg 7 fra BrastelPOS.");
    EXPECT_EQ(sap().oJournal->TaxDate, QDate(2026, 12, 15));
    EXPECT_EQ(sap().oJournal->StornoDate, QDate(2026, 12, 15));
}

TEST_F(SapInvoicePaymentsTest, ARefusedEntryIsToldAndKeptInAFileOfItsOwn)
{
    // Without its tender the entry has one line; short of one it does not balance.
    addSale(41, QStringLiteral("10001"), {{15, 500}});
    addSale(42, QStringLiteral("10001"), {{15, 250}, {10, -200}});
    const std::pair<int, const char *> refusals[] = {
        {41, "Feil:-5002,A journal entry needs at least two lines"},
        {42, "Feil:-5012,The journal entry is not balanced"},
    };
    for (const auto &[sale, error] : refusals) {
        script.expectMessage(
            QStringLiteral("Klarte ikke opprette betaling for bong %1. Noter ned nummeret og feilmelding.").arg(sale),
            MsgResult::OK)
            .withIcon(MsgIcon::None)
            .withTitle("Kelvorn");
        script.expectMessage(QString::fromUtf8(error), MsgResult::OK)
            .withIcon(MsgIcon::Exclamation)
            .withTitle(appTitle);
        post(sale);
        script.verify();
        EXPECT_TRUE(co().InTransaction()); // a new one, for the run to roll back
    }
    EXPECT_TRUE(server().DayEndFailed);
    const std::pair<const char *, const char *> files[] = {
        {"SAP_ERR_JE_41.xml", "<Memo>Betaling av faktura på salg 41 fra BrastelPOS.</Memo>"},
        {"SAP_ERR_JE_42.xml", "<Memo>Betaling av salg 42 fra BrastelPOS.</Memo>"},
    };
    for (const auto &[name, memo] : files) {
        QFile file(errorFile(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QString::fromUtf8(memo))) << name;
    }
    EXPECT_FALSE(QFile::exists(errorFile(" 0.xml")));
}

TEST_F(SapInvoicePaymentsTest, TheDataSetAloneDecidesWhateverTheServersTillDatabaseHolds)
{
    // The server sits beside another till's database: its sale 31 is
    // another customer's, with other lines, and it has no sale 32 at all
    // (cleaned up, or never there).
    insert(QStringLiteral("Sales"), {{"ID", 31}, {"SalesType", 1}, {"SalesDate", 20261201}, {"CustomerID", "10002"}});
    insert(QStringLiteral("SalesLines"), {{"SalesID", 31}, {"TransType", 15}, {"Amount", 999}, {"SalesDate", 20261201}});
    insert(QStringLiteral("SalesLines"), {{"SalesID", 31}, {"TransType", 12}, {"Amount", -999}, {"SalesDate", 20261201}});

    addSale(31, QStringLiteral("10001"), {{15, 480}, {10, -500}, {11, 20}});
    addSale(32, QStringLiteral("10002"), {{14, 200}, {21, -200}});
    addSale(33, QStringLiteral("10001"), {{1, 100}});
    addLine(33, 0, 100, 20261214, QStringLiteral("TOTAL"));
    // A rounded payment: its rounding line squares the entry.
    addSale(34, QStringLiteral("10001"), {{15, 99.6}, {10, -100}});
    addLine(34, 0, 0.4, 20261214, QStringLiteral("Avrunding"));
    const std::pair<int, const char *> posted[] = {
        {31, "1500|10001|0|480 / 1900||500|0 / 1900||0|20"},
        {32, "1500|10002|0|200 / 1940||200|0"},
        {34, "1500|10001|0|99.6 / 1900||100|0 / 7790||0|0.4"},
    };
    setOption("Long1", "7790");
    for (const auto &[sale, lines] : posted) {
        SCOPED_TRACE(sale);
        post(sale);
        EXPECT_EQ(journalLines(), lines);
        EXPECT_EQ(sap().oJournal->ReferenceDate, QDate(2026, 12, 14));
    }
    // A sale without payment lines in the data set posts nothing and asks
    // nothing, whatever the server's database holds under its number.
    co().refuseNextCall(-1, QStringLiteral("ingen kall ventet"));
    post(33);
    post(4711); // no such sale
    EXPECT_EQ(sap().oJournal->Lines().Count(), 1);
    EXPECT_EQ(co().GetLastError().code, 0);
    EXPECT_TRUE(script.asked().empty());
    EXPECT_FALSE(server().DayEndFailed);
    // The refusal set up above still waits for the first call that changes the company.
    auto bp = co().GetBusinessObject<erp::BusinessPartners>(erp::BoObjectTypes::oBusinessPartners);
    bp->CardCode = QStringLiteral("30001");
    EXPECT_NE(bp->Add(), 0);
    EXPECT_EQ(co().GetLastError().code, -1);
}

} // namespace
} // namespace br
