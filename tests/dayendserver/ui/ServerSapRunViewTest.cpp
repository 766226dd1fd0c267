/*
 * Runs one data set from the server window to the company's database, with real widgets and
 * message boxes. The test lays out a folder with settings, a till database, a copy of the company
 * and two recordset files, then opens the window, selects the data set and clicks Start. The click
 * does not return until the run is over, so a timer set beforehand answers the boxes from inside
 * their event loops. Afterwards the test checks the box texts, the invoices in the company, both
 * lists in the window and the log line.
 */
#include "../ServerFolder.h"

#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "SimulatedCompany.h"
#include "TestClock.h"

#include "dayendserver/FrmServerMain.h"
#include "dayendserverui/ServerViews.h"
#include "recordset/PersistedRecordset.h"
#include "sap/SapRoutines.h"
#include "sap/SapSession.h"
#include "ui/QtOperatorPrompt.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace br;
using br::test::RoutineRecorder;
using br::test::ServerFolder;
using br::test::SimulatedCompany;

namespace {

RecordsetField field(const char *name, FieldType type)
{
    RecordsetField f;
    f.name = QLatin1String(name);
    f.type = type;
    return f;
}

// Creates the folder first, because saving a picture does not. mkpath also succeeds when the
// folder exists.
QString shotPath(const QString &name)
{
    const QString dir = QStringLiteral(BR_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// Plays the operator in the message boxes, `count` of them: Yes to the run's
// question (a picture of it first), OK to any other. Notes each text.
void answerBoxes(QStringList *asked, int count)
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    // Looks again every 20 ms until a fresh box is up. A box just clicked can still be the active
    // one at the next look; the property keeps it from being answered and noted twice.
    if (!box || !box->isVisible() || box->property("answered").toBool()) {
        QTimer::singleShot(20, [asked, count] { answerBoxes(asked, count); });
        return;
    }
    box->setProperty("answered", true);
    *asked << box->text();
    // Only the run's question has a Yes button. The picture must be taken before the click, which
    // closes the box.
    if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
        EXPECT_TRUE(box->grab().save(shotPath(QStringLiteral("BRDayEndServer-sap-question.png")), "PNG"));
        yes->click();
    } else {
        box->button(QMessageBox::Ok)->click();
    }
    // Counts down per answered box, not per look: with 2, the question leaves 1, and the box after
    // it ends the chain. `asked` must outlive the last timer.
    if (count > 1)
        QTimer::singleShot(20, [asked, count] { answerBoxes(asked, count - 1); });
}

} // namespace

