#include "../ServerFolder.h"
#include "TillTexts.h"

#include "sap/DayEndSap.h"
#include "sap/SapPostingReference.h"
#include "sap/SapRoutines.h"
#include "sap/SapSaleLines.h"
#include "sap/SapSession.h"

#include "DataSetRows.h"
#include "RoutineRecorder.h"
#include "KillPoints.h"
#include "ScriptedPrompt.h"
#include "SimulatedCompany.h"
#include "TestClock.h"

#include "core/NewDatabase.h"
#include "dayendserver/DataSetFiles.h"
#include "erp/CompanyStore.h"
#include "dayendserver/DataSetLedger.h"
#include "dayendserver/FrmServerMain.h"
#include "dayendserver/ServerRoutines.h"
#include "recordset/PersistedRecordset.h"
#include "sales/SalesTables.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <stdexcept>

namespace br {
namespace {

using br::test::TransferQuestion;

using test::RoutineRecorder;
using test::ServerFolder;
using test::SimulatedCompany;

struct Line
{
    int salesId;
    int transType;
    double amount;
};

RecordsetField field(const char *name, FieldType type)
{
    RecordsetField f;
    f.name = QLatin1String(name);
    f.type = type;
    return f;
}

const QString Title = QStringLiteral("Dagsoppgjør for BrastelPOS (Kasse 1)");

// A server folder with a till database, settings that log on to a simulated
// company, and the server started on it (its window shown).
class DayEndSapTest : public ::testing::Test
{
public:
    DayEndSapTest()
    {
        bindSapRoutines();
        recorder.passThrough({"CheckPendingErrors", "SAPDisconnect", "DayEndSAP"});
        folder.makeTillDatabase();
    }
    ~DayEndSapTest() override
    {
        script.verify();
        resetSapSession();
    }

    QStringList logonSettings(const QString &password = QString::fromLatin1(SimulatedCompany::password)) const
    {
        return {QStringLiteral("SAPServer=") + QLatin1String(SimulatedCompany::server),
                QStringLiteral("SAPCompanyDatabase=") + company.path(),
                QStringLiteral("SAPUserName=") + QLatin1String(SimulatedCompany::user),
                QStringLiteral("SAPPassword=") + password,
                QStringLiteral("SAPDBUser=") + QLatin1String(SimulatedCompany::dbUser),
                QStringLiteral("SAPDBPassword=") + QLatin1String(SimulatedCompany::dbPassword)};
    }
    // Starts the server with these settings of the till (beside the point
    // and the road); the data sets must be in the folder by then.
    FrmServerMain &start() { return start(logonSettings()); }
    FrmServerMain &start(const QStringList &settings)
    {
        folder.writeStandardSettings(QStringList{QStringLiteral("PointID=Kasse 1"), QStringLiteral("AccountingSystem=SAP")}
                                     + settings);
        script.expectForm(QStringLiteral("frmMain"), [](Form &) {});
        return Main(folder.path());
    }

    void writeDataSet(const QString &prefix, const std::vector<std::pair<double, int>> &sales,
                      const std::vector<Line> &lines, FieldType idType = FieldType::Long) const
    {
        PersistedRecordset rsSales({field("ID", idType), field("SalesType", FieldType::Integer)});
        for (const auto &[id, type] : sales)
            rsSales.appendRow({Value(id), Value(type)});
        rsSales.Save(folder.file(prefix + QStringLiteral("DayEndSales.XML")), PersistFormat::XML);
        PersistedRecordset rsLines({field("SalesID", FieldType::Long), field("TransType", FieldType::Integer),
                                    field("Amount", FieldType::Double)});
        for (const Line &line : lines)
            rsLines.appendRow({Value(line.salesId), Value(line.transType), Value(line.amount)});
        rsLines.Save(folder.file(prefix + QStringLiteral("DayEndSalesLines.XML")), PersistFormat::XML);
    }
    // A lines file of these fields, in place of the data set's.
    void writeLines(const QString &prefix, const std::vector<RecordsetField> &fields,
                    const std::vector<std::vector<Value>> &rows) const
    {
        PersistedRecordset rs(fields);
        for (const std::vector<Value> &row : rows)
            rs.appendRow(row);
        rs.Save(folder.file(prefix + QStringLiteral("DayEndSalesLines.XML")), PersistFormat::XML);
    }
    QString hashOf(const QString &prefix) const { return dataSetHash(findDataSetFiles(folder.path(), prefix)); }
    QStringList listed() const { return dataSetEntries(folder.path(), matchingFiles(folder.path(), QString())); }

    // Each sale posted as an invoice of the sample company, checked to come
    // with the run's preconditions; the sales in `refused` are refused and
    // told as the postings refuse them. With `refuseCommit` the company
    // refuses the call after the last posting, the commit.
    void postInvoices(std::set<int> refused = {}, bool refuseCommit = false)
    {
        recorder.replace(routines::PostSaleToSAP, [refused, refuseCommit](int id, int, double) {
            EXPECT_EQ(server().rsDayEndSales->value(QStringLiteral("ID")).toInteger(), id);
            ASSERT_TRUE(sap().oCompany && sap().oCompany->InTransaction());
            if (refused.count(id)) {
                tellOperator(QStringLiteral("Fikk ikke lagt til bong %1").arg(id), MsgIcon::Exclamation,
                             server().AppTitle);
                server().DayEndFailed = true;
                return;
            }
            auto doc = sap().oCompany->GetBusinessObject<erp::Documents>(erp::BoObjectTypes::oInvoices);
            doc->CardCode = QStringLiteral("10001");
            doc->DocDate = QDate(2004, 3, 3);
            doc->Lines()->ItemCode = QStringLiteral("A1");
            doc->Lines()->Quantity = 1;
            doc->Lines()->PriceAfterVAT = 100;
            EXPECT_EQ(doc->Add(), 0);
            if (refuseCommit)
                sap().oCompany->refuseNextCall(-8010, QStringLiteral("The transaction could not be committed"));
        });
    }

