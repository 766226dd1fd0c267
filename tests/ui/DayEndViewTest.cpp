/*
 * Exercises the day-end dialog and its reset dialog on real widgets: counted cash, option boxes,
 * the calendar range, the list of earlier day-ends and a complete XML day-end. The fixture stores
 * one unsettled sale and one settled under day-end 4, and every expected figure follows from those
 * rows and the options. Typed keys and clicks go to the Qt widgets, and the outcome is read from
 * the dialog's controls, the database or the exported files. Where a press opens a modal window,
 * the answering code is put on a timer first, since the press does not return until that window is
 * closed.
 */
#include "core/CoreRoutines.h"
#include "ui/FormView.h"
#include "dayend/DayEndRoutines.h"
#include "dayend/FrmDayEnd.h"
#include "dayend/FrmResetDayEnd.h"
#include "core/GlobalState.h"
#include "export/DayEndExports.h"
#include "ui/QtOperatorPrompt.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TillDatabase.h"
#include "tillui/TillViews.h"
#include "ViewTestHelpers.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace br {
namespace {

using namespace viewtest;

// The cell of a day of the month the calendar shows.
QPoint dayCell(QCalendarWidget &calendar, const QDate &day)
{
    // The calendar draws its days in an inner table view, and the point returned is in the
    // coordinates of that table's viewport. Only the day number of the date is used, so the
    // calendar must already show the right month.
    auto *table = calendar.findChild<QTableView *>();
    const QAbstractItemModel *model = table->model();
    // Past the day names and the week numbers.
    const int firstRow = calendar.horizontalHeaderFormat() == QCalendarWidget::NoHorizontalHeader ? 0 : 1;
    const int firstCol = calendar.verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader ? 0 : 1;
    // The grid also holds the end of the month before and the start of the month after. Each cell
    // showing 1 flips the flag: with weeks from Monday, February 2024 opens with 29, 30, 31 (flag
    // off), the first 1 turns it on, and the 1 of March turns it off again. Without it a search
    // for 29 would hit January's cell.
    bool inMonth = false;
    for (int r = firstRow; r < model->rowCount(); ++r)
        for (int c = firstCol; c < model->columnCount(); ++c) {
            const QModelIndex at = model->index(r, c);
            bool isNumber = false;
            const int shown = at.data().toInt(&isNumber);
            if (!isNumber)
                continue;
            if (shown == 1)
                inMonth = !inMonth;
            if (inMonth && shown == day.day())
                return table->visualRect(at).center();
        }
    // Marks the test as failed without stopping it; the caller then gets the null point (0, 0).
    ADD_FAILURE() << "day not shown";
    return {};
}

// A till with one sale waiting for day-end and one already settled, where logging in simply grants
// both rights and logging out takes them away.
class DayEndViewTest : public ::testing::Test
{
protected:
    DayEndViewTest()
    {
        registerTillViews(qtPrompt);
        recorder.replace(routines::ShowLogin, [] { gs().IsAdministrator = gs().IsSuperuser = true; });
        recorder.replace(routines::LogOut, [] { gs().IsAdministrator = gs().IsSuperuser = false; });
        // Sale 1 has status 0 and no day-end number, so it is the one still to be settled; sale 2
        // already carries status 1 and day-end 4.
        till.insert("Sales", {{"ID", 1}, {"SalesType", 1}, {"SalesDate", 20240201}, {"SalesStatus", 0}});
        till.insert("Sales", {{"ID", 2}, {"SalesType", 1}, {"SalesDate", 20240129}, {"SalesStatus", 1}, {"DayEndNo", 4}});
        // The cash taken is stored as a negative amount, here 250 for sale 1.
        till.insert("SalesLines", {{"SalesID", 1}, {"LineNo", 1}, {"TransType", 10}, {"Amount", -250.0}});
        till.insert("SalesLines", {{"SalesID", 1}, {"LineNo", 2}, {"TransType", 0}, {"ProductID", "TOTAL"}});
        // The opening float of 100 enters the calculated cash in every dialog the tests open.
        till.setOption("CashBalance", 100.0);
        till.setOption("Card1Name", "Gavekort");
    }
    ~DayEndViewTest() override { setPrompt(previous); }

