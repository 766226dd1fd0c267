#include "backoffice/BackOfficeMenu.h"
#include "core/GlobalState.h"
#include "dayend/DayEndReport.h"
#include "dayend/DayEndRun.h"
#include "dayend/OptionsSnapshot.h"
#include "print/PrintSystem.h"
#include "report/FrmReportPreview.h"
#include "report/ReportControl.h"
#include "tender/ReceiptReport.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TillDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace br {
namespace {

void printDayEndReport(DayEndReportKind kind)
{
    DayEndInput input;
    input.firstDate = input.lastDate = QDate(2027, 1, 15);
    input.countedCash = QStringLiteral("40,00");
    input.preview = true;
    PrintDayEndReport(input, OptionsSnapshot(*gs().rsOptions), kind);
}

// Every road of the till that shows a report in the preview.
struct Road
{
    const char *name;
    std::function<void()> run;
};

const Road Roads[] = {
    {"shelf labels", mnuReportsLabels_Click},
    {"price list", mnuReportsPriceList_Click},
    {"quotes", mnuReportQuote_Click},
    {"stock", mnuReportStock_Click},
    {"sales", mnuReportSales_Click},
    {"day-end reprint", [] { printDayEndReport(DayEndReportKind::Reprint); }},
    {"day-end report to the screen", [] { printDayEndReport(DayEndReportKind::Print); }},
    {"XML day-end's copy", [] { printDayEndReport(DayEndReportKind::XmlCopy); }},
    {"receipt", [] { PrintReceiptReport(10, 1, 1); }},
};

// What the operator does in the preview, and whether it prints.
struct Choice
{
    const char *name;
    std::function<void(FrmReportPreview &)> keys;
    bool prints;
};

const Choice Choices[] = {
    {"Enter", [](FrmReportPreview &w) { w.typeKey(vbKeyReturn); }, false},
    {"Escape", [](FrmReportPreview &w) { w.typeKey(vbKeyEscape); }, false},
    // From Lukk, Shift+Tab reaches Skriv ut: Enter there prints.
    {"Shift+Tab, Enter", [](FrmReportPreview &w) { w.typeKey(vbKeyTab, vbShiftMask); w.typeKey(vbKeyReturn); },
     true},
    {"a click on Skriv ut", [](FrmReportPreview &w) { w.cmdPrint.press(); }, true},
};

// A till with a sale on the day and the shipped report files in the
// program folder, printing on a recording print system.
class ReportPreviewKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previousFolder = QDir::currentPath();
        QDir::setCurrent(dir.path());
        for (const char *file : {"labels.rpt", "Pricelist.rpt", "Quote.rpt", "stock.rpt", "sales.rpt", "dayend.rpt",
                                 "receipt.rpt"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(BR_REPORT_DIR "/") + file, file)) << file;
        gs().ReceiptReportFileName = QStringLiteral("receipt.rpt");
        till.setOption("ReceiptDestination", 0);
        till.insert("Products", {{"ID", "1001"}, {"Description", "Kaffe"}, {"Price", 40.0}, {"VATCode", 3}});
        till.insert("Sales", {{"ID", 10}, {"SalesDate", 20270115}, {"SalesType", 1}, {"SalesStatus", 0},
                              {"CustomerName", "Kontantkunde"}});
        till.insert("SalesLines", {{"SalesID", 10}, {"LineNo", 1}, {"ProductID", "1001"}, {"Description", "Kaffe"},
                                   {"Qty", 1.0}, {"Amount", 40.0}, {"TransType", 1}});
        till.insert("SalesLines", {{"SalesID", 10}, {"LineNo", 2}, {"Amount", -40.0}, {"TransType", 10}});

        auto system = std::make_unique<RecordingPrintSystem>();
        printers = system.get();
        printers->printers = {{"Kontor", false}};
        printers->defaultName = "Kontor";
        previousPrintSystem = replacePrintSystem(std::move(system));
    }
    void TearDown() override
    {
        replacePrintSystem(std::move(previousPrintSystem));
        QDir::setCurrent(previousFolder);
    }

    QTemporaryDir dir;
    QString previousFolder;
    test::TillDatabase till;
    TestClock clock{QDateTime(QDate(2027, 1, 15), QTime(18, 0))};
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    RecordingPrintSystem *printers = nullptr;
    std::unique_ptr<PrintSystem> previousPrintSystem;
};

// Each preview opens with the keys on Lukk, Enter's button: a habitual Enter
// or Escape closes it, and only a choice of Skriv ut prints.
TEST_F(ReportPreviewKeys, EveryPreviewOpensOnLukkAndPrintsOnlyByChoice)
{
    for (const Road &road : Roads) {
        for (const Choice &choice : Choices) {
            SCOPED_TRACE(std::string(road.name) + ", " + choice.name);
            printers->jobs.clear();
            bool shown = false;
            script.expectForm<FrmReportPreview>("frmReportPreview", [&](FrmReportPreview &w) {
                shown = true;
                EXPECT_EQ(w.activeControlName(), "cmdClose");
                EXPECT_EQ(w.defaultButton(), &w.cmdClose);
                choice.keys(w);
                EXPECT_TRUE(w.isUnloaded());
                EXPECT_EQ(w.printed(), choice.prints);
            }).modal();
            road.run();
            script.verify();
            EXPECT_TRUE(shown);
            EXPECT_EQ(printers->jobs.size(), choice.prints ? 1u : 0u);
        }
    }
}

// Paging with the keys ends on the last page, where Neste goes grey: the
// keys go back to Lukk, not on to Skriv ut, so the next Enter closes.
TEST(ReportPreviewPaging, TheKeysLeaveAGreyPagingButtonForLukk)
{
    const QImage page(10, 10, QImage::Format_RGB32);
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "Forrige" : "Neste");
        FrmReportPreview preview({page, page, page});
        preview.setVisible(true);
        ASSERT_EQ(preview.activeControlName(), "cmdClose");
        if (backwards) {
            preview.showPage(2);
            ASSERT_TRUE(preview.cmdPrevious.SetFocus());
        } else {
            preview.typeKey(vbKeyTab); // Forrige is grey on the first page
            ASSERT_EQ(preview.activeControlName(), "cmdNext");
        }
        preview.typeKey(vbKeyReturn);
        EXPECT_EQ(preview.currentPage(), 1);
        EXPECT_EQ(preview.activeControlName(), backwards ? "cmdPrevious" : "cmdNext") << "the keys stay while it pages";
        preview.typeKey(vbKeyReturn);
        EXPECT_EQ(preview.currentPage(), backwards ? 0 : 2);
        EXPECT_EQ(preview.activeControlName(), "cmdClose");
        preview.typeKey(vbKeyReturn);
        EXPECT_TRUE(preview.isUnloaded());
        EXPECT_FALSE(preview.printed());
    }
}

} // namespace
} // namespace br