    SimulatedCompany company;
    ServerFolder folder;
    TestClock clock{QDateTime(QDate(2004, 3, 3), QTime(14, 5, 9))};
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    RoutineRecorder recorder;
};

TEST_F(DayEndSapTest, AMissingFileIsLoggedAndNothingElseHappens)
{
    struct Case
    {
        QStringList remove;
        const char *logged;
    };
    const Case cases[] = {
        {{QStringLiteral("K1DayEndSales.XML"), QStringLiteral("K1DayEndSalesLines.XML")},
         "Finner ikke filen med salg. Avslutter behandling av datasett."},
        {{QStringLiteral("K1DayEndSalesLines.XML")}, "Finner ikke filen med salgslinjer. Avslutter behandling av datasett."},
    };
    writeDataSet(QStringLiteral("K1"), {{1, 1}}, {{1, 1, 100}});
    FrmServerMain &window = start();
    for (const Case &c : cases) {
        writeDataSet(QStringLiteral("K1"), {{1, 1}}, {{1, 1, 100}});
        for (const QString &name : c.remove)
            QFile::remove(folder.file(name));
        const int before = window.List.ListCount();
        routines::DayEndSAP(QStringLiteral("K1"));
        ASSERT_EQ(window.List.ListCount(), before + 1) << c.logged;
        EXPECT_EQ(window.List.List(before), QString::fromUtf8(c.logged));
        EXPECT_FALSE(server().DayEndFailed);
    }
    EXPECT_EQ(recorder.take(), (QStringList{QStringLiteral("DayEndSAP(K1)"), QStringLiteral("DayEndSAP(K1)")}))
        << "no logon, no posting";
    EXPECT_FALSE(sap().oCompany);
}

TEST_F(DayEndSapTest, AnEmptySalesFileIsToldWithoutALogon)
{
    writeDataSet(QString(), {}, {});
    start(QStringList{}); // blank logon settings: a logon would ask
    script.expectMessage(QStringLiteral("Det er ingenting å overføre."), MsgResult::OK)
        .withButtons(MsgButtons::OK)
        .withIcon(MsgIcon::Information)
        .withTitle(Title);
    DayEndSAP(QString());
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("CheckPendingErrors")});
    EXPECT_FALSE(server().DayEndFailed);
    EXPECT_FALSE(server().rsDayEndSales);
    EXPECT_EQ(listed(), QStringList{unnamedDataSetEntry()});
}

// A sales file that cannot be read, or a sale number beyond 32 bits: the
// operator is told, nothing is posted and the run is failed.
TEST_F(DayEndSapTest, ADataSetThatCannotBePostedIsAFailedRunWithoutALogon)
{
    writeDataSet(QString(), {{1, 1}}, {});
    start(QStringList{}); // blank logon settings: a logon would ask
    struct Case
    {
        std::function<void(DayEndSapTest &)> arrange;
        const char *told;
    };
    const Case cases[] = {
        {[](DayEndSapTest &t) { t.folder.write(QStringLiteral("DayEndSales.XML"), "<xml>skadet"); },
         "Datasettet kunne ikke leses, og ingenting er overført.\n3343 - "},
        {[](DayEndSapTest &t) { t.writeDataSet(QString(), {{1, 1}, {3000000000.0, 1}}, {}, FieldType::Double); },
         "Bong nr. 3000000000 kan ikke overføres til SAP."},
        // The totals need the amount of a product line.
        {[](DayEndSapTest &t) {
             t.writeDataSet(QString(), {{1, 1}}, {});
             t.writeLines(QString(), {field("SalesID", FieldType::Long), field("TransType", FieldType::Integer)},
                          {{Value(1), Value(10)}, {Value(1), Value(1)}});
         },
         "Datasettet kunne ikke leses, og ingenting er overført.\n3265 - "},
    };
    for (const Case &c : cases) {
        c.arrange(*this);
        script.expectMessage(QString::fromUtf8(c.told), MsgResult::OK).withTitle(Title);
        DayEndSAP(QString());
        script.verify();
        EXPECT_TRUE(server().DayEndFailed) << c.told;
        EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("CheckPendingErrors")}) << c.told;
        EXPECT_EQ(listed(), QStringList{unnamedDataSetEntry()});
    }
}

