// Two tills with registers of their own each make their new customers from
// their own counter, so each can make a customer 20005. The SAP road asks
// about such a number before it posts anything of the data set; a customer
// the company lacks is made in it from the data set.

#include "SapRunOperator.h"
#include "TillTexts.h"
#include "../ServerFolder.h"

#include "DataSetRows.h"
#include "ScriptedPrompt.h"
#include "SimulatedCompany.h"
#include "TestClock.h"

#include "sap/SapRoutines.h"
#include "sap/SapSession.h"

#include "core/NewDatabase.h"
#include "dayendserver/DataSetFiles.h"
#include "dayendserver/FrmServerMain.h"
#include "dayendserver/ServerStartup.h"
#include "db/Database.h"
#include "prompt/OperatorPrompt.h"
#include "sales/SalesTables.h"

#include <QDir>

#include <gtest/gtest.h>

namespace br {
namespace {

using br::test::TransferQuestion;

using test::DataSetRow;
using test::SimulatedCompany;

using Operator = test::SapRunOperator;

// The server's folder beside till 1's database (SAP mode), the company, and
// a data set of one credit sale per till.
class SapCustomerNumbersTest : public ::testing::Test
{
protected:
    SapCustomerNumbersTest()
    {
        const QString till = QDir(folder.dataPath()).filePath(QStringLiteral("BrastelPOS.mdb"));
        CreateNewDatabase(till, true);
        Database db;
        db.open(till);
        db.Execute(QStringLiteral("UPDATE Options SET CashAccount = '1900', DefaultCustomerID = '10000', "
                                  "SalesAccount = 3000"),
                   dbFailOnError);
        db.Close();
        folder.writeStandardSettings(
            {QStringLiteral("PointID=Kasse 1"), QStringLiteral("AccountingSystem=SAP"),
             QStringLiteral("SAPServer=") + QLatin1String(SimulatedCompany::server),
             QStringLiteral("SAPCompanyDatabase=") + company.path(),
             QStringLiteral("SAPUserName=") + QLatin1String(SimulatedCompany::user),
             QStringLiteral("SAPPassword=") + QLatin1String(SimulatedCompany::password),
             QStringLiteral("SAPDBUser=") + QLatin1String(SimulatedCompany::dbUser),
             QStringLiteral("SAPDBPassword=") + QLatin1String(SimulatedCompany::dbPassword)});
    }

    void inTill(const QString &sql)
    {
        Database db;
        db.open(QDir(folder.dataPath()).filePath(QStringLiteral("BrastelPOS.mdb")));
        db.Execute(sql, dbFailOnError);
    }

    // A closed credit sale of product A1 to the customer.
    void creditSale(const QString &prefix, int id, const QString &customer, const QString &name, double amount)
    {
        creditSales(prefix, {{id, customer, name, amount}});
    }
    struct Sale
    {
        int id;
        QString customer;
        QString name;
        double amount;
    };
    void creditSales(const QString &prefix, const std::vector<Sale> &sales)
    {
        std::vector<DataSetRow> rows, lines;
        for (const Sale &s : sales) {
            rows.push_back({{"ID", s.id},
                            {"PointID", QStringLiteral("Kasse %1").arg(prefix.mid(1, 1))},
                            {"SalesType", 2},
                            {"SalesDate", 20261214},
                            {"CustomerID", s.customer},
                            {"CustomerName", s.name}});
            lines.push_back({{"SalesID", s.id}, {"TransType", 1}, {"ProductID", "A1"}, {"Description", "A1"},
                             {"Qty", 1.0}, {"Amount", s.amount}, {"Discount", 0.0}, {"SalesAccount", 3000}});
            lines.push_back({{"SalesID", s.id}, {"TransType", 13}, {"ProductID", "Kreditt"}, {"Amount", -s.amount}});
            lines.push_back({{"SalesID", s.id}, {"TransType", 0}, {"ProductID", "TOTAL"}, {"Description", "TOTAL"},
                             {"Qty", 1.0}, {"Amount", s.amount}});
        }
        test::saveDataSet(salesTable(true), rows, folder.file(prefix + QStringLiteral("DayEndSales.XML")));
        test::saveDataSet(salesLinesTable(true), lines, folder.file(prefix + QStringLiteral("DayEndSalesLines.XML")));
    }

