/*
 * Drives the server window through its real Qt view with mouse and keys, and checks the window
 * model, the recorded routine calls and the log. Each test fills a temporary server folder, fixes
 * the clock, registers the views on a Qt prompt and puts that prompt in force before Main opens
 * the window. A RoutineRecorder takes note of the Visma calls, so the tests can compare which data
 * sets were started and in what order. The helpers above the tests write the folder, click list
 * rows and save screenshots.
 */
#include "../ServerFolder.h"

#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"

#include "dayendserver/FrmServerMain.h"
#include "dayendserver/ServerRoutines.h"
#include "dayendserverui/ServerViews.h"
#include "ui/FormView.h"
#include "ui/QtOperatorPrompt.h"

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <utility>
#include <vector>

using namespace br;
using br::test::RoutineRecorder;
using br::test::ServerFolder;

namespace {

// The result of mkpath is not checked here; a folder that could not be made shows up as a failed
// save. EXPECT lets the calling test go on without its picture.
void saveShot(QWidget &view, const QString &name)
{
    const QString dir = QStringLiteral(BR_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(view.grab().save(dir + QLatin1Char('/') + name, "PNG"));
}

void clickRow(QListView *list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // visualRect answers in viewport coordinates, so the click must go to the viewport; sent to
    // the list itself it would be off by the frame.
    const QRect at = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, at.center());
}

// A server of till "Kasse 1" on the Visma road, with these data sets (the
// sales file and its lines file) waiting in its folder.
void prepareVismaServer(ServerFolder &folder, const std::vector<std::pair<QString, QString>> &dataSets)
{
    folder.makeTillDatabase();
    folder.writeStandardSettings({QStringLiteral("PointID=Kasse 1"), QStringLiteral("AccountingSystem=Visma")});
    // Each pair is the sales file first, then its lines file.
    for (const auto &[sales, lines] : dataSets)
        folder.addDataSet(sales, lines);
}

} // namespace

TEST(ServerWindowView, TheOperatorSelectsDataSetsAndStartsThem)
{
    ServerFolder folder;
    // The three names differ in prefix and letter case. The first has nothing before
    // "DayEndSales", so its prefix is empty and its run is recorded as "DayEndVisma()".
    prepareVismaServer(folder, {{QStringLiteral("DayEndSales.xml"), QStringLiteral("DayEndSalesLines.xml")},
                                {QStringLiteral("Kasse1DayEndSales.XML"), QStringLiteral("Kasse1DayEndSalesLines.XML")},
                                {QStringLiteral("kasse2dayendsales.xml"), QStringLiteral("kasse2dayendsaleslines.xml")}});
    // The last log line ends in this moment, 03.02.2024 14:05:09, so the expected text needs a
    // fixed clock.
    TestClock clock(QDateTime(QDate(2024, 2, 3), QTime(14, 5, 9)));
    QtOperatorPrompt qtPrompt;
    registerServerViews(qtPrompt);
    ScopedPrompt scoped(qtPrompt);
    RoutineRecorder recorder;
    recorder.replace(routines::DayEndVisma,
                     [](const QString &prefix) { server().DayEndFailed = prefix == QLatin1String("kasse2"); });

    FrmServerMain &window = Main(folder.path());
    QWidget *view = qtPrompt.viewOf(window);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Dagsoppgjør på server"));
    auto *dataSets = view->findChild<QListView *>(QStringLiteral("ListDayEnd"));
    auto *log = view->findChild<QListView *>(QStringLiteral("List"));
    ASSERT_TRUE(dataSets && log);
    ASSERT_EQ(dataSets->model()->rowCount(), 3);
    EXPECT_EQ(dataSets->model()->index(2, 0).data().toString(), QStringLiteral("kasse2"));

    clickRow(dataSets, 0);
    // Control keeps row 0 selected while row 2 is added; the checks below also prove that row 1
    // between them stays out.
    clickRow(dataSets, 2, Qt::ControlModifier);
    EXPECT_TRUE(window.ListDayEnd.Selected(0));
    EXPECT_FALSE(window.ListDayEnd.Selected(1));
    EXPECT_TRUE(window.ListDayEnd.Selected(2));
    saveShot(*view, QStringLiteral("BRDayEndServer-frmMain-selected.png"));

    view->findChild<QPushButton *>(QStringLiteral("btStart"))->click();
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("DayEndVisma()"), QStringLiteral("DayEndVisma(kasse2)")}));
    // ASSERT, since the next check reads row 3, the last of the four.
    ASSERT_EQ(log->model()->rowCount(), 4);
    EXPECT_EQ(log->model()->index(3, 0).data().toString(),
              QStringLiteral("DATASETT KASSE2 ER FERDIG BEHANDLET MED FEIL!, 03.02.2024 14:05:09."));
    EXPECT_TRUE(dataSets->selectionModel()->selectedRows().isEmpty()) << "the runs clear the selection";
    saveShot(*view, QStringLiteral("BRDayEndServer-frmMain-after-start.png"));

    view->findChild<QPushButton *>(QStringLiteral("btClose"))->click();
    EXPECT_TRUE(window.isUnloaded());
}

// On the real window the list of data sets has the keys when it opens and
// Start is framed as Enter's button: Space chooses the data set the list
// offers and Enter starts it.
TEST(ServerWindowView, TheKeysOpenInTheDataSetListAndEnterStarts)
{
    ServerFolder folder;
    prepareVismaServer(folder, {{QStringLiteral("Kasse1DayEndSales.XML"), QStringLiteral("Kasse1DayEndSalesLines.XML")}});
    TestClock clock(QDateTime(QDate(2024, 2, 3), QTime(14, 5, 9)));
    QtOperatorPrompt qtPrompt;
    registerServerViews(qtPrompt);
    ScopedPrompt scoped(qtPrompt);
    RoutineRecorder recorder;

    FrmServerMain &window = Main(folder.path());
    QWidget *view = qtPrompt.viewOf(window);
    ASSERT_TRUE(view);
    view->activateWindow();
    // Qt reports a focus widget only for an active window, so the focus check below has to wait
    // for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    auto *dataSets = view->findChild<QListView *>(QStringLiteral("ListDayEnd"));
    ASSERT_TRUE(dataSets);
    EXPECT_EQ(QApplication::focusWidget(), dataSets);
    EXPECT_TRUE(view->findChild<QPushButton *>(QStringLiteral("btStart"))->isDefault());
    EXPECT_FALSE(view->findChild<QPushButton *>(QStringLiteral("btClose"))->isDefault());

    QTest::keyClick(dataSets, Qt::Key_Space);
    EXPECT_TRUE(window.ListDayEnd.Selected(0));
    // The key goes to the list, not to the button: Enter has to reach Start as the default button.
    QTest::keyClick(dataSets, Qt::Key_Return);
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("DayEndVisma(Kasse1)")});
    EXPECT_FALSE(window.isUnloaded());

    // The key is sent to whatever holds the focus after the run, as a real key press would be.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(window.isUnloaded());
}
