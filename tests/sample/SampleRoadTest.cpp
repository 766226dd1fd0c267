// The README's road on the sample, end to end: the set-up tool makes the
// sample shop and the sample company, a day of sales is sold through the
// main window's model with the till's own routines, the XML day-end hands
// the day to the day-end server, and the server posts it, on the SAP road
// to the sample company, on the Visma road to the order and voucher files.
// Every sale must arrive with no hand edit of either sample.

#include "sales/Codes.h"
#include "core/Connections.h"
#include "sale/CustomerEntry.h"
#include "sale/FrmEditValue.h"
#include "sale/LineEditing.h"
#include "devices/FrmBAXI.h"
#include "export/XmlDayEnd.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/INIClass.h"
#include "print/PrintSystem.h"
#include "ScriptedPrompt.h"
#include "core/Startup.h"
#include "tender/AccountTenders.h"
#include "tender/Tenders.h"
#include "TestClock.h"
#include "TestHelpers.h"
#include "TillOnFolder.h"
#include "app/TillRoutines.h"
#include "VoucherLines.h"

#include "dayendserver/FrmServerMain.h"
#include "dayendserver/ServerRoutines.h"
#include "dayendserver/ServerStartup.h"
#include "dayendserver/ServerState.h"
#include "sap/SapRoutines.h"
#include "sap/SapSession.h"
#include "visma/DayEndVisma.h"
#include "visma/VismaRoutines.h"

