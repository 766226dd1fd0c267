#include "SapRunOperator.h"
#include "TillTexts.h"
#include "KillPoints.h"
#include "DataSetRows.h"
#include "ScriptedPrompt.h"
#include "SimulatedCompany.h"
#include "TestClock.h"

#include "sap/SapPostingReference.h"
#include "sap/SapRoutines.h"
#include "sap/SapSession.h"

#include "base/Password.h"
#include "core/NewDatabase.h"
#include "dayendserver/DataSetFiles.h"
#include "dayendserver/DataSetLedger.h"
#include "dayendserver/FrmServerMain.h"
#include "dayendserver/ServerStartup.h"
#include "dayendserver/ServerState.h"
#include "prompt/OperatorPrompt.h"
#include "recordset/PersistedRecordset.h"
#include "sales/SalesTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>

namespace br {
namespace {

using br::test::TransferQuestion;

using test::FaultMode;
using test::FaultPrompt;
using test::FaultRun;
using test::FaultSweep;
using test::FaultTally;
using test::KillOutcome;
using test::KillSweep;
using test::KillTally;
using test::SimulatedCompany;

using Row = std::map<QString, Value>;

using Operator = test::SapRunOperator;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        throw std::runtime_error(path.toStdString());
}

// The server's settings for a program folder whose data folder is "data".
void writeSettings(const QString &folder)
{
    const QStringList till{
        QStringLiteral("Datapath=") + QDir(folder).filePath(QStringLiteral("data")),
        QStringLiteral("PointID=Kasse 1"),
        QStringLiteral("AccountingSystem=SAP"),
        QStringLiteral("SAPServer=") + QLatin1String(SimulatedCompany::server),
        QStringLiteral("SAPCompanyDatabase=") + QLatin1String(SimulatedCompany::file),
        QStringLiteral("SAPUserName=") + QLatin1String(SimulatedCompany::user),
        QStringLiteral("SAPPassword=") + QLatin1String(SimulatedCompany::password),
        QStringLiteral("SAPDBUser=") + QLatin1String(SimulatedCompany::dbUser),
        QStringLiteral("SAPDBPassword=") + QLatin1String(SimulatedCompany::dbPassword),
    };
    writeFile(QDir(folder).filePath(QStringLiteral("BrastelPOS.ini")),
              ("[General]\r\n" + till.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    writeFile(QDir(folder).filePath(QStringLiteral("BRDayEndServer.ini")), "[General]\r\n");
}

// A Start on the folder as the operator makes it: the server started, every
// listed data set selected and run, the window closed.
void start(const QString &folder, Operator &op)
{
    const QString cwd = QDir::currentPath();
    ScopedPrompt scoped(op);
    TestClock clock{QDateTime(QDate(2026, 12, 14), QTime(18, 30, 5))};
    bindSapRoutines();
    FrmServerMain &window = Main(folder);
    for (int i = 0; i < window.ListDayEnd.ListCount(); ++i)
        window.ListDayEnd.setSelected(i, true);
    window.btStart_Click();
    for (int i = 0; i < window.List.ListCount(); ++i)
        op.told << window.List.List(i);
    closeServerWindow();
    resetSapSession();
    resetServerState();
    QDir::setCurrent(cwd);
}

// A copy of a site's program folder and its data folder in another folder,
// with the settings for that folder.
QString copySite(const QString &site, const QString &folder)
{
    for (const QString &sub : {QString(), QStringLiteral("data")}) {
        const QDir from(QDir(site).filePath(sub));
        QDir().mkpath(QDir(folder).filePath(sub));
        for (const QString &name : from.entryList(QDir::Files | QDir::Hidden))
            if (!QFile::copy(from.filePath(name), QDir(QDir(folder).filePath(sub)).filePath(name)))
                throw std::runtime_error(name.toStdString());
    }
    writeSettings(folder);
    return folder;
}

// One data set "K1" of four sales: an invoice and a credit note, each with
// a cash tender; a credit sale (a delivery note); a sale that pays an
// earlier invoice (a journal entry from the till's own lines). The till's
// database, the company and the server's database stand in "data", made
// once and copied for each run. With `masterData` the till also holds a new
// customer and a changed product for the synchronisation.
class Site
{
public:
    explicit Site(bool masterData = false)
    {
        const QString data = dir.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        const QString till = QDir(data).filePath(QStringLiteral("BrastelPOS.mdb"));
        CreateNewDatabase(till, true);
        {
            Database db;
            db.open(till);
            db.Execute(QStringLiteral("UPDATE Options SET CashAccount = '1900', DefaultCustomerID = '10000', "
                                      "SalesAccount = 3000, DeptNo = 'AVD1'"),
                       dbFailOnError);
            db.Execute(QStringLiteral("INSERT INTO Sales (ID, SalesType, SalesDate, CustomerID) "
                                      "VALUES (4, 1, 20261214, '10001')"),
                       dbFailOnError);
            db.Execute(QStringLiteral("INSERT INTO SalesLines (SalesID, LineNo, TransType, Amount, SalesDate) "
                                      "VALUES (4, 1, 15, 500, 20261214), (4, 2, 10, -500, 20261214)"),
                       dbFailOnError);
            if (masterData) {
                db.Execute(QStringLiteral("INSERT INTO Customers (ID, Name, Address1, Status) "
                                          "VALUES ('20001', 'Åsen Rør AS', 'Storgata 1', 1)"),
                           dbFailOnError);
                db.Execute(QStringLiteral("INSERT INTO Products (ID, Description, Price, Status) "
                                          "VALUES ('A1', 'Skrue 4x40 pakke', 129.5, 2)"),
                           dbFailOnError);
            }
        }

        const QString company = QDir(data).filePath(QLatin1String(SimulatedCompany::file));
        erp::createCompanyDatabase(company, {QString::fromLatin1(SimulatedCompany::server),
                                             QStringLiteral("Testfirma AS"), QStringLiteral("1500"), 1000});
        {
            Database db;
            db.open(company);
            erp::fillTestCompany(db);
            erp::addUser(db, QLatin1String(SimulatedCompany::user),
                         EncodePassword(QLatin1String(SimulatedCompany::password), 1000));
            erp::addDatabaseLogin(db, QLatin1String(SimulatedCompany::dbUser),
                                  EncodePassword(QLatin1String(SimulatedCompany::dbPassword), 1000));
        }

        // Each customer under its name in the company, as the till holds it.
        const auto sale = [](int id, int type, const char *customer) {
            return Row{{"ID", id}, {"SalesType", type}, {"SalesDate", 20261214}, {"CustomerID", customer},
                       {"CustomerName", QByteArray(customer) == "10001" ? "Nordlys Bygg AS" : "Fjellheim Elektro"}};
        };
        const auto product = [](int sale, int type, const char *item, double qty, double amount) {
            return Row{{"SalesID", sale}, {"TransType", type}, {"ProductID", item}, {"Description", item},
                       {"Qty", qty},      {"Amount", amount}, {"Discount", 0.0},   {"SalesAccount", 3000}};
        };
        const auto payment = [](int sale, int type, double amount) {
            return Row{{"SalesID", sale}, {"TransType", type}, {"Amount", amount}};
        };
        // The "TOTAL" line the till writes when it closes a sale.
        const auto total = [](int sale, double amount) {
            return Row{{"SalesID", sale}, {"TransType", 0}, {"ProductID", "TOTAL"}, {"Description", "TOTAL"},
                       {"Qty", 1.0},      {"Amount", amount}};
        };
        test::saveDataSet(salesTable(true), {sale(1, 1, "10001"), sale(2, 1, "10002"), sale(3, 2, "10001"), sale(4, 1, "10001")},
                 dir.filePath(QStringLiteral("K1DayEndSales.XML")));
        test::saveDataSet(salesLinesTable(true),
                 {product(1, 1, "A1", 2, 250), payment(1, 10, -250), total(1, 250), product(2, 2, "B7", -1, -40),
                  payment(2, 10, 40), total(2, -40), product(3, 1, "A1", 1, 100), total(3, 100), payment(4, 15, 500),
                  payment(4, 10, -500), total(4, 500)},
                 dir.filePath(QStringLiteral("K1DayEndSalesLines.XML")));
        reference = postingReference(dataSetHash(findDataSetFiles(dir.path(), QStringLiteral("K1"))));

        // A first start makes the server's own database.
        writeSettings(dir.path());
        Operator op;
        const QString cwd = QDir::currentPath();
        {
            ScopedPrompt scoped(op);
            Main(dir.path());
            closeServerWindow();
            resetServerState();
        }
        QDir::setCurrent(cwd);
    }

    // A fresh copy in a folder of its own.
    QString copy(const QString &folder) const { return copySite(dir.path(), folder); }

    QTemporaryDir dir;
    QString reference;
};

// What the company holds, rows joined by "|", in order.
QStringList companyRows(const QString &folder, const QString &sql)
{
    Database db;
    db.open(QDir(folder).filePath(QStringLiteral("data/") + QLatin1String(SimulatedCompany::file)),
            Database::OpenMode::ReadOnly);
    QStringList out;
    auto rs = db.OpenRecordset(sql, dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext()) {
        QStringList row;
        for (int i = 0; i < rs->fieldCount(); ++i)
            row << rs->value(i).toText();
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

const QString Documents = QStringLiteral("SELECT 'INV ' || Ref1 || ' ' || Ref2 FROM OINV UNION ALL "
                                         "SELECT 'RIN ' || Ref1 || ' ' || Ref2 FROM ORIN UNION ALL "
                                         "SELECT 'DLN ' || Ref1 || ' ' || Ref2 FROM ODLN UNION ALL "
                                         "SELECT 'JE ' || Memo || ' ' || Ref2 FROM OJDT ORDER BY 1");

// What the company holds once the data set is posted once.
QStringList postedOnce(const QString &ref)
{
    return {
        QStringLiteral("DLN 3 ") + ref,
        QStringLiteral("INV 1 ") + ref,
        QStringLiteral("JE Betaling av salg 1 fra BrastelPOS. ") + ref,
        QStringLiteral("JE Betaling av salg 2 fra BrastelPOS. ") + ref,
        QStringLiteral("JE Betaling av salg 4 fra BrastelPOS. ") + ref, // the memo of its last line
        QStringLiteral("RIN 2 ") + ref,
    };
}

QStringList dataSetFileNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name).filter(QStringLiteral("K1DayEnd"));
}

// The till's rows of the synchronisation, "ID Status" in order.
QStringList tillStatus(const QString &folder)
{
    Database db;
    db.open(QDir(folder).filePath(QStringLiteral("data/BrastelPOS.mdb")), Database::OpenMode::ReadOnly);
    QStringList out;
    auto rs = db.OpenRecordset(QStringLiteral("SELECT ID || ' ' || Status FROM Customers WHERE ID = '20001' UNION ALL "
                                              "SELECT ID || ' ' || Status FROM Products WHERE ID = 'A1'"),
                               dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext())
        out << rs->value(0).toText();
    return out;
}

QString ledgerState(const QString &folder)
{
    Database db;
    db.open(QDir(folder).filePath(QStringLiteral("data/BRDayEndServer.mdb")), Database::OpenMode::ReadOnly);
    auto rs = db.OpenRecordset(QStringLiteral("SELECT State FROM DataSetRuns"), dbOpenSnapshot);
    QStringList states;
    for (; !rs->Eof(); rs->MoveNext())
        states << rs->value(0).toText();
    return states.join(QLatin1Char(','));
}

} // namespace

// The SAP run killed at every write, rename, fsync and commit below its
// folder (the company's database, the server's, the data set's renames),
// then started again: each sale is in the company once, under the data
// set's reference, and the data set is archived with its record.
TEST(SapKill, EachSalePostedOnceAfterARestart)
{
    const Site site;
    QTemporaryDir root;
    int runs = 0;
    KillSweep sweep;
    sweep.prepare = [&] { return site.copy(QDir(root.path()).filePath(QStringLiteral("run%1").arg(++runs))); };
    sweep.scenario = [](const QString &folder) {
        Operator op;
        start(folder, op);
        return ::testing::Test::HasFailure() ? 1 : 0;
    };
    const QString ref = site.reference;
    sweep.judge = [ref](const QString &folder, bool killed, QString *why) {
        const bool committedAtKill = !companyRows(folder, Documents).isEmpty();
        Operator op;
        if (killed)
            start(folder, op);
        const QStringList posted = companyRows(folder, Documents);
        const QStringList files = dataSetFileNames(folder);
        const QString state = ledgerState(folder);
        *why = QStringLiteral("posted [%1], files [%2], ledger [%3], told [%4]")
                   .arg(posted.join(QStringLiteral(", ")), files.join(QStringLiteral(", ")), state,
                        op.told.join(QStringLiteral(" | ")));
        const QStringList once = postedOnce(ref);
        const QStringList archived{QStringLiteral("K1DayEndSales.XML.202612141805.ferdig "),
                                   QStringLiteral("K1DayEndSalesLines.XML.202612141805.ferdig ")};
        if (posted != once || files != archived || state != QLatin1String("archived"))
            return KillOutcome::Broken;
        return committedAtKill || !killed ? KillOutcome::Whole : KillOutcome::RolledBack;
    };
    const KillTally tally = runKillSweep(sweep);
    EXPECT_EQ(tally.broken, 0) << tally.summary().toStdString() << "\n"
                               << tally.faults.join(QStringLiteral("\n")).toStdString();
    // Kills on both sides of the company's commit.
    if (!tally.sampled) {
        EXPECT_GT(tally.whole, 0) << tally.summary().toStdString();
        EXPECT_GT(tally.rolledBack, 0) << tally.summary().toStdString();
    }
    std::cout << "SAP run: " << tally.summary().toStdString() << std::endl;
}

// A data set posted and archived whose two files are then copied back under
// their old names (from a backup, say): a Start killed at every point, then
// started again, posts nothing a second time and gives the copies done
// names of their own beside the first ones.
TEST(SapKill, ADataSetPutBackAfterItsArchiveIsNeverPostedAgain)
{
    const Site site;
    QTemporaryDir root;
    const QString posted = site.copy(QDir(root.path()).filePath(QStringLiteral("posted")));
    {
        Operator op;
        start(posted, op);
    }
    const QStringList archived{QStringLiteral("K1DayEndSales.XML.202612141805.ferdig "),
                               QStringLiteral("K1DayEndSalesLines.XML.202612141805.ferdig ")};
    ASSERT_EQ(dataSetFileNames(posted), archived);
    ASSERT_EQ(companyRows(posted, Documents), postedOnce(site.reference));
    for (const QString &done : archived)
        ASSERT_TRUE(QFile::copy(QDir(posted).filePath(done), QDir(posted).filePath(done.section(QLatin1Char('.'), 0, 1))));

    int runs = 0;
    KillSweep sweep;
    sweep.prepare = [&] { return copySite(posted, QDir(root.path()).filePath(QStringLiteral("run%1").arg(++runs))); };
    sweep.scenario = [](const QString &folder) {
        Operator op;
        start(folder, op);
        return ::testing::Test::HasFailure() ? 1 : 0;
    };
    const QString ref = site.reference;
    sweep.judge = [ref](const QString &folder, bool killed, QString *why) {
        const bool listedAtKill = QFileInfo::exists(QDir(folder).filePath(QStringLiteral("K1DayEndSales.XML")));
        Operator op;
        if (killed)
            start(folder, op);
        const QStringList posted = companyRows(folder, Documents);
        const QStringList files = dataSetFileNames(folder);
        const QString state = ledgerState(folder);
        *why = QStringLiteral("posted [%1], files [%2], ledger [%3], told [%4]")
                   .arg(posted.join(QStringLiteral(", ")), files.join(QStringLiteral(", ")), state,
                        op.told.join(QStringLiteral(" | ")));
        const QStringList twice{QStringLiteral("K1DayEndSales.XML.202612141805.2.ferdig "),
                                QStringLiteral("K1DayEndSales.XML.202612141805.ferdig "),
                                QStringLiteral("K1DayEndSalesLines.XML.202612141805.2.ferdig "),
                                QStringLiteral("K1DayEndSalesLines.XML.202612141805.ferdig ")};
        if (posted != postedOnce(ref) || files != twice || state != QLatin1String("archived"))
            return KillOutcome::Broken;
        return listedAtKill && killed ? KillOutcome::RolledBack : KillOutcome::Whole;
    };
    const KillTally tally = runKillSweep(sweep);
    EXPECT_EQ(tally.broken, 0) << tally.summary().toStdString() << "\n"
                               << tally.faults.join(QStringLiteral("\n")).toStdString();
    if (!tally.sampled) {
        EXPECT_GT(tally.whole, 0) << tally.summary().toStdString();
        EXPECT_GT(tally.rolledBack, 0) << tally.summary().toStdString();
    }
    std::cout << "SAP data set put back: " << tally.summary().toStdString() << std::endl;
}

// The SAP run of a till with a new customer and a changed product, killed at
// every point, its synchronisation's commits in the company among them,
// then started again: the company holds the customer once and the product's
// new name, the till's rows are cleared, and each sale is posted once.
TEST(SapKill, TheSynchronisationSendsEachRowOnceAndClearsIt)
{
    const Site site(true);
    QTemporaryDir root;
    int runs = 0;
    KillSweep sweep;
    sweep.prepare = [&] { return site.copy(QDir(root.path()).filePath(QStringLiteral("run%1").arg(++runs))); };
    sweep.scenario = [](const QString &folder) {
        Operator op;
        start(folder, op);
        return ::testing::Test::HasFailure() ? 1 : 0;
    };
    const QString ref = site.reference;
    sweep.judge = [ref](const QString &folder, bool killed, QString *why) {
        const QString masterData = QStringLiteral(
            "SELECT CardCode || ' ' || CardName || ' ' || Address FROM OCRD WHERE CardCode = '20001' UNION ALL "
            "SELECT ItemCode || ' ' || ItemName FROM OITM WHERE ItemCode = 'A1'");
        const bool committedAtKill = !companyRows(folder, Documents).isEmpty();
        Operator op;
        if (killed)
            start(folder, op);
        const QStringList posted = companyRows(folder, Documents);
        const QStringList held = companyRows(folder, masterData);
        const QStringList status = tillStatus(folder);
        const QString state = ledgerState(folder);
        *why = QStringLiteral("posted [%1], company [%2], till [%3], ledger [%4], told [%5]")
                   .arg(posted.join(QStringLiteral(", ")), held.join(QStringLiteral(", ")),
                        status.join(QStringLiteral(", ")), state, op.told.join(QStringLiteral(" | ")));
        const QStringList once{QStringLiteral("20001 Åsen Rør AS Storgata 1"), QStringLiteral("A1 Skrue 4x40 pakke")};
        if (posted != postedOnce(ref) || held != once || status != QStringList{"20001 0", "A1 0"}
            || state != QLatin1String("archived") || !op.told.filter(QStringLiteral("Fikk ikke")).isEmpty())
            return KillOutcome::Broken;
        // The documents were committed or rolled back at the kill; what the
        // synchronisation sent before them is never undone.
        return committedAtKill || !killed ? KillOutcome::Whole : KillOutcome::RolledBack;
    };
    const KillTally tally = runKillSweep(sweep);
    EXPECT_EQ(tally.broken, 0) << tally.summary().toStdString() << "\n"
                               << tally.faults.join(QStringLiteral("\n")).toStdString();
    if (!tally.sampled) {
        EXPECT_GT(tally.whole, 0) << tally.summary().toStdString();
        EXPECT_GT(tally.rolledBack, 0) << tally.summary().toStdString();
    }
    std::cout << "SAP run with synchronisation: " << tally.summary().toStdString() << std::endl;
}

} // namespace br

namespace br {
namespace {

// The server started on the folder, its window loaded, as the program
// starts; its Start selects every listed data set and runs them, and hands
// on what the window logged.
class OpenServer
{
public:
    explicit OpenServer(const QString &folder) : m_window((bindSapRoutines(), Main(folder))) {}
    ~OpenServer()
    {
        closeServerWindow();
        resetSapSession();
        resetServerState();
        QDir::setCurrent(m_cwd);
    }
    OpenServer(const OpenServer &) = delete;
    OpenServer &operator=(const OpenServer &) = delete;