// The operator runs a data set on the SAP road from the real window: the
// company (named in Datapath) takes its documents and the data set leaves
// the list.
TEST(ServerSapRunView, TheOperatorPostsADataSetToTheCompany)
{
    SimulatedCompany company;
    ServerFolder folder;
    folder.makeTillDatabase();
    // The run posts to this copy, found by its file name in the data folder, so the checks at the
    // end open the copy and not company.path().
    ASSERT_TRUE(QFile::copy(company.path(), QDir(folder.dataPath()).filePath(QLatin1String(SimulatedCompany::file))));
    folder.writeStandardSettings({QStringLiteral("PointID=Kasse 1"), QStringLiteral("AccountingSystem=SAP"),
                                  QStringLiteral("SAPServer=sapsrv"),
                                  QStringLiteral("SAPCompanyDatabase=") + QLatin1String(SimulatedCompany::file),
                                  QStringLiteral("SAPUserName=manager"),
                                  QStringLiteral("SAPPassword=") + QLatin1String(SimulatedCompany::password),
                                  QStringLiteral("SAPDBUser=sa"),
                                  QStringLiteral("SAPDBPassword=") + QLatin1String(SimulatedCompany::dbPassword)});
    // Two sales with one line each, 250 and 100. The two files share the prefix Kasse1 and so show
    // up as a single data set in the list.
    PersistedRecordset sales({field("ID", FieldType::Long), field("SalesType", FieldType::Integer)});
    sales.appendRow({Value(1), Value(1)});
    sales.appendRow({Value(2), Value(1)});
    sales.Save(folder.file(QStringLiteral("Kasse1DayEndSales.XML")), PersistFormat::XML);
    PersistedRecordset lines({field("SalesID", FieldType::Long), field("TransType", FieldType::Integer),
                              field("Amount", FieldType::Double)});
    lines.appendRow({Value(1), Value(1), Value(250.0)});
    lines.appendRow({Value(2), Value(1), Value(100.0)});
    lines.Save(folder.file(QStringLiteral("Kasse1DayEndSalesLines.XML")), PersistFormat::XML);

    // A fixed time, so that the log line can be compared in full, down to 14:05:09.
    TestClock clock(QDateTime(QDate(2004, 3, 3), QTime(14, 5, 9)));
    QtOperatorPrompt qtPrompt;
    // The views are registered and the prompt put in place before Main opens the window; viewOf
    // needs them to find its widget.
    registerServerViews(qtPrompt);
    ScopedPrompt scoped(qtPrompt);
    bindSapRoutines();
    RoutineRecorder recorder;
    // These routines run for real. Only the posting of a sale is replaced, by a small invoice that
    // still goes through the open company connection.
    recorder.passThrough({"DayEndSAP", "CheckPendingErrors", "SAPDisconnect"});
    recorder.replace(routines::PostSaleToSAP, [](int, int, double total) {
        auto doc = sap().oCompany->GetBusinessObject<erp::Documents>(erp::BoObjectTypes::oInvoices);
        doc->CardCode = QStringLiteral("10001");
        doc->DocDate = QDate(2004, 3, 3);
        doc->Lines()->ItemCode = QStringLiteral("A1");
        // With a quantity of 1, the price on the line carries the whole total of the sale.
        doc->Lines()->Quantity = 1;
        doc->Lines()->PriceAfterVAT = total;
        EXPECT_EQ(doc->Add(), 0);
    });

    FrmServerMain &window = Main(folder.path());
    QWidget *view = qtPrompt.viewOf(window);
    ASSERT_TRUE(view);
    auto *dataSets = view->findChild<QListView *>(QStringLiteral("ListDayEnd"));
    auto *log = view->findChild<QListView *>(QStringLiteral("List"));
    ASSERT_TRUE(dataSets && log);
    ASSERT_EQ(dataSets->model()->rowCount(), 1);
    // Selects through the window's own list, not the QListView, before Start is clicked.
    window.ListDayEnd.setSelected(0, true);

    QStringList asked;
    // Must be set before the click, which blocks while the boxes are up. The zero delay fires once
    // an event loop runs, and `asked` stays alive because this function is still waiting.
    QTimer::singleShot(0, [&asked] { answerBoxes(&asked, 2); });
    view->findChild<QPushButton *>(QStringLiteral("btStart"))->click();

    // The question, then the window's word that nothing more waits.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Skal transaksjonsfilene renames og merkes som overført?"),
                                  QStringLiteral("Ingen filer er klare for overføring.")}));
    // A second, read-only connection sees only what has been committed. Two invoices here mean
    // that the run closed its transaction, not just that Add returned 0.
    Database committed;
    committed.open(QDir(folder.dataPath()).filePath(QLatin1String(SimulatedCompany::file)), Database::OpenMode::ReadOnly);
    EXPECT_EQ(committed.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM OINV"), dbOpenSnapshot)->value(0).toInteger(), 2);
    committed.Close();
    EXPECT_EQ(dataSets->model()->rowCount(), 0) << "the data set is archived";
    ASSERT_EQ(log->model()->rowCount(), 2);
    // The second log entry is the closing one. Its name is the file prefix Kasse1, without the
    // blank of PointID, and its time comes from the test clock.
    EXPECT_EQ(log->model()->index(1, 0).data().toString(),
              QStringLiteral("Datasett Kasse1 er ferdig behandlet, 03.03.2004 14:05:09."));
    EXPECT_TRUE(view->grab().save(shotPath(QStringLiteral("BRDayEndServer-sap-after-run.png")), "PNG"));
    closeServerWindow();
}