    // Every listed data set selected and started; what stays listed.
    QStringList start()
    {
        const QString cwd = QDir::currentPath();
        {
            ScopedPrompt scoped(op);
            bindSapRoutines();
            FrmServerMain &window = Main(folder.path());
            for (int i = 0; i < window.ListDayEnd.ListCount(); ++i)
                window.ListDayEnd.setSelected(i, true);
            window.btStart_Click();
            closeServerWindow();
            resetSapSession();
            resetServerState();
        }
        QDir::setCurrent(cwd);
        return dataSetEntries(folder.path(), matchingFiles(folder.path(), QString()));
    }

    QString told(const QString &text) const
    {
        for (const QString &t : op.told)
            if (t.contains(text))
                return t;
        return QString();
    }
    // The delivery notes, "customer|sale|total".
    QStringList deliveryNotes() const
    {
        QStringList out;
        const qint64 n = company.count(QStringLiteral("ODLN"));
        for (qint64 i = 1; i <= n; ++i)
            out << company
                       .scalar(QStringLiteral("SELECT CardCode || '|' || Ref1 || '|' || DocTotal FROM ODLN "
                                              "ORDER BY DocEntry LIMIT 1 OFFSET %1")
                                   .arg(i - 1))
                       .toText();
        return out;
    }