#include "db/Database.h"
#include "db/Recordset.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace br {
namespace {

using test::T;
using test::voucherLines;

const QString ServerQuestion = T("Skal transaksjonsfilene renames og merkes som overført?");

// What the till sold, per sale: its kind and the amounts the accounting
// system must receive.
struct SoldSale
{
    qint64 id = 0;
    int salesType = 0;
    QString customer;    // as stored by the till
    double products = 0; // the product lines' total
};

class SampleRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The README's two commands.
        runTool({T("--create-sample"), dataFolder()});
        runTool({T("--create-sample-company"), T("sapsrv"), T("manager"), T("sa"),
                 QDir(dataFolder()).filePath(T("SBODemo.sqlite"))},
                T("Hemmelig1\nDb-hemmelig\n"));
        // The day-end hands the day over as a data set.
        appendSetting(QDir(dataFolder()).filePath(T("BrastelPOS.ini")), {T("XMLDayEnd=1")});
        ASSERT_TRUE(QDir(dir.path()).mkdir(T("server")));
    }

    void TearDown() override
    {
        closeServerWindow();
        resetSapSession();
        resetServerState();
        endTill();
    }

    void runTool(const QStringList &args, const QString &input = QString())
    {
        QProcess tool;
        tool.start(QString::fromUtf8(BR_SETUP_PROGRAM), args);
        ASSERT_TRUE(tool.waitForStarted(10000));
        tool.write(input.toUtf8());
        tool.closeWriteChannel();
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

    static void appendSetting(const QString &file, const QStringList &lines)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::Append)) << file.toStdString();
        for (const QString &line : lines)
            f.write(line.toLatin1() + "\r\n");
    }

    QString dataFolder() const { return dir.filePath(T("data")); }
    QString serverFolder() const { return dir.filePath(T("server")); }

    // ---- The till ----

    void startTill()
    {
        test::startTillOn(dataFolder());
        resetFrmMain();
        auto printers = std::make_unique<RecordingPrintSystem>();
        printers->printers = {{T("Laser"), false}, {T("EPSON_TM_T20"), true}};
        printers->defaultName = T("Laser");
        previousPrintSystem = replacePrintSystem(std::move(printers));
        tillRunning = true;
        // The window's load starts the first sale, as every close starts the next.
        frmMain().Form_Load();
    }

    void endTill()
    {
        if (!tillRunning)
            return;
        replacePrintSystem(std::move(previousPrintSystem));
        resetFrmMain();
        resetGlobalState();
        tillRunning = false;
    }

    void scan(const char *product)
    {
        FrmMain &w = frmMain();
        w.tbProductID.SetFocus();
        w.tbProductID.setText(QString());
        w.typeKeys(tillScalar(T("SELECT BarCode FROM Products WHERE ID = ?"), {T(product)}).toText() + T("\r"));
    }

    Value tillScalar(const QString &sql, const std::vector<Value> &params = {})
    {
        auto rs = gs().db->OpenRecordset(sql, params, dbOpenSnapshot);
        return rs->Eof() ? Value() : rs->value(0);
    }

    // The day: cash with change for goods at both VAT rates, a card through
    // the terminal's simulator, a gift card, a return paid back in cash, and
    // a credit sale to the office customer with its price rule.
    void sellTheDay()
    {
        startTill();
        // Cash: coffee (15 %) and a notebook (25 %), 108,90 rounded to 109.
        scan("1001");
        scan("2001");
        script.expectInput(T("Kontanter (NOK):"), T("200")).withDefault(T("109,00"));
        EditCash();

        // Card: smoked salmon, a Visa card through the simulator.
        scan("1010");
        script.expectInput(T("Belast bankkort med:"), T("90,00")).withDefault(T("90,00"));
        script.expectForm<FrmBAXI>(T("frmBAXI"), [](FrmBAXI &) {}).modal(false);
        EditBank();

        // Gift card: batteries and candles.
        scan("3004");
        scan("3003");
        script.expectInput(T("Belast Gavekort med:"), T("128,00")).withDefault(T("128,00"));
        EditCard1();

        // A return: one pack of coffee back, the money back in cash.
        script.expectForm<FrmEditValue>(T("frmEditValue"), [](FrmEditValue &f) { f.typeKeys(T("-1\r")); }).modal();
        EditQty();
        script.expectMessage(T("Skal varen legges inn igjen på lager?"), MsgResult::Yes);
        scan("1001");
        script.expectInput(T("Kontanter (NOK):"), T("-60")).withDefault(T("-60,00"));
        EditCash();

        // Credit: the office customer, whose price rule takes 10 % off office supplies.
        script.expectMessage(T("Skal salget rekalkuleres og priser overskrives?"), MsgResult::Yes);
        frmMain().tbCustNo.setText(T("10001"));
        bool cancel = false;
        tbCustNo_Validate(cancel);
        scan("2007");
        scan("1004");
        script.expectMessage(T("Skal dette registreres på kreditt?"), MsgResult::Yes);
        cmdCredit_Click();
        script.verify();

        auto rs = gs().db->OpenRecordset(
            T("SELECT Sales.ID, Sales.SalesType, Sales.CustomerID, (SELECT SUM(Amount) FROM SalesLines WHERE "
              "SalesID = Sales.ID AND TransType IN (1, 2)) FROM Sales ORDER BY Sales.ID"),
            dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            sold.push_back({rs->value(0).toInteger(), int(rs->value(1).toInteger()), rs->value(2).toText(),
                            rs->value(3).toDouble()});
        ASSERT_EQ(sold.size(), 5u);

        // The XML day-end of the day: the data set in the data folder.
        XmlDayEndInput in;
        in.day.firstDate = in.day.lastDate = clock.now().date();
        in.day.orders = true;
        script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
        script.expectMessage(T("Skal transaksjonene merkes som overført?"), MsgResult::Yes);
        RunXmlDayEnd(in);
        script.verify();
        endTill();
    }

    // The data set moved to the server's folder, and the server's copy of
    // the till's settings with the road's own lines.
    void handOver(const QStringList &serverSettings)
    {
        const QDir data(dataFolder());
        QStringList moved;
        for (const QString &name : data.entryList({T("*DayEnd*.XML")}, QDir::Files)) {
            ASSERT_TRUE(QFile::rename(data.filePath(name), QDir(serverFolder()).filePath(name))) << name.toStdString();
            moved << name;
        }
        ASSERT_TRUE(moved.contains(T("DayEndSales.XML"))) << moved.join(' ').toStdString();
        const QString settings = QDir(serverFolder()).filePath(T("BrastelPOS.ini"));
        ASSERT_TRUE(QFile::copy(data.filePath(T("BrastelPOS.ini")), settings));
        appendSetting(settings, serverSettings);
    }

    // The server started on its folder, the data set selected and started,
    // the question answered Yes; the log it wrote.
    QStringList runServer(const std::function<void()> &logon = {})
    {
        bindServerRoutines();
        bindVismaRoutines();
        bindSapRoutines();
        script.expectForm(T("frmMain"), [](Form &) {});
        FrmServerMain &window = Main(serverFolder());
        setVismaLog([&window](const QString &line) { window.List.AddItem(line); });
        EXPECT_EQ(window.ListDayEnd.items(), QStringList{T("<Uten navn>")});
        if (logon)
            logon();
        script.expectMessage(ServerQuestion, MsgResult::Yes);
        // The list read again after the run.
        script.expectMessage(T("Ingen filer er klare for overføring."), MsgResult::OK);
        window.ListDayEnd.setSelected(0, true);
        window.btStart_Click();
        script.verify();
        const QStringList log = window.List.items();
        EXPECT_EQ(window.ListDayEnd.ListCount(), 0) << "the data set is archived";
        setVismaLog({});
        return log;
    }

    QTemporaryDir dir;
    TestClock clock{QDateTime(QDate(2024, 3, 5), QTime(10, 15, 0))};
    ScriptedPrompt script;
    ScopedPrompt prompts{script};
    std::unique_ptr<PrintSystem> previousPrintSystem;
    bool tillRunning = false;
    std::vector<SoldSale> sold;
};