// Started from the window, so the log shows what the operator sees.
// A logon that does not happen leaves the data set listed: refused, or the
// company's file missing (told before any password is asked for), it is a
// failed run; Cancel at the password question stops the run, and the log
// tells that apart from a run that was processed.
TEST_F(DayEndSapTest, ALogonThatDoesNotHappenLeavesTheDataSetListed)
{
    writeDataSet(QStringLiteral("K1"), {{1, 1}}, {{1, 1, 100}});
    const QString missing = folder.file(QStringLiteral("Borte.sqlite"));
    struct Case { const char *name; QStringList settings; const char *told; const char *logged; };
    const Case cases[] = {
        {"refused", logonSettings(QStringLiteral("galt")), "Feil ved pålogging til SAP.\nSAP feilkode var -4008",
         "DATASETT K1 ER FERDIG BEHANDLET MED FEIL!, 03.03.2004 14:05:09."},
        {"no company file", logonSettings(QString()).replaceInStrings(company.path(), missing),
         "Finner ikke SAP-firmaets databasefil '", "DATASETT K1 ER FERDIG BEHANDLET MED FEIL!, 03.03.2004 14:05:09."},
        {"password cancelled", logonSettings(QString()), nullptr,
         "Datasett K1 er ikke overført (påloggingen til SAP er avbrutt) og står fortsatt i listen, 03.03.2004 14:05:09."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FrmServerMain &window = start(c.settings);
        if (c.told)
            script.expectMessage(QString::fromUtf8(c.told), MsgResult::OK).withTitle(Title);
        else
            script.expectInput(QStringLiteral("Passord for 'manager'?"), std::nullopt);
        window.ListDayEnd.setSelected(0, true);
        window.btStart_Click();
        script.verify();
        EXPECT_EQ(recorder.take(), (QStringList{QStringLiteral("DayEndSAP(K1)"), QStringLiteral("CheckPendingErrors")}));
        EXPECT_EQ(window.List.List(window.List.ListCount() - 1), QString::fromUtf8(c.logged));
        EXPECT_FALSE(sap().oCompany);
        EXPECT_EQ(listed(), QStringList{QStringLiteral("K1")});
        EXPECT_EQ(company.count(QStringLiteral("OINV")), 0);
    }
}

// Totals and calls by the kinds of lines a sale holds, a sale number above
// 16 bits included; Yes commits and archives.
TEST_F(DayEndSapTest, EachSaleIsHandedOnWithItsProductTotalAndYesCommitsAndArchives)
{
    writeDataSet(QStringLiteral("K1"),
                 {{7, 1}, {8, 1}, {9, 2}, {10, 1}, {40000, 1}, {11, 4}},
                 {
                     {7, 1, 250}, {7, 2, -50}, {7, 0, 0}, {7, 10, 300}, {7, 11, -100}, // +250 -50, text, cash, change
                     {8, 15, 500}, {8, 10, 500},                                        // pays an earlier invoice only
                     {9, 1, 120}, {9, 15, 80},                                          // products and an invoice payment
                     {10, 10, 0}, {10, 0, 0},                                           // neither
                     {40000, 1, 99.5},
                     {11, 1, 300}, {11, 14, 50}, {11, 10, -50},                         // a loan with a deposit
                 });
    const QString hash = hashOf(QStringLiteral("K1"));
    start();
    postInvoices();
    script.expectMessage(TransferQuestion, MsgResult::Yes)
        .withButtons(MsgButtons::YesNo)
        .withIcon(MsgIcon::Question)
        .withTitle(Title);
    DayEndSAP(QStringLiteral("K1"));

    EXPECT_EQ(recorder.take(), (QStringList{
                                   QStringLiteral("CheckPendingErrors"),
                                   QStringLiteral("SynchronizeWithSAP"),
                                   QStringLiteral("PostSaleToSAP(7,1,200)"),
                                   QStringLiteral("PostSaleToSAP(8,1,0)"),
                                   QStringLiteral("PostSalePayments(8)"),
                                   QStringLiteral("PostSaleToSAP(9,2,120)"),
                                   QStringLiteral("PostSaleToSAP(10,1,0)"),
                                   QStringLiteral("PostSaleToSAP(40000,1,99.5)"),
                                   QStringLiteral("PostSaleToSAP(11,4,300)"),
                                   QStringLiteral("PostSalePayments(11)"),
                                   QStringLiteral("SAPDisconnect(false)"),
                               }));
    EXPECT_FALSE(server().DayEndFailed);
    EXPECT_EQ(company.count(QStringLiteral("OINV")), 6);
    EXPECT_FALSE(sap().oCompany) << "logged off";
    const QStringList names = folder.fileNames();
    EXPECT_TRUE(names.contains(QStringLiteral("K1DayEndSales.XML.200403031409.ferdig ")));
    EXPECT_TRUE(names.contains(QStringLiteral("K1DayEndSalesLines.XML.200403031409.ferdig ")));
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(recordedRun(*server().cnServer, hash), RunState::Archived);
}

// The question comes before the company's transaction opens; a refusal
// inside it is told, in order, once the data set is rolled back.
TEST_F(DayEndSapTest, ARefusedSaleRollsTheDataSetBackAndIsToldAfterTheRollback)
{
    writeDataSet(QStringLiteral("K1"), {{1, 1}, {2, 1}, {3, 1}}, {{1, 1, 10}, {2, 1, 20}, {3, 1, 30}});
    start();
    postInvoices({2, 3});
    script.expectMessage(TransferQuestion, MsgResult::Yes);
    for (const char *refused : {"Fikk ikke lagt til bong 2", "Fikk ikke lagt til bong 3"})
        script.expectMessage(QString::fromLatin1(refused), MsgResult::OK).withTitle(Title).whileShown([this] {
            EXPECT_FALSE(sap().oCompany) << "logged off, the transaction rolled back";
            EXPECT_EQ(company.count(QStringLiteral("OINV")), 0);
        });
    DayEndSAP(QStringLiteral("K1"));
    script.verify();
    EXPECT_EQ(recorder.take(), (QStringList{QStringLiteral("CheckPendingErrors"), QStringLiteral("SynchronizeWithSAP"),
                                            QStringLiteral("PostSaleToSAP(1,1,10)"), QStringLiteral("PostSaleToSAP(2,1,20)"),
                                            QStringLiteral("PostSaleToSAP(3,1,30)"), QStringLiteral("SAPDisconnect(true)")}));
    EXPECT_TRUE(server().DayEndFailed);
    EXPECT_EQ(company.count(QStringLiteral("OINV")), 0);
    EXPECT_EQ(listed(), QStringList{QStringLiteral("K1")});
}

// No, a pre-check that fails after Yes, and a commit the company refuses:
// each leaves nothing posted and the data set listed.
TEST_F(DayEndSapTest, NothingIsPostedUnlessTheDataSetCanBeCommittedAndArchived)
{
    writeDataSet(QStringLiteral("K1"), {{1, 1}}, {{1, 1, 10}});
    start();
    struct Case
    {
        const char *name;
        std::function<void(DayEndSapTest &)> arrange;
        bool failed;
        const char *told; // after the question; "" for nothing
    };
    const Case cases[] = {
        {"No", [](DayEndSapTest &t) { t.script.expectMessage(TransferQuestion, MsgResult::No); }, false, ""},
        {"pre-check",
         [](DayEndSapTest &t) {
             t.script.expectMessage(TransferQuestion, MsgResult::Yes).whileShown([&t] {
                 QFile::remove(t.folder.file(QStringLiteral("K1DayEndSalesLines.XML")));
             });
         },
         true, "Datasettet K1 mangler en av sine to filer.\n\nIngenting er overført"},
        {"commit",
         [](DayEndSapTest &t) {
             t.script.expectMessage(TransferQuestion, MsgResult::Yes);
             t.postInvoices({}, true);
         },
         true, "Transaksjonen i SAP kunne ikke lagres"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeDataSet(QStringLiteral("K1"), {{1, 1}}, {{1, 1, 10}});
        const QString hash = hashOf(QStringLiteral("K1"));
        postInvoices();
        c.arrange(*this);
        if (*c.told)
            script.expectMessage(QString::fromUtf8(c.told), MsgResult::OK).withTitle(Title);
        server().DayEndDeclined = false;
        DayEndSAP(QStringLiteral("K1"));
        script.verify();
        EXPECT_EQ(recorder.take().last(), QStringLiteral("SAPDisconnect(true)"));
        EXPECT_EQ(server().DayEndFailed, c.failed);
        EXPECT_EQ(server().DayEndDeclined, std::string(c.name) == "No");
        EXPECT_EQ(company.count(QStringLiteral("OINV")), 0);
        EXPECT_FALSE(sap().oCompany);
        EXPECT_EQ(listed(), QStringList{QStringLiteral("K1")});
        EXPECT_EQ(recordedRun(*server().cnServer, hash), RunState::Pending);
    }
}

TEST_F(DayEndSapTest, ALogoffThatFailsAfterTheCommitFindsTheDataSetArchived)
{
    writeDataSet(QStringLiteral("K1"), {{1, 1}}, {{1, 1, 10}});
    const QString hash = hashOf(QStringLiteral("K1"));
    start();
    postInvoices();
    recorder.replace(routines::SAPDisconnect, [this](bool) {
        EXPECT_TRUE(listed().isEmpty()) << "archived before the logoff";
        throw std::runtime_error("logoff failed");
    });
    script.expectMessage(TransferQuestion, MsgResult::Yes);
    EXPECT_THROW(DayEndSAP(QStringLiteral("K1")), std::runtime_error);
    EXPECT_EQ(company.count(QStringLiteral("OINV")), 1);
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(recordedRun(*server().cnServer, hash), RunState::Archived);
}

// An earlier run recorded the data set as pending and stopped: what the
// company holds under the data set's reference decides whether it is posted
// again. The reference of another data set, or a pending record of the
// other road, does not count.
TEST_F(DayEndSapTest, APendingDataSetIsPostedAgainOnlyWhenTheCompanyLacksItsReference)
{
    const auto invoice = [](erp::Company &co, const QString &reference) {
        auto doc = co.GetBusinessObject<erp::Documents>(erp::BoObjectTypes::oInvoices);
        doc->CardCode = QStringLiteral("10001");
        doc->Reference2 = reference;
        doc->Lines()->ItemCode = QStringLiteral("A1");
        ASSERT_EQ(doc->Add(), 0);
    };
    const auto entry = [](erp::Company &co, const QString &reference) {
        auto je = co.GetBusinessObject<erp::JournalEntries>(erp::BoObjectTypes::oJournalEntries);
        je->Reference2 = reference;
        je->Lines()->AccountCode = QStringLiteral("1500");
        je->Lines()->Credit = 50;
        je->Lines().Add();
        je->Lines()->AccountCode = QStringLiteral("1900");
        je->Lines()->Debit = 50;
        ASSERT_EQ(je->Add(), 0);
    };
    struct Case
    {
        const char *name;
        const char *road;
        std::function<void(erp::Company &, const QString &)> held;
        bool postedAgain;
    };
    const Case cases[] = {
        {"an invoice with the reference", "SAP", invoice, false},
        {"only a journal entry with it", "SAP", entry, false},
        {"another data set's invoice", "SAP",
         [&](erp::Company &co, const QString &) { invoice(co, QStringLiteral("0123456789a")); }, true},
        {"nothing", "SAP", [](erp::Company &, const QString &) {}, true},
        {"pending on the Visma road", "Visma", invoice, true},
    };
    writeDataSet(QStringLiteral("K1"), {{1, 1}}, {{1, 1, 10}});
    FrmServerMain &window = start();
    int logLines = window.List.ListCount();
    int amount = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeDataSet(QStringLiteral("K1"), {{1, 1}}, {{1, 1, double(++amount)}}); // a data set of its own
        const DataSetFilePaths files = findDataSetFiles(folder.path(), QStringLiteral("K1"));
        const QString hash = dataSetHash(files);
        recordRun(*server().cnServer, {QStringLiteral("K1"), files, {}, {}}, hash, QLatin1String(c.road),
                  RunState::Pending);
        c.held(*company.connected(), postingReference(hash));
        const qint64 invoices = company.count(QStringLiteral("OINV"));
        postInvoices();
        if (c.postedAgain)
            script.expectMessage(TransferQuestion, MsgResult::Yes);
        DayEndSAP(QStringLiteral("K1"));
        script.verify();

        EXPECT_EQ(recorder.take().filter(QStringLiteral("PostSaleToSAP")).size(), c.postedAgain ? 1 : 0);
        EXPECT_EQ(company.count(QStringLiteral("OINV")), invoices + (c.postedAgain ? 1 : 0));
        EXPECT_FALSE(server().DayEndFailed);
        EXPECT_FALSE(sap().oCompany) << "logged off";
        EXPECT_TRUE(listed().isEmpty());
        EXPECT_EQ(recordedRun(*server().cnServer, hash), RunState::Archived);
        QStringList logged;
        for (int i = logLines; i < window.List.ListCount(); ++i)
            logged << window.List.List(i);
        logLines = window.List.ListCount();
        EXPECT_EQ(logged.filter(QStringLiteral("Datasett K1 ble overført til regnskapet i en tidligere kjøring")).size(),
                  c.postedAgain ? 0 : 1)
            << logged.join(QLatin1Char('\n')).toStdString();
    }
}

// NoDayEnd 1 with blank logon settings and a pure invoice-payment sale: no
// logon, no synchronisation, no posting; the question is asked and Yes
// archives the files.
TEST_F(DayEndSapTest, ADryRunPostsNothingYetYesArchives)
{
    writeDataSet(QString(), {{1, 1}, {2, 1}}, {{1, 1, 10}, {2, 15, 20}});
    start({QStringLiteral("NoDayEnd=1")});
    script.expectMessage(TransferQuestion, MsgResult::Yes).withTitle(Title);
    DayEndSAP(QString());
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("CheckPendingErrors")});
    EXPECT_FALSE(server().DayEndFailed);
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(folder.fileNames().filter(QStringLiteral(".200403031409.ferdig ")).size(), 2);
}