    QStringList start()
    {
        for (int i = 0; i < m_window.ListDayEnd.ListCount(); ++i)
            m_window.ListDayEnd.setSelected(i, true);
        m_window.btStart_Click();
        // The log's lines since the last Start (the load's with the first).
        QStringList logged;
        for (; m_logged < m_window.List.ListCount(); ++m_logged)
            logged << m_window.List.List(m_logged);
        return logged;
    }

private:
    int m_logged = 0;
    QString m_cwd = QDir::currentPath();
    TestClock m_clock{QDateTime(QDate(2026, 12, 14), QTime(18, 30, 5))};
    FrmServerMain &m_window;
};

// The run of the fault sweeps, opened before any point counts.
std::unique_ptr<OpenServer> opened;

QString integrity(const QString &path)
{
    Database db;
    db.open(path, Database::OpenMode::ReadOnly);
    auto rs = db.OpenRecordset(QStringLiteral("PRAGMA integrity_check"), std::vector<Value>{}, dbOpenSnapshot);
    return rs->Eof() ? QString() : rs->value(0).toText();
}

QString integrityOfAll(const QString &folder)
{
    QStringList all;
    for (const QString &name : {QStringLiteral("BRDayEndServer.mdb"), QStringLiteral("BrastelPOS.mdb"),
                                QString::fromLatin1(SimulatedCompany::file)})
        all << integrity(QDir(folder).filePath(QStringLiteral("data/") + name));
    return all.join(QLatin1Char('/'));
}

// Files of the folders that are neither the settings, the databases nor
// the data set.
QStringList strayFiles(const QString &folder)
{
    QStringList stray;
    for (const QString &sub : {QString(), QStringLiteral("data")})
        for (const QString &name : QDir(QDir(folder).filePath(sub)).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (!name.endsWith(QLatin1String(".ini")) && !name.contains(QLatin1String(".mdb"))
                && !name.contains(QLatin1String(SimulatedCompany::file)) && !name.startsWith(QLatin1String("K1DayEnd")))
                stray << name;
    return stray;
}

// What the texts of a run say was posted, against what the company held
// when it ended; empty when they agree.
QString toldWrong(const QStringList &told, bool posted, bool whole)
{
    for (const QString &text : told) {
        const bool saysPosted = text.contains(QStringLiteral("Salgene er overført til SAP, men"))
                                || text.contains(QStringLiteral("er overført til regnskapet, men"));
        const bool saysNone = text.contains(QStringLiteral("ingenting er overført"), Qt::CaseInsensitive)
                              || text.contains(QStringLiteral("er ikke overført"), Qt::CaseInsensitive);
        const bool saysDone = text.contains(QStringLiteral(" er ferdig behandlet, "));
        if ((saysPosted && !posted) || (saysNone && posted) || (saysDone && !whole))
            return QStringLiteral("told what is not so: ") + text;
    }
    return QString();
}

// A Start stopped by a fault: the databases whole (the server's, the
// till's, the company's), the data set posted once or not at all, every
// text of the run true of what the company held, and either the data set
// done whole (posted, archived, logged done) or still to do, the operator
// told; then a second Start with nothing failing leaves it posted once and
// archived under `archived`.
KillOutcome judgeFault(const QString &folder, const FaultRun &run, const QString &ref, const QStringList &archived,
                       QString *why)
{
    const QStringList once = postedOnce(ref);
    const QStringList posted = companyRows(folder, Documents);
    const QStringList files = dataSetFileNames(folder);
    const QString state = ledgerState(folder);
    const QString dbs = integrityOfAll(folder);
    *why = QStringLiteral("at the fault: posted [%1], files [%2], ledger [%3], databases %4")
               .arg(posted.join(QStringLiteral(", ")), files.join(QStringLiteral(", ")), state, dbs);
    const bool whole = posted == once && files == archived && state == QLatin1String("archived");
    if (dbs != QLatin1String("ok/ok/ok") || (!posted.isEmpty() && posted != once))
        return KillOutcome::Broken;
    if (const QString wrong = toldWrong(run.told, !posted.isEmpty(), whole); !wrong.isEmpty()) {
        *why = wrong + QStringLiteral("; ") + *why;
        return KillOutcome::Broken;
    }

    Operator op;
    {
        ScopedPrompt scoped(op);
        OpenServer server(folder);
        op.told << server.start();
    }
    const QStringList postedAfter = companyRows(folder, Documents);
    const QStringList filesAfter = dataSetFileNames(folder);
    const QString stateAfter = ledgerState(folder);
    const QStringList stray = strayFiles(folder);
    *why += QStringLiteral("; after a second Start: posted [%1], files [%2], ledger [%3], left [%4], told [%5]")
                .arg(postedAfter.join(QStringLiteral(", ")), filesAfter.join(QStringLiteral(", ")), stateAfter,
                     stray.join(QStringLiteral(", ")), op.told.join(QStringLiteral(" | ")));
    if (postedAfter != once || filesAfter != archived || stateAfter != QLatin1String("archived") || !stray.isEmpty())
        return KillOutcome::Broken;
    return whole ? KillOutcome::Whole : KillOutcome::RolledBack;
}

FaultSweep sapFaultSweep(const std::function<QString()> &prepare, const QString &ref, const QStringList &archived)
{
    FaultSweep sweep;
    sweep.prepare = prepare;
    sweep.open = [](const QString &folder) { opened = std::make_unique<OpenServer>(folder); };
    sweep.scenario = [](const QString &, FaultPrompt &op) {
        op.answer(TransferQuestion, MsgResult::Yes);
        op.told << opened->start();
        return 0;
    };
    // A second Start in the same server, the disk freed.
    sweep.goOn = [](const QString &, FaultPrompt &op) {
        op.told << opened->start();
        opened.reset();
    };
    sweep.judgeAfter = [ref, archived](const QString &folder, const FaultRun &run, QString *why) {
        const QStringList posted = companyRows(folder, Documents);
        const QStringList files = dataSetFileNames(folder);
        const QString state = ledgerState(folder);
        const QString dbs = integrityOfAll(folder);
        const QStringList stray = strayFiles(folder);
        const QString wrong = toldWrong(run.toldAfter, true, true);
        *why = QStringLiteral("%1posted [%2], files [%3], ledger [%4], databases %5, left [%6]")
                   .arg(wrong.isEmpty() ? QString() : wrong + QStringLiteral("; "), posted.join(QStringLiteral(", ")),
                        files.join(QStringLiteral(", ")), state, dbs, stray.join(QStringLiteral(", ")));
        return posted == postedOnce(ref) && files == archived && state == QLatin1String("archived")
               && dbs == QLatin1String("ok/ok/ok") && stray.isEmpty() && wrong.isEmpty();
    };
    sweep.judge = [ref, archived](const QString &folder, const FaultRun &run, QString *why) {
        return judgeFault(folder, run, ref, archived, why);
    };
    return sweep;
}

} // namespace

// A Start with a failing write, sync or rename at each point in turn (the
// company's database, the server's, the data set's renames): the data set
// is posted once and archived, or still listed with the cause told in
// Norwegian and no text saying other than what the company holds; a
// second Start posts each sale once.
TEST(SapKill, AStartStoppedByAFailingDiskAtAnyPointIsToldAndPostedOnceAfter)
{
    const Site site;
    QTemporaryDir root;
    int runs = 0;
    const QStringList archived{QStringLiteral("K1DayEndSales.XML.202612141805.ferdig "),
                               QStringLiteral("K1DayEndSalesLines.XML.202612141805.ferdig ")};
    const FaultSweep sweep = sapFaultSweep(
        [&] { return site.copy(QDir(root.path()).filePath(QStringLiteral("run%1").arg(++runs))); }, site.reference,
        archived);
    test::expectEveryFaultMode(QStringLiteral("SAP Start"), sweep);
}

// The same for a data set put back after its archive: nothing is posted
// again, and the copies get done names of their own, now or at the second
// Start.
TEST(SapKill, ADataSetPutBackAndStoppedByAFailingDiskIsNeverPostedAgain)
{
    const Site site;
    QTemporaryDir root;
    const QString posted = site.copy(QDir(root.path()).filePath(QStringLiteral("posted")));
    {
        Operator op;
        start(posted, op);
    }
    const QStringList archived{QStringLiteral("K1DayEndSales.XML.202612141805.ferdig "),
                               QStringLiteral("K1DayEndSalesLines.XML.202612141805.ferdig ")};
    ASSERT_EQ(dataSetFileNames(posted), archived);
    for (const QString &done : archived)
        ASSERT_TRUE(QFile::copy(QDir(posted).filePath(done), QDir(posted).filePath(done.section(QLatin1Char('.'), 0, 1))));
    const QStringList twice{QStringLiteral("K1DayEndSales.XML.202612141805.2.ferdig "),
                            QStringLiteral("K1DayEndSales.XML.202612141805.ferdig "),
                            QStringLiteral("K1DayEndSalesLines.XML.202612141805.2.ferdig "),
                            QStringLiteral("K1DayEndSalesLines.XML.202612141805.ferdig ")};
    int runs = 0;
    const FaultSweep sweep = sapFaultSweep(
        [&] { return copySite(posted, QDir(root.path()).filePath(QStringLiteral("run%1").arg(++runs))); },
        site.reference, twice);
    test::expectEveryFaultMode(QStringLiteral("SAP data set put back"), sweep);
}

} // namespace br