// A look into a database's file from outside (what is committed).
class DatabaseFile
{
public:
    explicit DatabaseFile(const QString &path) { m_db.open(path, Database::OpenMode::ReadOnly); }
    std::vector<std::vector<Value>> rows(const QString &sql, const std::vector<Value> &params = {})
    {
        std::vector<std::vector<Value>> out;
        for (auto rs = m_db.OpenRecordset(sql, params, dbOpenSnapshot); !rs->Eof(); rs->MoveNext()) {
            std::vector<Value> row;
            for (int i = 0; i < rs->fieldCount(); ++i)
                row.push_back(rs->value(i));
            out.push_back(std::move(row));
        }
        return out;
    }

private:
    Database m_db;
};

// What the register names, the company holds: each product as an item of
// the same name and prices, each customer as a partner of the same number
// and name (the cash customer among them), and every account the settings
// and products post to.
TEST_F(SampleRoad, TheSampleCompanyHoldsWhatTheSampleRegisterNames)
{
    DatabaseFile till(QDir(dataFolder()).filePath(T("BrastelPOS.mdb")));
    DatabaseFile company(QDir(dataFolder()).filePath(T("SBODemo.sqlite")));

    const std::vector<Value> options =
        till.rows(T("SELECT DefaultCustomerID, SAPSalesPriceList, SAPCostPriceList, CashAccount, BankAccount, "
                    "Card1Account, Card2Account, Card3Account, Card4Account, Card5Account, Card6Account, "
                    "Card7Account, IOUAccount, SalesAccount, Long1, DebitCostAccount, CreditCostAccount, "
                    "DifferenceAccount, DetailedCustomerTransactionsAccount FROM Options"))
            .at(0);
    // 0 or nothing: no account (the unnamed card keys).
    std::set<QString> accounts;
    for (std::size_t i = 3; i < options.size(); ++i) {
        const QString account = options[i].isNull() ? QString() : options[i].toText().trimmed();
        if (!account.isEmpty() && account != QLatin1String("0"))
            accounts.insert(account);
    }

    const auto products = till.rows(T("SELECT ID, Description, Price, CostPrice, SalesAccount FROM Products"));
    ASSERT_FALSE(products.empty());
    for (const auto &p : products) {
        SCOPED_TRACE(p[0].toText().toStdString());
        const auto item = company.rows(T("SELECT ItemName, (SELECT Price FROM ITM1 WHERE ItemCode = ? AND "
                                         "PriceList = ?), (SELECT Price FROM ITM1 WHERE ItemCode = ? AND PriceList = "
                                         "?) FROM OITM WHERE ItemCode = ?"),
                                       {p[0], options[1], p[0], options[2], p[0]});
        ASSERT_EQ(item.size(), 1u);
        EXPECT_EQ(item[0][0].toText(), p[1].toText());
        EXPECT_DOUBLE_EQ(item[0][1].toDouble(), p[2].toDouble());
        EXPECT_DOUBLE_EQ(item[0][2].toDouble(), p[3].toDouble());
        accounts.insert(p[4].toText());
    }

    const auto customers = till.rows(T("SELECT ID, Name FROM Customers"));
    EXPECT_EQ(company.rows(T("SELECT CardCode FROM OCRD")).size(), customers.size());
    bool cashCustomer = false;
    for (const auto &c : customers) {
        SCOPED_TRACE(c[0].toText().toStdString());
        const auto partner = company.rows(T("SELECT CardName, DebPayAcct FROM OCRD WHERE CardCode = ?"),
                                          {Value(c[0].toText())});
        ASSERT_EQ(partner.size(), 1u);
        EXPECT_EQ(partner[0][0].toText(), c[1].toText());
        accounts.insert(partner[0][1].toText());
        cashCustomer = cashCustomer || c[0].toText() == options[0].toText();
    }
    EXPECT_TRUE(cashCustomer) << "the default customer " << options[0].toText().toStdString() << " is a customer";

    EXPECT_TRUE(accounts.count(T("3010")) && accounts.count(T("2900")) && accounts.count(T("7740")));
    for (const QString &account : accounts)
        EXPECT_EQ(company.rows(T("SELECT AcctCode FROM OACT WHERE AcctCode = ?"), {Value(account)}).size(), 1u)
            << account.toStdString();
}