// A dry run whose files cannot take their done names (a full disk at the
// rename, after the check) says that nothing was posted, not that the data
// set is in the accounts.
TEST_F(DayEndSapTest, ADryRunWhoseFilesCannotTakeTheirNamesSaysNothingWasPosted)
{
    writeDataSet(QString(), {{1, 1}, {2, 1}}, {{1, 1, 10}, {2, 15, 20}});
    start({QStringLiteral("NoDayEnd=1")});
    QStringList toldAtRename;
    for (int point = 1; point < 60 && toldAtRename.isEmpty() && !listed().isEmpty(); ++point) {
        test::FaultPrompt op;
        op.answer(TransferQuestion, MsgResult::Yes);
        ScopedPrompt scoped(op);
        server().DayEndFailed = false;
        test::armFaultPoints(folder.path(), point, ENOSPC);
        DayEndSAP(QString());
        const int failed = test::faultPointsFailed();
        const QString call = test::firstFailedPoint();
        test::disarmKillPoints();
        if (failed > 0 && (call.startsWith(QLatin1String("renameat2 ")) || call.startsWith(QLatin1String("link "))))
            toldAtRename = op.told;
    }
    ASSERT_FALSE(toldAtRename.isEmpty()) << "no rename failed";
    const QString told = toldAtRename.join(QLatin1Char('\n'));
    EXPECT_TRUE(told.contains(QStringLiteral("Ingenting er overført til regnskapet (NoDayEnd=1)"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("er overført til regnskapet, men"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Disken er full"))) << told.toStdString();
}

// The run reads the lines file once, before its first posting, and the
// postings get the lines it read; the next run reads the file again, even
// one that looks the same by size and time of change. Each use stops only on
// a field it needs: the totals take a file without the postings' fields,
// the postings do not.
// Before anything is written the run names the sales the till has not
// closed (no "TOTAL" line), which it leaves out, and asks about the product
// lines of completed sales without a sales account once every check that
// could refuse the data set has passed: No (the default) stops it with
// nothing posted; Yes posts the rest.
TEST_F(DayEndSapTest, OpenSalesAreLeftOutAndLinesWithoutASalesAccountAskedAboutFirst)
{
    const QString prefix = QStringLiteral("K1");
    PersistedRecordset rsSales({field("ID", FieldType::Long), field("SalesType", FieldType::Integer),
                                field("PointID", FieldType::Text)});
    for (const auto &[id, type, till] : {std::tuple{1, 1, "Kasse 1"}, std::tuple{2, 1, "Kasse 1"},
                                         std::tuple{3, 1, "Kasse 2"}, std::tuple{4, 2, "Kasse 1"}})
        rsSales.appendRow({Value(id), Value(type), Value(till)});
    rsSales.Save(folder.file(QStringLiteral("K1DayEndSales.XML")), PersistFormat::XML);
    std::vector<RecordsetField> fields;
    for (const QString &name : DataSetLines::fieldNames())
        fields.push_back(field(name.toLatin1().constData(), FieldType::Text));
    fields[1].type = fields[4].type = fields[5].type = FieldType::Double;
    const auto line = [](int sale, int type, const char *product, double amount, const Value &account) {
        return std::vector<Value>{Value(sale), Value(type),   Value(product), Value(product),
                                  Value(1),    Value(amount), Value(0),       account};
    };
    writeLines(prefix, fields,
               {line(1, 1, "A1", 250, 3000), line(1, 2, "B7", -409, -1), line(1, 10, "", 159, Value()),
                line(1, 0, "TOTAL", -159, Value()),
                line(2, 1, "A1", 100, Value()), line(2, 10, "", -100, Value()), line(2, 0, "total", 100, Value()),
                // Another till's sale with a card part approved, not closed.
                line(3, 1, "A1", 55.8, 3000), line(3, 12, "", -30, Value()),
                // A credit sale's lines name no sales account of their own.
                line(4, 1, "A1", 80, Value()), line(4, 13, "", -80, Value()), line(4, 0, "TOTAL", 80, Value())});
    FrmServerMain &window = start();
    server().DataSetPrefix = prefix;
    const QString open = QStringLiteral("Salg som ikke er avsluttet er holdt utenfor dagsoppgjøret:\nBong nr. 3 (Kasse 2)");
    const QString leftOut = QStringLiteral("Disse salgslinjene mangler salgskonto og blir ikke med i bilagene:\n"
                                           "Bong nr. 1: produkt B7 -409,00\nBong nr. 2: produkt A1 100,00\n"
                                           "Bilagene går ikke i balanse; differansen er 309,00. Det som holdes utenfor, kommer ikke med i et senere dagsoppgjør, heller ikke når innstillingene er fylt ut: før det for hånd. Skal dagsoppgjøret fortsette?");

    script.expectMessage(open, MsgResult::OK).withIcon(MsgIcon::Information).withTitle(Title);
    script.expectMessage(leftOut, MsgResult::No)
        .withButtons(MsgButtons::YesNo)
        .withDefaultButton(MsgResult::No)
        .withTitle(Title);
    DayEndSAP(prefix);
    script.verify();
    EXPECT_TRUE(server().DayEndDeclined);
    EXPECT_EQ(recorder.take(), (QStringList{QStringLiteral("CheckPendingErrors"), QStringLiteral("SynchronizeWithSAP"),
                                            QStringLiteral("SAPDisconnect(true)")}))
        << "nothing posted";
    EXPECT_EQ(company.count(QStringLiteral("OJDT")) + company.count(QStringLiteral("OINV")), 0);
    EXPECT_EQ(listed(), QStringList{prefix});
    EXPECT_TRUE(window.List.List(window.List.ListCount() - 1).contains(QStringLiteral("står fortsatt i listen")));

    // Yes: the completed sales go on with what they post, the open one not
    // at all (each refused here, so that nothing is committed).
    script.expectMessage(open, MsgResult::OK);
    script.expectMessage(leftOut, MsgResult::Yes);
    script.expectMessage(TransferQuestion, MsgResult::Yes);
    recorder.replace(routines::PostSaleToSAP, [](int, int, double) { server().DayEndFailed = true; });
    DayEndSAP(prefix);
    EXPECT_EQ(recorder.take(), (QStringList{QStringLiteral("CheckPendingErrors"), QStringLiteral("SynchronizeWithSAP"),
                                            QStringLiteral("PostSaleToSAP(1,1,250)"),
                                            QStringLiteral("PostSaleToSAP(2,1,0)"),
                                            QStringLiteral("PostSaleToSAP(4,2,80)"),
                                            QStringLiteral("SAPDisconnect(true)")}));
}

TEST_F(DayEndSapTest, TheRunReadsTheLinesFileOnceForItsTotalsAndItsPostings)
{
    const QString prefix = QStringLiteral("K1");
    const QString file = folder.file(QStringLiteral("K1DayEndSalesLines.XML"));
    writeDataSet(prefix, {{1, 1}, {2, 1}}, {});
    std::vector<RecordsetField> fields;
    for (const QString &name : DataSetLines::fieldNames())
        fields.push_back(field(name.toLatin1().constData(), FieldType::Text));
    fields[1].type = fields[4].type = fields[5].type = FieldType::Double;
    writeLines(prefix, fields,
               {{Value(1), Value(1), Value("A1"), Value("A1"), Value(2), Value(250), Value(0), Value(3000)},
                {Value(1), Value(10), Value(), Value(), Value(), Value(250), Value(), Value()},
                {Value(1), Value(0), Value("TOTAL"), Value("TOTAL"), Value(1), Value(250), Value(0), Value()},
                {Value(2), Value(1), Value("B7"), Value("B7"), Value(1), Value(40), Value(0), Value(3000)},
                {Value(2), Value(0), Value("TOTAL"), Value("TOTAL"), Value(1), Value(40), Value(0), Value()}});
    start();
    server().DataSetPrefix = prefix;

    QStringList posted;
    recorder.replace(routines::PostSaleToSAP, [&](int id, int, double) {
        if (id == 1) { // spoilt, yet as big and as old as before
            const QDateTime changed = QFileInfo(file).lastModified();
            const qint64 size = QFileInfo(file).size();
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(size, 'x'));
            ASSERT_TRUE(f.flush());
            ASSERT_TRUE(f.setFileTime(changed, QFileDevice::FileModificationTime));
        }
        posted << QStringLiteral("%1: %2").arg(id).arg(DataSetLines::of(dataSetLinesPath()).linesOf(id).size());
        server().DayEndFailed = true; // nothing committed: the data set stays listed
    });
    script.expectMessage(TransferQuestion, MsgResult::Yes);
    DayEndSAP(prefix);
    EXPECT_EQ(posted, (QStringList{QStringLiteral("1: 3"), QStringLiteral("2: 2")}));

    script.expectMessage(QStringLiteral("Datasettet kunne ikke leses, og ingenting er overført.\n3343 - "),
                         MsgResult::OK);
    DayEndSAP(prefix);
    EXPECT_TRUE(server().DayEndFailed);
    recorder.take();

    writeDataSet(prefix, {{1, 1}}, {{1, 1, 100}});
    recorder.replace(routines::PostSaleToSAP, [](int, int, double) {
        try {
            DataSetLines::of(dataSetLinesPath());
            ADD_FAILURE() << "the postings read a file without ProductID";
        } catch (const RecordsetError &e) {
            EXPECT_EQ(e.number(), RecordsetErr::NoSuchItem);
            EXPECT_TRUE(e.description().contains(QStringLiteral("ProductID"))) << e.description().toStdString();
        }
        server().DayEndFailed = true;
    });
    script.expectMessage(TransferQuestion, MsgResult::Yes);
    DayEndSAP(prefix);
    EXPECT_EQ(recorder.take(), (QStringList{QStringLiteral("CheckPendingErrors"), QStringLiteral("SynchronizeWithSAP"),
                                            QStringLiteral("PostSaleToSAP(1,1,100)"),
                                            QStringLiteral("SAPDisconnect(true)")}));
}

// The whole road with the company's own postings: an account the payment
// entries lack is asked before the company's transaction, the question
// after it, and a sale the company cannot take is told once the data set
// is rolled back. No box waits while the company's transaction is open
// (the suite fails a test that shows one there).
TEST_F(DayEndSapTest, NoBoxWaitsWhileTheCompanysTransactionIsOpen)
{
    recorder.passThrough({"PostSaleToSAP", "PostSalePayments"});
    {
        // A till's own database, its settings as the postings read them.
        const QString till = QDir(folder.dataPath()).filePath(QStringLiteral("BrastelPOS.mdb"));
        QFile::remove(till);
        CreateNewDatabase(till, true);
        Database db;
        db.open(till);
        db.Execute(QStringLiteral("UPDATE Options SET CashAccount = '1900', DefaultCustomerID = '10000', "
                                  "SalesAccount = 3000, DeptNo = 'AVD1'"),
                   dbFailOnError);
    }
    {
        Database db;
        db.open(company.path());
        erp::addPartner(db, QStringLiteral("20007"), QStringLiteral("Uten konto"), QString());
    }
    const QString prefix = QStringLiteral("K1");
    const auto writeSales = [this](const Value &thirdDate) {
        test::saveDataSet(salesTable(true),
                          {{{"ID", 1}, {"SalesType", 1}, {"CustomerID", "10001"}, {"SalesDate", 20040303}},
                           // pays an invoice
                           {{"ID", 2}, {"SalesType", 1}, {"CustomerID", "20007"}, {"SalesDate", 20040303}},
                           {{"ID", 3}, {"SalesType", 1}, {"CustomerID", "10001"}, {"SalesDate", thirdDate}}},
                          folder.file(QStringLiteral("K1DayEndSales.XML")));
    };
    writeSales(Value::null());
    std::vector<RecordsetField> fields;
    for (const QString &name : DataSetLines::fieldNames())
        fields.push_back(field(name.toLatin1().constData(), FieldType::Text));
    fields[1].type = fields[4].type = fields[5].type = FieldType::Double;
    const auto line = [](int sale, int type, const char *product, double amount, const Value &account) {
        return std::vector<Value>{Value(sale), Value(type),   Value(product), Value(product),
                                  Value(1),    Value(amount), Value(0),       account};
    };
    writeLines(prefix, fields,
               {line(1, 1, "A1", 250, 3000), line(1, 10, "", -250, Value()), line(1, 0, "TOTAL", 250, Value()),
                line(2, 15, "", 100, Value()), line(2, 10, "", -100, Value()), line(2, 0, "TOTAL", 0, Value()),
                line(3, 1, "A1", 80, 3000), line(3, 10, "", -80, Value()), line(3, 0, "TOTAL", 80, Value())});
    start();
    server().DataSetPrefix = prefix;
    const auto outsideTheTransaction = [] {
        EXPECT_FALSE(sap().oCompany && sap().oCompany->InTransaction());
    };

    script.expectInput("Mangler kontonummer for betalingsmiddel på bong# 2.", QStringLiteral("1500"))
        .withTitle("Kontonummer")
        .whileShown(outsideTheTransaction);
    script.expectMessage(TransferQuestion, MsgResult::Yes).whileShown(outsideTheTransaction);
    script.expectMessage(QStringLiteral("Bong nr. 3 kan ikke overføres: SalesDate mangler."), MsgResult::OK)
        .withTitle(Title)
        .whileShown([this] {
            EXPECT_FALSE(sap().oCompany) << "logged off, the data set rolled back";
            EXPECT_EQ(company.count(QStringLiteral("OINV")) + company.count(QStringLiteral("OJDT")), 0);
        });
    DayEndSAP(prefix);
    script.verify();
    EXPECT_TRUE(server().DayEndFailed);
    EXPECT_EQ(listed(), QStringList{prefix});

    // Sale 3 dated: the answer goes on sale 2's entry, and all is committed.
    writeSales(Value(20040303));
    script.expectInput("bong# 2.", QStringLiteral("1500")).whileShown(outsideTheTransaction);
    script.expectMessage(TransferQuestion, MsgResult::Yes).whileShown(outsideTheTransaction);
    DayEndSAP(prefix);
    script.verify();
    EXPECT_FALSE(server().DayEndFailed);
    EXPECT_EQ(company.count(QStringLiteral("OINV")), 2);
    Database committed;
    committed.open(company.path(), Database::OpenMode::ReadOnly);
    EXPECT_EQ(committed.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM JDT1 WHERE Account = '1500' AND "
                                                     "ShortName = '20007'"),
                                      dbOpenSnapshot)
                  ->value(0)
                  .toInteger(),
              1);
    committed.Close();
    EXPECT_TRUE(listed().isEmpty());
}


// Each sale's money reaches the accounts of its means of payment as the
// till's rows moved it, whatever the mix: money alone (a card's cash-back,
// cash taken and handed back), change beyond the cash taken, a tender
// paying more than is due, on completed and credit sales, with and without
// product lines.
TEST_F(DayEndSapTest, EveryTendersMoneyReachesItsAccountAsTheTillsRowsMovedIt)
{
    recorder.passThrough({"PostSaleToSAP", "PostSalePayments"});
    {
        const QString till = QDir(folder.dataPath()).filePath(QStringLiteral("BrastelPOS.mdb"));
        QFile::remove(till);
        CreateNewDatabase(till, true);
        Database db;
        db.open(till);
        db.Execute(QStringLiteral("UPDATE Options SET CashAccount = '1900', BankAccount = '1920', Card2Account = '1940', "
                                  "Card3Account = '1950', IOUAccount = '2400', DefaultCustomerID = '10000', "
                                  "SalesAccount = 3000, DeptNo = 'AVD1'"),
                   dbFailOnError);
    }
    const std::map<int, QString> accountOf{{10, QStringLiteral("1900")}, {11, QStringLiteral("1900")},
                                           {12, QStringLiteral("1920")}, {16, QStringLiteral("2400")},
                                           {22, QStringLiteral("1940")}, {23, QStringLiteral("1950")}};
    struct Row
    {
        int type;
        double amount;
    };
    struct Case
    {
        const char *name;
        int salesType;
        std::vector<Row> rows; // type 1 a product line of A1
    };
    const Case cases[] = {
        {"card cash-back alone", 1, {{22, -1000}, {11, 1000}}},
        {"cash taken and handed back", 1, {{10, -200}, {11, 200}}},
        {"bank card cash-back alone on a credit sale", 2, {{12, -500}, {11, 500}}},
        {"change beyond the cash taken, no products", 1, {{10, -100}, {12, -400}, {11, 500}}},
        {"a card paying more than due", 1, {{1, 300}, {22, -1000}, {11, 700}}},
        {"change beyond the cash taken", 1, {{1, 300}, {10, -100}, {12, -500}, {11, 300}}},
        {"a card paying more than due on a credit sale", 2, {{1, 300}, {23, -400}, {11, 100}}},
        {"a return paid out in cash", 1, {{1, -300}, {11, 300}}},
        {"a return paid out on the card and a note", 1, {{1, -300}, {12, 250}, {16, 50}}},
    };
    // Per account, in øre, what came in (debit) and what went out (credit):
    // cash taken and handed back shows on both sides.
    using Sides = std::map<QString, std::pair<qint64, qint64>>;
    const auto accountSides = [this] {
        Sides sides;
        Database db;
        db.open(company.path(), Database::OpenMode::ReadOnly);
        auto rs = db.OpenRecordset(QStringLiteral("SELECT Account, SUM(Debit), SUM(Credit) FROM JDT1 GROUP BY Account"),
                                   dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            sides[rs->value(0).toText()] = {std::llround(rs->value(1).toDouble() * 100),
                                            std::llround(rs->value(2).toDouble() * 100)};
        db.Close();
        return sides;
    };
    int id = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        const QString prefix = QStringLiteral("K%1").arg(id);
        server().DataSetPrefix = prefix;
        test::saveDataSet(salesTable(true),
                          {{{"ID", id}, {"SalesType", c.salesType}, {"CustomerID", "10000"}, {"SalesDate", 20040303}}},
                          folder.file(prefix + QStringLiteral("DayEndSales.XML")));
        std::vector<test::DataSetRow> lines;
        double products = 0;
        Sides expected;
        for (const Row &row : c.rows) {
            if (row.type == 1) {
                lines.push_back({{"SalesID", id}, {"TransType", 1}, {"ProductID", "A1"}, {"Description", "A1"},
                                 {"Qty", row.amount < 0 ? -1 : 1}, {"Amount", row.amount}, {"Discount", 0},
                                 {"SalesAccount", 3000}});
                products += row.amount;
                continue;
            }
            lines.push_back({{"SalesID", id}, {"TransType", row.type}, {"Amount", row.amount}, {"Qty", 1}});
            // The money taken (a negative row) goes into its account, the money handed out out of it.
            const qint64 ore = std::llround(row.amount * 100);
            (ore < 0 ? expected[accountOf.at(row.type)].first : expected[accountOf.at(row.type)].second) += std::abs(ore);
        }
        lines.push_back({{"SalesID", id}, {"TransType", 0}, {"ProductID", "TOTAL"}, {"Description", "TOTAL"},
                         {"Amount", products}});
        lines.push_back({{"SalesID", id}, {"TransType", 0}, {"Description", "Herav MVA"}, {"Amount", 0}});
        test::saveDataSet(salesLinesTable(true), lines, folder.file(prefix + QStringLiteral("DayEndSalesLines.XML")));

        if (id == 101)
            start(); // with a data set to list
        const Sides before = accountSides();
        script.expectMessage(TransferQuestion, MsgResult::Yes);
        DayEndSAP(prefix);
        script.verify();
        EXPECT_FALSE(server().DayEndFailed);
        EXPECT_TRUE(listed().isEmpty());
        Sides moved = accountSides();
        for (const auto &[account, sides] : before) {
            moved[account].first -= sides.first;
            moved[account].second -= sides.second;
        }
        for (const char *account : {"1900", "1920", "1940", "1950", "2400"})
            EXPECT_EQ(moved[QLatin1String(account)], expected[QLatin1String(account)]) << "account " << account << " (in, out)";
    }
}

} // namespace
} // namespace br
