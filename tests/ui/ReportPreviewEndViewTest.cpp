/*
 * Opens seven kinds of report in the real preview window and checks that End and Ctrl+End bring
 * the last printed row into sight. The fixture sets up a temporary folder with the report files, a
 * register with 73 products and one sale, and a recording print system, then puts the old folder
 * and print system back. For each report a callback is armed before the report runs; it sends the
 * keys, measures the picture shown and closes the preview, and the test then checks that the
 * callback ran at all.
 */
#include "backoffice/BackOfficeMenu.h"
#include "core/GlobalState.h"
#include "dayend/DayEndReport.h"
#include "dayend/DayEndRun.h"
#include "dayend/OptionsSnapshot.h"
#include "print/PrintSystem.h"
#include "report/FrmReportPreview.h"
#include "tender/ReceiptReport.h"
#include "ui/FormView.h"
#include "ui/QtOperatorPrompt.h"
#include "tillui/TillViews.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TillDatabase.h"
#include "ViewTestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace br {
namespace {

// The real windows, and a failure for any question the roads should not ask.
class PreviewOnlyPrompt : public QtOperatorPrompt
{
public:
    MsgResult messageBox(const QString &text, MsgButtons, MsgIcon, const QString &) override
    {
        // The failure is not fatal: Cancel goes back to the caller, so the run carries on instead
        // of waiting for an operator.
        ADD_FAILURE() << "unexpected message: " << text.toStdString();
        return MsgResult::Cancel;
    }
    std::optional<QString> inputBox(const QString &prompt, const QString &, const QString &, bool) override
    {
        ADD_FAILURE() << "unexpected question: " << prompt.toStdString();
        return std::nullopt;
    }
};

// The lowest row of a picture that is not white paper; -1 for none.
int lastPrintedRow(const QImage &picture)
{
    // One fixed format lets every picture be compared alike; the mask below drops the alpha byte,
    // which RGB32 leaves at 0xFF.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    // Scanning upwards lets the first row with a pixel that is not pure white be the answer; even
    // a pale grey edge counts.
    for (int y = rgb.height() - 1; y >= 0; --y) {
        for (int x = 0; x < rgb.width(); ++x) {
            if ((rgb.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu)
                return y;
        }
    }
    // An empty picture ends here too, as its height of 0 starts the loop at -1.
    return -1;
}

void printDayEndReport()
{
    DayEndInput input;
    // The date matches both the fixture's clock and its sale, and the counted 40,00 equals that
    // sale's amount.
    input.firstDate = input.lastDate = QDate(2027, 1, 15);
    input.countedCash = QStringLiteral("40,00");
    input.preview = true;
    PrintDayEndReport(input, OptionsSnapshot(*gs().rsOptions), DayEndReportKind::Print);
}

// The till's reports on sheets, with a register that runs the product lists
// over more than one page: each last page ends well above its foot.
class ReportPreviewEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previousFolder = QDir::currentPath();
        // The reports are copied and named without a path, so they are found only while this
        // folder is the current one.
        QDir::setCurrent(dir.path());
        for (const char *file :
             {"labels.rpt", "Pricelist.rpt", "Quote.rpt", "stock.rpt", "sales.rpt", "dayend.rpt", "receipt2.rpt"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(BR_REPORT_DIR "/") + file, file)) << file;
        gs().ReceiptReportFileName = QStringLiteral("receipt2.rpt");
        till.setOption("ReceiptDestination", 0);
        // IDs run from 1001 to 1073 and prices from 40 to 112. The count also decides how full the
        // last page is: the test stops if its last printed row lies in the bottom quarter, so
        // changing 73 can break it.
        for (int i = 0; i < 73; ++i)
            till.insert("Products", {{"ID", QString::number(1001 + i)},
                                     {"Description", QStringLiteral("Vare %1").arg(i + 1)},
                                     {"Price", 40.0 + i},
                                     {"VATCode", 3},
                                     {"StockBalance", 5.0}});
        // The day-end report needs this date and the receipt asks for ID 10; the two lines, 40.0
        // and -40.0, cancel out.
        till.insert("Sales", {{"ID", 10}, {"SalesDate", 20270115}, {"SalesType", 1}, {"SalesStatus", 0},
                              {"CustomerName", "Kontantkunde"}});
        till.insert("SalesLines", {{"SalesID", 10}, {"LineNo", 1}, {"ProductID", "1001"}, {"Description", "Vare 1"},
                                   {"Qty", 1.0}, {"Amount", 40.0}, {"TransType", 1}});
        till.insert("SalesLines", {{"SalesID", 10}, {"LineNo", 2}, {"Amount", -40.0}, {"TransType", 10}});
        auto system = std::make_unique<RecordingPrintSystem>();
        system->printers = {{"Kontor", false}};
        system->defaultName = "Kontor";
        // The replaced print system is handed back and kept, so that TearDown can restore it.
        previousPrintSystem = replacePrintSystem(std::move(system));
        registerTillViews(prompt);
    }
    void TearDown() override
    {
        replacePrintSystem(std::move(previousPrintSystem));
        // Leaves the temporary folder before dir, destroyed after TearDown, removes it.
        QDir::setCurrent(previousFolder);
    }