TEST_F(SampleRoad, TheSapRoadPostsEverySaleOfTheDayToTheSampleCompany)
{
    sellTheDay();
    if (HasFatalFailure())
        return;
    // The README's lines for the server; the passwords are asked at the logon.
    handOver({T("AccountingSystem=SAP"), T("SAPServer=sapsrv"), T("SAPCompanyDatabase=SBODemo.sqlite"),
              T("SAPUserName=manager"), T("SAPPassword="), T("SAPUseTrusted=0"), T("SAPDBUser=sa"),
              T("SAPDBPassword=")});
    if (HasFatalFailure())
        return;
    const QStringList log = runServer([this] {
        script.expectInput(T("MSSQL passord?"), T("Db-hemmelig")).masked();
        script.expectInput(T("Passord for 'manager'?"), T("Hemmelig1")).masked();
    });
    for (const QString &line : log)
        EXPECT_FALSE(line.contains(T("MED FEIL"))) << line.toStdString();

    DatabaseFile company(QDir(dataFolder()).filePath(T("SBODemo.sqlite")));
    // One document per sale: invoices for the paid sales, a credit note for
    // the return, a delivery note for the credit sale; each to the right
    // partner, with the sale's product total.
    const std::map<QString, QString> linesOf{{T("OINV"), T("INV1")}, {T("ORIN"), T("RIN1")}, {T("ODLN"), T("DLN1")}};
    std::map<qint64, std::pair<QString, QString>> documents; // sale -> kind, partner
    for (const auto &[head, lines] : linesOf) {
        for (const auto &row : company.rows(T("SELECT Ref1, CardCode, (SELECT SUM(GTotal) FROM %1 "
                                              "WHERE %1.DocEntry = %2.DocEntry) FROM %2")
                                                .arg(lines, head))) {
            const qint64 sale = row[0].toInteger();
            EXPECT_TRUE(documents.emplace(sale, std::pair{head, row[1].toText()}).second) << "sale " << sale;
            for (const SoldSale &s : sold) {
                if (s.id == sale) {
                    EXPECT_NEAR(std::abs(row[2].toDouble()), std::abs(s.products), 0.005) << "sale " << sale;
                }
            }
        }
    }
    ASSERT_EQ(documents.size(), sold.size());
    for (const SoldSale &s : sold) {
        SCOPED_TRACE(s.id);
        const auto &[kind, partner] = documents[s.id];
        EXPECT_EQ(partner, s.customer);
        if (s.salesType == code(SalesTypeCode::Credit)) {
            EXPECT_EQ(kind, T("ODLN"));
            EXPECT_EQ(partner, T("10001"));
        } else {
            EXPECT_EQ(kind, s.products > 0 ? T("OINV") : T("ORIN"));
            EXPECT_EQ(partner, T("10000")) << "a cash sale goes to the cash customer";
        }
    }

    // Each tender a journal entry against the customer's receivable account,
    // and each sale's rounding one against the rounding account; every
    // entry balances.
    const auto entries =
        company.rows(T("SELECT TransId, SUM(Debit), SUM(Credit), COUNT(*) FROM JDT1 GROUP BY TransId"));
    EXPECT_EQ(entries.size(), 8u) << "the cash and its change, the card, the gift card, the cash paid back, and the "
                                     "rounding of the cash sale, the card sale and the return";
    for (const auto &e : entries) {
        SCOPED_TRACE(e[0].toInteger());
        EXPECT_EQ(e[3].toInteger(), 2);
        EXPECT_NEAR(e[1].toDouble(), e[2].toDouble(), 0.005);
    }
    std::map<QString, double> balance;
    for (const auto &row : company.rows(T("SELECT Account, SUM(Debit) - SUM(Credit) FROM JDT1 GROUP BY Account")))
        balance[row[0].toText()] = std::round(row[1].toDouble() * 100) / 100;
    // The cash customer's account is square: what was paid less the
    // rounding is what the documents hold.
    EXPECT_EQ(balance, (std::map<QString, double>{{T("1500"), -266.9},
                                                  {T("1900"), 109.0 - 60.0},
                                                  {T("1940"), 90.0},
                                                  {T("2900"), 128.0},
                                                  {T("7740"), -0.1}}));
}