    test::TillDatabase till;
    TestClock clock;
    QtOperatorPrompt qtPrompt;
    // Installed by the member initialiser, so the prompt is in place before the constructor body
    // runs. It takes the address of qtPrompt and therefore has to stay declared after it.
    OperatorPrompt *previous = setPrompt(&qtPrompt);
    test::RoutineRecorder recorder;
};

TEST_F(DayEndViewTest, TheDialogCountsTypedFiguresAndShowsItsOptionsAndDays)
{
    gs().NoDayEnd = "1";
    // Cancelled after cash was taken: named beside the figures.
    till.insert("Sales", {{"ID", 3}, {"SalesType", 0}, {"SalesDate", 20240201}, {"SalesStatus", 0},
                          {"CustomerName", "<*** AVBRUTT ***>"}});
    // Were this 100 counted, the calculated cash below would be 450 and not 350.
    till.insert("SalesLines", {{"SalesID", 3}, {"LineNo", 1}, {"TransType", 10}, {"Amount", -100.0}});
    FrmDayEnd dialog;
    dialog.Show(false);
    auto *view = qobject_cast<FormView *>(qtPrompt.viewOf(dialog));
    ASSERT_TRUE(view);
    view->show();
    QApplication::processEvents();
    EXPECT_EQ(view->windowTitle(), QString::fromUtf8("BrastelPOS - Dagsoppgjør"));

    auto *count = qobject_cast<QLineEdit *>(view->widgetFor(dialog.FaceValue[6]));
    ASSERT_TRUE(count);
    count->setFocus();
    // Three pieces give 300,00 in the matching amount box, so this count row stands for hundreds.
    QTest::keyClicks(count, "3");
    EXPECT_EQ(qobject_cast<QLineEdit *>(view->widgetFor(dialog.Amount[6]))->text(), "300,00");
    // The float of 100 plus the 250 in cash from sale 1, shown with a minus sign.
    EXPECT_EQ(qobject_cast<QLineEdit *>(view->widgetFor(dialog.tbCalculatedCash))->text(), "-350,00");
    // 300 counted against 350 expected leaves 50 short.
    EXPECT_EQ(qobject_cast<QLineEdit *>(view->widgetFor(dialog.tbCashDiff))->text(), "-50,00");
    EXPECT_EQ(qobject_cast<QLabel *>(view->widgetFor(dialog.lblCalculated))->text(), "Beregnet, (IB=100,00)");
    EXPECT_EQ(qobject_cast<QLabel *>(view->widgetFor(dialog.Label[13]))->text(), "Gavekort");
    // Sale 3 is named with its receipt number and its amount turned positive, so the operator can
    // see which money the figures omit.
    EXPECT_EQ(qobject_cast<QLabel *>(view->widgetFor(dialog.lblLeftOut))->text(),
              QString::fromUtf8("Pengene på disse salgene er ikke med i dagsoppgjøret:\nBong nr. 3: avbrutt salg 100,00"));

    // Greyed is the system's 2; a click ticks it (1).
    auto *vouchers = qobject_cast<QCheckBox *>(view->widgetFor(dialog.CheckVouchers));
    EXPECT_EQ(vouchers->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(qobject_cast<QCheckBox *>(view->widgetFor(dialog.CheckPrintReport))->checkState(), Qt::Checked);
    EXPECT_FALSE(view->widgetFor(dialog.CheckPurchaseOrder)->isVisible());
    // The click lands close to the left edge at half height, on the tick box itself, since the
    // widget may be wider than its box and text.
    QTest::mouseClick(vouchers, Qt::LeftButton, Qt::NoModifier, QPoint(6, vouchers->height() / 2));
    // The control's value and the widget's check state are separate, and the click must bring both
    // from greyed to ticked.
    EXPECT_EQ(dialog.CheckVouchers.value(), 1);
    EXPECT_EQ(vouchers->checkState(), Qt::Checked);
    saveShot(*view, "frmDayEnd.png");

    // A click chooses one day, a click with Shift extends the range.
    auto *calendar = qobject_cast<QCalendarWidget *>(view->widgetFor(dialog.Calendar));
    ASSERT_TRUE(calendar);
    // The range is the one unsettled day; today lies outside it.
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 2, 1));
    // A day without a format of its own has no background brush, so a solid pattern shows that the
    // day is painted as part of the range.
    EXPECT_EQ(calendar->dateTextFormat(QDate(2024, 2, 1)).background().style(), Qt::SolidPattern);
    // Mouse events go to the viewport because dayCell returns viewport coordinates.
    QWidget *days = calendar->findChild<QTableView *>()->viewport();
    QTest::mouseClick(days, Qt::LeftButton, Qt::NoModifier, dayCell(*calendar, QDate(2024, 2, 2)));
    // A plain click gives a range of one day, with start and end equal.
    EXPECT_EQ(dialog.Calendar.selStart(), QDate(2024, 2, 2));
    EXPECT_EQ(dialog.Calendar.selEnd(), QDate(2024, 2, 2));
    EXPECT_EQ(qobject_cast<QLabel *>(view->widgetFor(dialog.lblDate))->text(), "02.02.2024");
    // A day without cash lines: the float is all the drawer should hold.
    EXPECT_EQ(qobject_cast<QLineEdit *>(view->widgetFor(dialog.tbCalculatedCash))->text(), "-100,00");
    QTest::mouseClick(days, Qt::LeftButton, Qt::ShiftModifier, dayCell(*calendar, QDate(2024, 2, 6)));
    // The Shift click moves the end to the 6th, while the start stays on the 2nd from the click
    // before.
    EXPECT_EQ(dialog.Calendar.selStart(), QDate(2024, 2, 2));
    EXPECT_EQ(dialog.Calendar.selEnd(), QDate(2024, 2, 6));
    // The 4th lies inside the range and must look like its first day; the 7th, just past the end,
    // must not.
    EXPECT_EQ(calendar->dateTextFormat(QDate(2024, 2, 4)).background(),
              calendar->dateTextFormat(QDate(2024, 2, 2)).background());
    EXPECT_NE(calendar->dateTextFormat(QDate(2024, 2, 7)).background(),
              calendar->dateTextFormat(QDate(2024, 2, 2)).background());
    saveShot(*view, "frmDayEnd-range.png");