    QTemporaryDir dir;
    QString previousFolder;
    test::TillDatabase till;
    TestClock clock{QDateTime(QDate(2027, 1, 15), QTime(18, 0))};
    // Must stay above scoped, which refers to it: members are destroyed in reverse order, so
    // scoped goes first.
    PreviewOnlyPrompt prompt;
    ScopedPrompt scoped{prompt};
    std::unique_ptr<PrintSystem> previousPrintSystem;
};

// End, Ctrl+End and Home then End show the last page down to its last
// printed line, with as much of the page above it as the area holds, not
// the blank paper under a short page.
TEST_F(ReportPreviewEnd, EndShowsTheLastPrintedLineOfEveryReport)
{
    struct Road
    {
        const char *name;
        std::function<void()> run;
    } const roads[] = {
        {"shelf labels", mnuReportsLabels_Click},
        {"price list", mnuReportsPriceList_Click},
        {"quotes", mnuReportQuote_Click},
        {"stock", mnuReportStock_Click},
        {"sales", mnuReportSales_Click},
        {"day-end report", printDayEndReport},
        {"receipt on a sheet", [] { PrintReceiptReport(10, 1, 1); }},
    };
    const std::pair<Qt::KeyboardModifiers, const char *> ends[] = {{Qt::NoModifier, "End"},
                                                                   {Qt::ControlModifier, "Ctrl+End"}};
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        bool seen = false;
        // Armed before the report runs, because the window is up only during road.run() below.
        viewtest::whenShown(QStringLiteral("frmReportPreview"), [&](FormView &view) {
            seen = true;
            auto &preview = static_cast<FrmReportPreview &>(view.form());
            // A failed ASSERT returns from the callback at once; the destructor still closes the
            // preview then, so the report is not left open.
            struct CloseAfter
            {
                FrmReportPreview &preview;
                ~CloseAfter() { preview.unload(); }
            } closeAfter{preview};
            auto *area = view.findChild<QScrollArea *>(QStringLiteral("pageArea"));
            auto *label = qobject_cast<QLabel *>(view.widgetFor(preview.imgPage));
            ASSERT_TRUE(area && label);
            QScrollBar *bar = area->verticalScrollBar();
            for (const auto &[modifiers, name] : ends) {
                SCOPED_TRACE(name);
                // Going Home first gives each End key a real move to make; otherwise Ctrl+End
                // would start where End had stopped and pass without doing anything.
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Home);
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_End,
                                modifiers);
                // The page count and current page are compared only once layout is complete and no
                // page is still wanted, with five seconds allowed.
                ASSERT_TRUE(QTest::qWaitFor([&] { return preview.layoutComplete() && preview.wantedPage() ==
                                                                                       FrmReportPreview::NoPageWanted; },
                                            5000));
                QApplication::processEvents();
                EXPECT_EQ(preview.currentPage(), preview.pageCount() - 1);
                const QImage shown = label->pixmap().toImage();
                const int last = lastPrintedRow(shown);
                ASSERT_GE(last, 0);
                // On a full page the last line and the foot would nearly coincide and the check
                // would prove little. For a picture 1200 rows high, the last printed row must be
                // below 900.
                ASSERT_LT(last, shown.height() * 3 / 4) << "the last page is short, of " << preview.pageCount();
                ASSERT_GT(bar->maximum(), 0) << "the page is taller than the area";
                // Turns a row of the picture into a distance from the top of the visible area: a
                // row at 700 in the scrolled widget, with the bar at 300, lies at 400. It is in
                // sight from 0 up to, but not including, the viewport's height.
                const int lastInArea = label->mapTo(area->widget(), QPoint(0, last)).y() - bar->value();
                EXPECT_GE(lastInArea, 0) << "the last printed line is in sight";
                EXPECT_LT(lastInArea, area->viewport()->height()) << "the last printed line is in sight";
                // One picture per report is enough, and the file name does not tell the keys
                // apart; "price list" becomes frmReportPreview-end-price-list.png.
                if (modifiers == Qt::NoModifier)
                    viewtest::saveShot(view, QStringLiteral("frmReportPreview-end-%1.png")
                                                 .arg(QString::fromLatin1(road.name).replace(' ', '-')));
            }
        });
        road.run();
        // Without this, a report that never opened the preview would pass, since the checks live
        // in the callback.
        EXPECT_TRUE(seen);
    }
}

} // namespace
} // namespace br