TEST_F(SampleRoad, TheVismaRoadWritesEverySaleOfTheDayToTheOrderAndVoucherFiles)
{
    sellTheDay();
    if (HasFatalFailure())
        return;
    handOver({});
    if (HasFatalFailure())
        return;
    const QStringList log = runServer();
    for (const QString &line : log)
        EXPECT_FALSE(line.contains(T("MED FEIL"))) << line.toStdString();

    // An order per sale, to the sale's customer.
    const QByteArray orders = test::fileBytes(QDir(dataFolder()).filePath(T("ordre.edi")));
    std::map<qint64, QString> customerOf;
    for (const QByteArray &raw : orders.split('\n')) {
        const QStringList f = QString::fromLatin1(raw).split(QLatin1Char(';'));
        if (f.value(0) == QLatin1String("H"))
            customerOf[f.value(34).trimmed().toLongLong()] = f.value(6).trimmed();
    }
    ASSERT_EQ(customerOf.size(), sold.size()) << orders.toStdString();
    for (const SoldSale &s : sold) {
        EXPECT_EQ(customerOf[s.id], s.customer) << s.id;
        EXPECT_EQ(customerOf[s.id], s.salesType == code(SalesTypeCode::Credit) ? T("10001") : T("10000")) << s.id;
    }

    // The day's vouchers on the sample's accounts, balanced.
    const QByteArray file = test::fileBytes(QDir(dataFolder()).filePath(T("bilag.txt")));
    double debit = 0;
    double credit = 0;
    std::map<QString, std::set<qint64>> accountsOf;
    for (const test::VoucherLine &row : voucherLines(file)) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_TRUE(row.debit > 0 || row.credit > 0) << "a row on account 0";
        if (row.debit > 0)
            debit += row.amount;
        if (row.credit > 0)
            credit += row.amount;
        accountsOf[row.text].insert(row.debit > 0 ? row.debit : row.credit);
    }
    EXPECT_NEAR(debit, credit, 0.005) << file.toStdString();
    EXPECT_EQ(accountsOf, (std::map<QString, std::set<qint64>>{{T("Salg"), {3000, 3010}},
                                                               {T("Avrunding"), {7740}},
                                                               {T("Kontanter"), {1900}},
                                                               {T("Tilbake"), {1900}},
                                                               {T("Visa"), {1940}},
                                                               {T("Gavekort"), {2900}},
                                                               {T("Kredittsalg"), {10001}}}))
        << file.toStdString();
}

} // namespace
} // namespace br