    qobject_cast<QPushButton *>(view->widgetFor(dialog.btCancel))->click();
    EXPECT_TRUE(dialog.isUnloaded());
}

TEST_F(DayEndViewTest, TheResetListsTheDayEndsAndCancels)
{
    FrmDayEnd dialog;
    dialog.Show(false);
    bool seen = false;
    // Set before the press below, which stays inside the reset dialog's own event loop until that
    // dialog closes. The timer fires in that loop and plays the operator.
    QTimer::singleShot(50, [&] {
        FormView *reset = nullptr;
        // The test holds no reference to the reset dialog, so it is found by object name among the
        // visible top-level windows.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *v = qobject_cast<FormView *>(w); v && v->isVisible() && v->objectName() == "frmResetDayEnd")
                reset = v;
        // A failed ASSERT leaves only this lambda; seen then stays false and is reported after the
        // press as well.
        ASSERT_TRUE(reset);
        seen = true;
        EXPECT_EQ(reset->windowTitle(), QString::fromUtf8("Tilbakestilling av dagsoppgjør"));
        auto *list = reset->findChild<QListView *>();
        ASSERT_EQ(list->model()->rowCount(), 2);
        // Day-end 4, the one sale 2 was settled under, must head the list.
        EXPECT_EQ(list->model()->index(0, 0).data().toString(), "4");
        saveShot(*reset, "frmResetDayEnd.png");
        QTest::keyClick(list, Qt::Key_Escape);
    });
    dialog.btReset.press();
    EXPECT_TRUE(seen);
    // Cancelling the reset must leave the day-end dialog itself open, so the test unloads it by
    // hand.
    EXPECT_FALSE(dialog.isUnloaded());
    dialog.unload();
}

