/*
 * Tests two back-office windows on the same day of sales: a grid browser for sales lines, and the
 * hour charts with their printout. The fixture fixes the clock and supplies the database and
 * prompt; fill() has to run before a window is opened. The windows are opened by free functions
 * and found by form name, so each test also closes or unloads them before the fixture goes.
 */
#include "backoffice/FrmEditTrans.h"
#include "backoffice/FrmTimeChart.h"
#include "core/GlobalState.h"
#include "print/PrintSystem.h"
#include "ui/FormView.h"
#include "ui/QtOperatorPrompt.h"
#include "TestClock.h"
#include "TillDatabase.h"
#include "tillui/TillViews.h"
#include "ViewTestHelpers.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace br {
namespace {

using namespace viewtest;

// The clock is declared first, so the date is already fixed when the database and the prompt are
// built.
class HourChartAndBrowserViewTest : public ::testing::Test
{
protected:
    HourChartAndBrowserViewTest() : testClock(QDateTime(QDate(2024, 2, 3), QTime(15, 0)))
    {
        registerTillViews(qtPrompt);
        previous = setPrompt(&qtPrompt);
    }
    // Runs before qtPrompt is destroyed, so the program is not left with a pointer to a dead
    // prompt.
    ~HourChartAndBrowserViewTest() override { setPrompt(previous); }

    void sale(int id, int time, std::vector<double> amounts)
    {
        till.insert("Sales", {{"ID", id}, {"SalesDate", 20240203}, {"SalesTime", time}, {"SalesType", 1}});
        for (double a : amounts)
            till.insert("SalesLines", {{"ID", ++line}, {"SalesID", id}, {"SalesDate", 20240203},
                                       {"ProductID", QStringLiteral("P%1").arg(line)}, {"Description", "Kaffe"},
                                       {"Amount", a}, {"TransType", 1}, {"SalesTime", time}});
    }
    // Gives 12 lines, P1 to P12. Sales 3 and 4 fall in the same hour, 250 + 120 = 370 from twelve
    // o'clock, while the hours from 11, 13 and 14 have no sales.
    void fill()
    {
        sale(1, 830, {35, 45});
        sale(2, 1005, {120, 80, 15});
        sale(3, 1210, {250});
        sale(4, 1240, {60, 60});
        sale(5, 1530, {410, 12, 30, 18});
    }

    TestClock testClock;
    test::TillDatabase till;
    QtOperatorPrompt qtPrompt;
    OperatorPrompt *previous = nullptr;
    int line = 0;
};

TEST_F(HourChartAndBrowserViewTest, TheBrowserFitsItsGridAndSearchesAsTyped)
{
    fill();
    gs().IsAdministrator = true;
    ShowEditTrans();
    FormView *view = shownView(QStringLiteral("frmEditTrans"));
    ASSERT_NE(view, nullptr);
    // The cast to a reference throws if the form is of another class, so window is never null.
    auto &window = dynamic_cast<FrmEditTrans &>(view->form());
    QApplication::processEvents();
    auto *grid = qobject_cast<QTableView *>(view->widgetFor(window.fg));
    auto *close = qobject_cast<QPushButton *>(view->widgetFor(window.btClose));
    ASSERT_TRUE(grid && close);

    view->resize(900, 520);
    QApplication::processEvents();
    const int frameWidth = view->frameGeometry().width();
    // Sizes are worked out in twips, 15 to a pixel, from the outer frame: a frame 900 pixels wide
    // gives 13500 - 600 = 12900 twips, or 860 pixels.
    EXPECT_EQ(grid->width(), FormView::pixels(frameWidth * 15 - 600));
    EXPECT_EQ(grid->height(), FormView::pixels(view->frameGeometry().height() * 15 - 2300));
    EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed) << "no column is dragged";
    saveShot(*view, QStringLiteral("frmEditTrans.png"));

