#include "DataSetRows.h"
#include "DesktopPrograms.h"
#include "XDesktop.h"

#include "base/Password.h"
#include "core/NewDatabase.h"
#include "db/Database.h"
#include "erp/CompanyStore.h"
#include "recordset/PersistedRecordset.h"
#include "sales/SalesTables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace br::test {
namespace {

using Manager = XDesktop::WindowManager;
using Row = DataSetRow;

const char *const CompanyFile = "SBODemo.sqlite";

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    out.write(bytes);
}

// The day-end server's program folder: the program itself (a program's
// folder is its executable's), the settings, a till database and the
// company in "data", and one data set "K1" of one cash sale. The company
// user's name is not in the settings, so the server asks for it.
class ServerSite
{
public:
    // `clash`: the register beside the server made customer 20005 (Kasse 1,
    // not yet sent), and the data set is Kasse 2's credit sale to its own
    // customer 20005.
    explicit ServerSite(bool clash = false)
    {
        const QDir root(dir.path());
        const QString data = root.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        program = root.filePath(QStringLiteral("BRDayEndServer"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(BR_SERVER_PROGRAM), program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const QString till = QDir(data).filePath(QStringLiteral("BrastelPOS.mdb"));
        CreateNewDatabase(till, true);
        {
            Database db;
            db.open(till);
            db.Execute(QStringLiteral("UPDATE Options SET CashAccount = '1900', DefaultCustomerID = '10000', "
                                      "SalesAccount = 3000, DeptNo = 'AVD1'"),
                       dbFailOnError);
        }
        if (clash) {
            Database db;
            db.open(till);
            db.Execute(QStringLiteral("INSERT INTO Customers (ID, Name, Status) VALUES ('20005', 'Ny Kunde Kasse 1', 1)"),
                       dbFailOnError);
        }
        const QString company = QDir(data).filePath(QLatin1String(CompanyFile));
        erp::createCompanyDatabase(company, {QStringLiteral("sapsrv"), QStringLiteral("Testfirma AS"),
                                             QStringLiteral("1500"), 1000});
        {
            Database db;
            db.open(company);
            erp::fillTestCompany(db);
            erp::addUser(db, QStringLiteral("manager"), EncodePassword(QStringLiteral("Hemmelig1"), 1000));
            erp::addDatabaseLogin(db, QStringLiteral("sa"), EncodePassword(QStringLiteral("Db-hemmelig"), 1000));
        }
        saveDataSet(salesTable(true),
                    {clash ? Row{{"ID", 1}, {"PointID", "Kasse 2"}, {"SalesType", 2}, {"SalesDate", 20261214},
                                 {"CustomerID", "20005"}, {"CustomerName", "Ny Kunde Kasse 2"}}
                           : Row{{"ID", 1}, {"SalesType", 1}, {"SalesDate", 20261214}, {"CustomerID", "10001"},
                                 {"CustomerName", "Nordlys Bygg AS"}}},
                    root.filePath(QStringLiteral("K1DayEndSales.XML")));
        saveDataSet(salesLinesTable(true),
                    {Row{{"SalesID", 1}, {"TransType", 1}, {"ProductID", "A1"}, {"Description", "A1"}, {"Qty", 2.0},
                         {"Amount", 250.0}, {"Discount", 0.0}, {"SalesAccount", 3000}},
                     Row{{"SalesID", 1}, {"TransType", clash ? 13 : 10}, {"Amount", -250.0}},
                     Row{{"SalesID", 1}, {"TransType", 0}, {"ProductID", "TOTAL"}, {"Description", "TOTAL"},
                         {"Amount", 250.0}}},
                    root.filePath(QStringLiteral("K1DayEndSalesLines.XML")));

        const QStringList settings{
            QStringLiteral("Datapath=") + data,
            QStringLiteral("PointID=Kasse 1"),
            QStringLiteral("AccountingSystem=SAP"),
            QStringLiteral("SAPServer=sapsrv"),
            QStringLiteral("SAPCompanyDatabase=") + QLatin1String(CompanyFile),
            QStringLiteral("SAPDBUser=sa"),
            QStringLiteral("SAPDBPassword=Db-hemmelig"),
        };
        writeFile(root.filePath(QStringLiteral("BrastelPOS.ini")),
                  ("[General]\r\n" + settings.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        writeFile(root.filePath(QStringLiteral("BRDayEndServer.ini")), "[General]\r\n");
    }

    qint64 companyCount(const QString &table) const
    {
        return companyValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInteger();
    }
    Value companyValue(const QString &sql) const
    {
        Database db;
        db.open(QDir(dir.path()).filePath(QStringLiteral("data/") + QLatin1String(CompanyFile)),
                Database::OpenMode::ReadOnly);
        auto rs = db.OpenRecordset(sql, dbOpenSnapshot);
        return rs->Eof() ? Value::null() : rs->value(0);
    }

    QStringList dataSetFiles() const
    {
        return QDir(dir.path()).entryList({QStringLiteral("K1DayEnd*")}, QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
    QString program;
};

class ServerKeyboard : public ::testing::TestWithParam<Manager>
{
protected:
    void SetUp() override { ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString(); }

    void shot(const QString &name)
    {
        desktop.screenshot(screenshotPath(name + QLatin1Char('-') + XDesktop::name(GetParam()).replace(' ', '-')));
    }

    XDesktop desktop{GetParam()};
};

// The operator picks the data set with the keyboard and starts it with
// Enter, types the company user's name and password into their boxes and
// answers the run's question with Enter: the sale reaches the company once
// and the data set takes its done names.
TEST_P(ServerKeyboard, ARunIsAnsweredFromTheKeyboard)
{
    ServerSite site;
    ProgramOnDesktop server(desktop, site.dir.path());
    server.start(site.program);
    const QString window = QString::fromUtf8("Dagsoppgjør på server");
    const auto main = desktop.waitForFocus(window);
    ASSERT_TRUE(main) << desktop.state().toStdString() << "\n" << server.output().toStdString();
    desktop.watchKeyboard();
    // The window opens with the keys in the list of data sets: Space
    // selects its entry, and Enter is Start, the window's default button.
    shot(QStringLiteral("server-opened"));
    desktop.key(QStringLiteral("space"));
    shot(QStringLiteral("server-selected"));
    desktop.key(QStringLiteral("Return"));

    const QString logon = QString::fromUtf8("Pålogging");
    const auto user = desktop.waitForFocus(logon, {main->id});
    ASSERT_TRUE(user) << "the company user was not asked for: " << desktop.state().toStdString() << "\n"
                      << server.output().toStdString();
    shot(QStringLiteral("server-user"));
    desktop.type(QStringLiteral("manager"));
    desktop.key(QStringLiteral("Return"));
    const auto password = desktop.waitForFocus(logon, {main->id, user->id});
    ASSERT_TRUE(password) << "the password was not asked for";
    desktop.type(QStringLiteral("Hemmelig1"));
    desktop.key(QStringLiteral("Return"));

    const QString title = QString::fromUtf8("Dagsoppgjør for BrastelPOS (Kasse 1)");
    const auto question = desktop.waitForFocus(title, {main->id});
    ASSERT_TRUE(question) << "the run did not ask to archive: " << server.output().toStdString();
    shot(QStringLiteral("server-question"));
    desktop.key(QStringLiteral("Return"));
    // Then the window's word that no data set waits.
    const auto nothingLeft = desktop.waitForFocus(QStringLiteral("*"), {main->id, question->id});
    ASSERT_TRUE(nothingLeft);
    shot(QStringLiteral("server-after-run"));
    desktop.key(QStringLiteral("Return"));
    EXPECT_TRUE(desktop.waitForFocus(window));

    EXPECT_EQ(site.companyCount(QStringLiteral("OINV")), 1);
    EXPECT_EQ(site.companyCount(QStringLiteral("OJDT")), 1);
    EXPECT_EQ(site.dataSetFiles().filter(QStringLiteral(".ferdig ")).size(), 2) << site.dataSetFiles().join(QLatin1Char(',')).toStdString();

    // The keys went from box to box with no moment in no window.
    EXPECT_EQ(desktop.keyboardWithNoWindow(), "");

    // Escape closes the window, and the program ends.
    desktop.key(QStringLiteral("Escape"));
    EXPECT_EQ(server.waitForEnd(), 0) << server.output().toStdString();
}

// A customer number two tills made for two customers is asked about in a
// box whose Enter is Avbryt: Enter posts nothing and the data set stays
// listed; the next Start's J (Ja) makes the data set's customer a customer
// of its own in the company and posts the sale on it.
TEST_P(ServerKeyboard, TheQuestionAboutACustomerNumberOfTwoTillsIsAnsweredFromTheKeyboard)
{
    ServerSite site(true);
    ProgramOnDesktop server(desktop, site.dir.path());
    server.start(site.program);
    const QString window = QString::fromUtf8("Dagsoppgjør på server");
    const auto main = desktop.waitForFocus(window);
    ASSERT_TRUE(main) << desktop.state().toStdString() << "\n" << server.output().toStdString();
    const QString title = QString::fromUtf8("Dagsoppgjør for BrastelPOS (Kasse 1)");
    // Starts the listed data set, logs on, and waits for the question.
    // After a run the list is read again with no entry current: Home makes
    // its first entry current, and Space selects it.
    const auto startAndLogOn = [&]() -> std::optional<XDesktop::Window> {
        desktop.key(QStringLiteral("Home"));
        desktop.key(QStringLiteral("space"));
        desktop.key(QStringLiteral("Return"));
        const QString logon = QString::fromUtf8("Pålogging");
        const auto user = desktop.waitForFocus(logon, {main->id});
        if (!user)
            return std::nullopt;
        desktop.type(QStringLiteral("manager"));
        desktop.key(QStringLiteral("Return"));
        const auto password = desktop.waitForFocus(logon, {main->id, user->id});
        if (!password)
            return std::nullopt;
        desktop.type(QStringLiteral("Hemmelig1"));
        desktop.key(QStringLiteral("Return"));
        return desktop.waitForFocus(title, {main->id});
    };
    const auto clash = startAndLogOn();
    ASSERT_TRUE(clash) << "the number was not asked about: " << desktop.state().toStdString() << "\n"
                       << server.output().toStdString();
    shot(QStringLiteral("server-customer-clash"));
    desktop.key(QStringLiteral("Return"));
    // Avbryt ends the run with a line in the log and no further box.
    ASSERT_TRUE(desktop.waitForFocus(window)) << desktop.state().toStdString();
    EXPECT_EQ(site.companyCount(QStringLiteral("ODLN")) + site.companyCount(QStringLiteral("OINV")), 0);
    EXPECT_EQ(site.dataSetFiles().filter(QStringLiteral(".ferdig ")).size(), 0);
    shot(QStringLiteral("server-after-avbryt"));

    const auto again = startAndLogOn();
    ASSERT_TRUE(again) << desktop.state().toStdString() << "\n" << server.output().toStdString();
    desktop.key(QStringLiteral("j"));
    // Then the question whether to archive, answered with Enter.
    const auto archive = desktop.waitForFocus(title, {main->id, again->id});
    ASSERT_TRUE(archive) << desktop.state().toStdString() << "\n" << server.output().toStdString();
    desktop.key(QStringLiteral("Return"));
    // Then the window's word that no data set waits.
    const auto nothingLeft = desktop.waitForFocus(QStringLiteral("*"), {main->id, archive->id});
    ASSERT_TRUE(nothingLeft) << desktop.state().toStdString();
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(desktop.waitForFocus(window)) << desktop.state().toStdString();
    EXPECT_EQ(site.companyValue(QStringLiteral("SELECT CardName FROM OCRD WHERE CardCode = '20006'")).toText(),
              QStringLiteral("Ny Kunde Kasse 2"));
    EXPECT_EQ(site.companyValue(QStringLiteral("SELECT CardName FROM OCRD WHERE CardCode = '20005'")).toText(),
              QStringLiteral("Ny Kunde Kasse 1"));
    EXPECT_EQ(site.companyValue(QStringLiteral("SELECT CardCode FROM ODLN")).toText(), QStringLiteral("20006"));
    EXPECT_EQ(site.dataSetFiles().filter(QStringLiteral(".ferdig ")).size(), 2)
        << site.dataSetFiles().join(QLatin1Char(',')).toStdString();

    desktop.key(QStringLiteral("Escape"));
    EXPECT_EQ(server.waitForEnd(), 0) << server.output().toStdString();
}

// Alt+F4 closes the window, with the window manager or without one, and the
// program ends.
TEST_P(ServerKeyboard, AltF4EndsTheServer)
{
    ServerSite site;
    ProgramOnDesktop server(desktop, site.dir.path());
    server.start(site.program);
    ASSERT_TRUE(desktop.waitForFocus(QString::fromUtf8("Dagsoppgjør på server")))
        << desktop.state().toStdString() << "\n" << server.output().toStdString();
    desktop.key(QStringLiteral("alt+F4"));
    EXPECT_EQ(server.waitForEnd(10000), 0) << server.output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(, ServerKeyboard, ::testing::Values(Manager::Absent, Manager::Openbox), testName);

} // namespace
} // namespace br::test