// The XML day-end from the dialog's OK with the transfer boxes greyed
// (NoDayEnd): the questions in real message boxes, the data set in the data
// folder, the sale marked, and the dialog closed.
TEST_F(DayEndViewTest, TheXmlDayEndRunsFromTheDialogWithGreyedBoxes)
{
    gs().XMLDayEnd = "1";
    gs().NoDayEnd = "1";
    gs().XMLPrefix = "K1_";
    // The run must use number 7 and leave 8 behind for the next one.
    till.setOption("NextDayEndNo", 7);
    // The real export is bound here so that the files are written, while the report is replaced by
    // a counter.
    recorder.replace(routines::ExportDayEndXML, &br::ExportDayEndXML);
    int reports = 0;
    recorder.replace(routines::PrintDayEndReport,
                     [&reports](const DayEndInput &, const OptionsSnapshot &, DayEndReportKind) { ++reports; });
    FrmDayEnd dialog;
    dialog.Show(false);
    auto *view = qobject_cast<FormView *>(qtPrompt.viewOf(dialog));
    ASSERT_TRUE(view);
    view->show();
    QApplication::processEvents();

    std::vector<QString> asked;
    // Notes the question's text and answers Yes. The second question is photographed before it is
    // answered, as the click closes it.
    const auto yes = [&asked](QWidget *box) {
        auto *question = qobject_cast<QMessageBox *>(box);
        ASSERT_NE(question, nullptr);
        asked.push_back(question->text());
        if (asked.size() == 2)
            saveShot(*question, "frmDayEnd-xml-final-question.png");
        question->button(QMessageBox::Yes)->click();
    };
    std::size_t next = 0;
    const std::vector<std::function<void(QWidget *)>> answers{yes, yes};
    // Looks every 20 ms for a visible modal box that has no answer yet. The "answered" property
    // keeps a box from using up two answers while it is still on screen, and the 50 ms delay lets
    // it get into its own event loop before the click. Both timers are tied to a widget, so they
    // lapse if it is destroyed.
    std::function<void()> watch = [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (box && box->isVisible() && !box->property("answered").toBool() && next < answers.size()) {
            box->setProperty("answered", true);
            const auto answer = answers[next++];
            QTimer::singleShot(50, box, [box, answer] { answer(box); });
        }
        if (next < answers.size())
            QTimer::singleShot(20, view, watch);
    };
    // Polling has to start before OK is clicked, because the click only returns once the questions
    // have been answered.
    watch();
    qobject_cast<QPushButton *>(view->widgetFor(dialog.btOK))->click();

    // Comparing the whole list checks the wording, the order and that there were just two
    // questions.
    EXPECT_EQ(asked, std::vector<QString>({QString::fromUtf8("Skal det skrives et dagsoppgjør?"),
                                           QString::fromUtf8("Skal transaksjonene merkes som overført?")}));
    EXPECT_EQ(reports, 1);
    // The prefix set above, K1_, becomes the start of each file name.
    EXPECT_TRUE(QFile::exists(gs().Datapath + "/K1_DayEndSales.XML"));
    EXPECT_TRUE(QFile::exists(gs().Datapath + "/K1_DayEndSalesLines.XML"));
    // Each row reads ID|SalesStatus|DayEndNo: sale 1 goes to status 1 under day-end 7, and sale 2
    // keeps its 4.
    EXPECT_EQ(till.rows("SELECT ID, SalesStatus, DayEndNo FROM Sales ORDER BY ID"), QStringList({"1|1|7", "2|1|4"}));
    EXPECT_EQ(till.scalar("SELECT NextDayEndNo FROM Options").toInteger(), 8);
    EXPECT_FALSE(dialog.ProgressBar.visible());
    EXPECT_TRUE(dialog.isUnloaded());
}

} // namespace
} // namespace br