    // Typed characters search the current column; F2 edits the cell.
    grid->setFocus();
    // Column 3 holds the product number, so this choice decides what the typed letters are matched
    // against.
    grid->setCurrentIndex(grid->model()->index(0, 3));
    // Lower-case "p1" is meant to match "P1" in row 0, although P10 to P12 begin the same way.
    QTest::keyClicks(grid, "p1");
    QApplication::processEvents();
    EXPECT_EQ(grid->currentIndex().row(), 0);
    // Time has to pass between the two searches, so that "p5" starts a new one and is not added to
    // "p1".
    testClock.advance(3);
    QTest::keyClicks(grid, "p5");
    QApplication::processEvents();
    EXPECT_EQ(grid->currentIndex().row(), 4) << "ProductID P5";
    QTest::keyClick(grid, Qt::Key_F2);
    QApplication::processEvents();
    auto *editor = grid->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    // With the old text selected, the typed text replaces it.
    editor->selectAll();
    QTest::keyClicks(editor, "P55");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(till.rows("SELECT ProductID FROM SalesLines WHERE ID = 5"), QStringList{"P55"});

    ShowEditTrans();
    EXPECT_EQ(shownView(QStringLiteral("frmEditTrans")), view) << "one window, brought forward";
    QTest::mouseClick(close, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(shownView(QStringLiteral("frmEditTrans")), nullptr);
}

TEST_F(HourChartAndBrowserViewTest, TheChartsDrawAndPrintTheDay)
{
    fill();
    ShowTimeChart();
    ShowTimeChart2();
    // Both names belong to windows of the same class, so one loop checks the two.
    for (const char *name : {"frmTimeChart", "frmTimeChart2"}) {
        FormView *view = shownView(QString::fromLatin1(name));
        ASSERT_NE(view, nullptr) << name;
        auto &window = dynamic_cast<FrmTimeChart &>(view->form());
        view->resize(800, 480);
        QApplication::processEvents();
        QWidget *chart = view->widgetFor(window.Chart);
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->width(), FormView::pixels(view->frameGeometry().width() * 15 - 100)) << name;
        EXPECT_EQ(chart->height(), FormView::pixels(view->frameGeometry().height() * 15 - 500)) << name;
        auto *picker = qobject_cast<QDateEdit *>(view->widgetFor(window.DTPicker1));
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->date(), QDate(2024, 2, 3));
        saveShot(*view, QString::fromLatin1(name) + QStringLiteral(".png"));
    }

    auto printers = std::make_unique<RecordingPrintSystem>();
    // Moving the unique_ptr does not move the object, so this reference still reaches the print
    // system after it has been installed.
    RecordingPrintSystem &recorded = *printers;
    recorded.printers.push_back({"Kontor", false});
    recorded.defaultName = "Kontor";
    auto before = replacePrintSystem(std::move(printers));
    FormView *view = shownView(QStringLiteral("frmTimeChart"));
    auto &window = dynamic_cast<FrmTimeChart &>(view->form());
    QTest::mouseClick(qobject_cast<QPushButton *>(view->widgetFor(window.btPrint)), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(recorded.jobs.size(), 1u);
    EXPECT_EQ(recorded.jobs[0].printer, "Kontor");
    EXPECT_EQ(recorded.jobs[0].format, DocumentFormat::Pdf);
    // Printing lays the chart out for the paper with the margins used on screen, 100 twips in
    // width and 500 in height, on half a page.
    EXPECT_EQ(*window.Chart.geometry(), (TwipRect{0, 0, PageWidthTwips - 100, PageHeightTwips / 2 - 500}));
    EXPECT_TRUE(view->widgetFor(window.btPrint)->isVisible()) << "shown again after the print";
    QFile pdf(QStringLiteral(BR_SCREENSHOT_DIR) + QStringLiteral("/frmTimeChart-printed.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write(recorded.jobs[0].document);
    pdf.close();

    // The last use of recorded: the next call hands the recording system back, and as the result
    // is not kept, it is deleted there.
    recorded.defaultName.clear();
    replacePrintSystem(std::move(before));
    // The charts are still loaded, so they are unloaded while the clock, database and prompt they
    // were opened with exist.
    for (const char *name : {"frmTimeChart", "frmTimeChart2"})
        for (Form *f : Form::loadedForms(QString::fromLatin1(name)))
            f->unload();
}

} // namespace
} // namespace br