    SimulatedCompany company;
    test::ServerFolder folder;
    TestClock clock{QDateTime(QDate(2026, 12, 14), QTime(18, 30))};
    Operator op;
};

TEST_F(SapCustomerNumbersTest, TwoTillsCustomersOfOneNumberAreAskedAboutAndANewCustomerIsMadeFromTheDataSet)
{
    // Till 1's new customer in the register beside the server; till 2 made
    // its own 20005 in a register of its own, and 30002, which no one has.
    inTill(QStringLiteral("INSERT INTO Customers (ID, Name, Status) VALUES ('20005', 'Ny Kunde Kasse 1', 1)"));
    creditSale(QStringLiteral("K1_"), 1, QStringLiteral("20005"), QStringLiteral("Ny Kunde Kasse 1"), 120);
    creditSales(QStringLiteral("K2_"), {{1, QStringLiteral("20005"), QStringLiteral("Ny Kunde Kasse 2"), 50.6},
                                        {2, QStringLiteral("30002"), QStringLiteral("Kunde Laget På Kasse 2"), 158.9}});

    // Avbryt: nothing of till 2's data set is posted or made.
    const QString clashQuestion = QString::fromUtf8("Samme kundenummer står trolig for to forskjellige kunder");
    op.answers = {{clashQuestion, MsgResult::Cancel}};
    EXPECT_EQ(start(), QStringList{QStringLiteral("K2_")});
    const QString clash = told(clashQuestion);
    EXPECT_TRUE(clash.contains(QString::fromUtf8("kunde 20005 heter 'Ny Kunde Kasse 1' i regnskapet, der kassen "
                                                 "'Kasse 1' laget den, men salg fra kassen 'Kasse 2' har et annet "
                                                 "navn:\nKunde 20005 'Ny Kunde Kasse 2' (bong nr. 1 50,60)\n\nJa: "
                                                 "det er to kunder. Kunden fra kassen 'Kasse 2' opprettes i "
                                                 "regnskapet som kunde 30003 'Ny Kunde Kasse 2'")))
        << op.told.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_EQ(op.told.count(TransferQuestion), 1);
    EXPECT_EQ(deliveryNotes(), QStringList{QStringLiteral("20005|1|120.0")});
    EXPECT_EQ(company.count(QStringLiteral("OCRD WHERE CardCode IN ('30002', '30003')")), 0);

    // Ja: till 2's customer is a customer of its own in the company, under a
    // free number, and 30002 is made from the data set's number and name.
    op.told.clear();
    op.answers = {{clashQuestion, MsgResult::Yes}};
    EXPECT_TRUE(start().isEmpty()) << op.told.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_EQ(told(QString::fromUtf8("Regnskapet mangler")), QString());
    EXPECT_EQ(deliveryNotes(), (QStringList{QStringLiteral("20005|1|120.0"), QStringLiteral("30003|1|50.6"),
                                            QStringLiteral("30002|2|158.9")}));
    for (const auto &[code, name] : {std::pair{"20005", "Ny Kunde Kasse 1"}, std::pair{"30003", "Ny Kunde Kasse 2"},
                                     std::pair{"30002", "Kunde Laget På Kasse 2"}})
        EXPECT_EQ(company.scalar(QStringLiteral("SELECT CardName FROM OCRD WHERE CardCode = '%1'").arg(code)).toText(),
                  QString::fromUtf8(name));

    // Till 2's next day: its 20005 goes to 30003 without a question.
    op.told.clear();
    op.answers.clear();
    creditSales(QStringLiteral("K2_"), {{3, QStringLiteral("20005"), QStringLiteral("Ny Kunde Kasse 2"), 10},
                                        {4, QStringLiteral("30002"), QStringLiteral("Kunde Laget På Kasse 2"), 20}});
    EXPECT_TRUE(start().isEmpty()) << op.told.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_EQ(told(clashQuestion), QString());
    EXPECT_EQ(deliveryNotes().mid(3), (QStringList{QStringLiteral("30003|3|10.0"), QStringLiteral("30002|4|20.0")}));
}

// Names the books know a number by are no clash: the company's before the
// synchronisation renamed a customer the till changed, its name after it,
// and the register's, whatever the case and the blanks.
TEST_F(SapCustomerNumbersTest, ANameTheBooksKnowIsNoClash)
{
    // Another till's own cash customer: its cash sales carry the marker.
    {
        Database db;
        db.open(company.path());
        erp::addPartner(db, QStringLiteral("10009"), QStringLiteral("Kontantkunde Kasse 2"), QStringLiteral("1500"));
    }
    inTill(QStringLiteral("INSERT INTO Customers (ID, Name, Status) VALUES ('10001', 'Nordlys Bygg og Anlegg AS', 2)"));
    inTill(QStringLiteral("INSERT INTO Customers (ID, Name, Status) VALUES ('10002', 'Fjellheim Elektro AS', 0)"));
    creditSales(QStringLiteral("K1_"), {{1, QStringLiteral("10001"), QStringLiteral("Nordlys Bygg AS"), 100},
                                        {2, QStringLiteral("10001"), QStringLiteral("nordlys bygg  og anlegg as"), 200},
                                        {3, QStringLiteral("10002"), QStringLiteral("Fjellheim Elektro AS"), 300},
                                        {4, QStringLiteral("10000"), QStringLiteral("<KONTANTSALG>"), 400},
                                        {5, QStringLiteral("10009"), QStringLiteral("<KONTANTSALG>"), 500}});
    EXPECT_TRUE(start().isEmpty()) << op.told.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_EQ(company.count(QStringLiteral("ODLN")), 5);
}

// An SAP company's account codes are texts: a segmented account in the
// settings ("1900-01") takes the cash as it stands, with no question.
TEST_F(SapCustomerNumbersTest, ASegmentedAccountInTheSettingsTakesTheMoney)
{
    inTill(QStringLiteral("UPDATE Options SET CashAccount = '1900-01'"));
    {
        Database db;
        db.open(company.path());
        erp::addAccount(db, QStringLiteral("1900-01"), QStringLiteral("Kontanter butikk 1"));
    }
    std::vector<DataSetRow> rows{{{"ID", 1},
                                  {"PointID", "Kasse 1"},
                                  {"SalesType", 1},
                                  {"SalesDate", 20261214},
                                  {"CustomerID", "10000"},
                                  {"CustomerName", "<KONTANTSALG>"}}};
    std::vector<DataSetRow> lines{
        {{"SalesID", 1}, {"TransType", 1}, {"ProductID", "A1"}, {"Description", "A1"}, {"Qty", 1.0},
         {"Amount", 80.0}, {"Discount", 0.0}, {"SalesAccount", 3000}},
        {{"SalesID", 1}, {"TransType", 10}, {"ProductID", "Kontant"}, {"Amount", -100.0}},
        {{"SalesID", 1}, {"TransType", 11}, {"ProductID", "Tilbake"}, {"Amount", 20.0}},
        {{"SalesID", 1}, {"TransType", 0}, {"ProductID", "TOTAL"}, {"Description", "TOTAL"}, {"Qty", 1.0},
         {"Amount", 80.0}}};
    test::saveDataSet(salesTable(true), rows, folder.file(QStringLiteral("K1_DayEndSales.XML")));
    test::saveDataSet(salesLinesTable(true), lines, folder.file(QStringLiteral("K1_DayEndSalesLines.XML")));
    {
        Database db;
        db.open(company.path());
        erp::addPartner(db, QStringLiteral("10000"), QStringLiteral("Kontantkunde"), QStringLiteral("1500"));
    }

    EXPECT_TRUE(start().isEmpty()) << op.told.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_EQ(told(QStringLiteral("Mangler kontonummer")), QString());
    EXPECT_EQ(company.scalar(QStringLiteral("SELECT SUM(Debit - Credit) FROM JDT1 WHERE Account = '1900-01'")).toDouble(),
              80.0);
}

} // namespace
} // namespace br
