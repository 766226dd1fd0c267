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

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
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
struct PreviewRoad
{
    const char *name;
    std::function<void()> run;
};

const PreviewRoad Roads[] = {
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
    for (const PreviewRoad &road : Roads) {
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

constexpr int KeyEnd = 35;
constexpr int KeyHome = 36;
using PageEnd = FrmReportPreview::PageEnd;

// Keys as the operator types them, in the preview's own words: "Home",
// "^End" (with Ctrl), "+End" (with Shift), "Alt+G", "Esc", "Tab", "Enter",
// or characters typed in turn.
void type(FrmReportPreview &w, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString k = QString::fromUtf8(key);
        if (k == "Home" || k == "End" || k == "^Home" || k == "^End" || k == "+End")
            w.typeKey(k.endsWith("Home") ? KeyHome : KeyEnd,
                      k.startsWith('^') ? vbCtrlMask : k.startsWith('+') ? vbShiftMask : 0);
        else if (k == "Alt+G")
            w.typeKey('G', vbAltMask, QChar(u'g'));
        else if (k == "Esc")
            w.typeKey(vbKeyEscape);
        else if (k == "Tab")
            w.typeKey(vbKeyTab);
        else if (k == "Enter")
            w.typeKey(vbKeyReturn, 0, QChar(u'\r'));
        else
            w.typeKeys(k);
    }
}

// A finished report of ten pages. Home and End reach the first page and the
// end of the last from wherever the keys are, and the keys stay there unless
// their button goes grey; a page number goes to that page from its top, and
// Enter in the page field never closes the preview.
TEST(ReportPreviewPaging, HomeEndAndAPageByNumber)
{
    struct Case
    {
        const char *name;
        int from;          // the page shown first
        const char *keysOn; // where the keys are first
        std::initializer_list<const char *> keys;
        int page;
        PageEnd end;
        const char *keysAfter;
        const char *field; // what the page field holds after
    } const cases[] = {
        {"Home", 5, "cmdClose", {"Home"}, 0, PageEnd::Top, "cmdClose", ""},
        {"Ctrl+Home on Neste", 5, "cmdNext", {"^Home"}, 0, PageEnd::Top, "cmdNext", ""},
        {"End", 0, "cmdClose", {"End"}, 9, PageEnd::Foot, "cmdClose", ""},
        {"Ctrl+End on Forrige", 3, "cmdPrevious", {"^End"}, 9, PageEnd::Foot, "cmdPrevious", ""},
        {"End greys Neste", 3, "cmdNext", {"End"}, 9, PageEnd::Foot, "cmdClose", ""},
        {"Shift+End is no page key", 3, "cmdClose", {"+End"}, 3, PageEnd::Top, "cmdClose", ""},
        {"a page by number", 0, "cmdClose", {"Alt+G", "7", "Enter"}, 6, PageEnd::Top, "tbPage", "7"},
        {"a number from Tab", 0, "cmdNext", {"Tab", "7", "Enter"}, 6, PageEnd::Top, "tbPage", "7"},
        {"0 is the first page", 4, "cmdClose", {"Alt+G", "0", "Enter"}, 0, PageEnd::Top, "tbPage", "1"},
        {"past the last page", 0, "cmdClose", {"Alt+G", "99999", "Enter"}, 9, PageEnd::Top, "tbPage", "10"},
        {"only digits are typed", 0, "cmdClose", {"Alt+G", "x7-y", "Enter"}, 6, PageEnd::Top, "tbPage", "7"},
        {"Enter with no number", 4, "cmdClose", {"Alt+G", "Enter"}, 4, PageEnd::Top, "tbPage", ""},
        // The field offers the page reached, so the next number replaces it.
        {"one number after another", 0, "cmdClose", {"Alt+G", "7", "Enter", "3", "Enter"}, 2, PageEnd::Top, "tbPage",
         "3"},
        {"End from the field", 0, "cmdClose", {"Alt+G", "7", "End"}, 9, PageEnd::Foot, "tbPage", "7"},
    };
    const QImage page(10, 10, QImage::Format_RGB32);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FrmReportPreview preview(std::vector<QImage>(10, page));
        preview.setVisible(true);
        preview.showPage(c.from);
        ASSERT_TRUE(preview.control(QString::fromLatin1(c.keysOn))->SetFocus());
        type(preview, c.keys);
        EXPECT_EQ(preview.currentPage(), c.page);
        EXPECT_EQ(preview.shownFrom(), c.end);
        EXPECT_EQ(preview.lblPage.caption(), QString("Side %1 av 10").arg(c.page + 1));
        EXPECT_EQ(preview.activeControlName(), c.keysAfter);
        EXPECT_EQ(preview.tbPage.text(), c.field);
        EXPECT_FALSE(preview.isUnloaded());
        if (preview.activeControl() == &preview.tbPage) {
            if (QLatin1String(*std::prev(c.keys.end())) == QLatin1String("Enter")) {
                EXPECT_EQ(preview.tbPage.selLength(), preview.tbPage.text().size()) << "the next number replaces it";
            }
            EXPECT_EQ(preview.defaultButton(), nullptr) << "no button is Enter's in the field";
            // Escape still closes, from the field too.
            type(preview, {"Esc"});
            EXPECT_TRUE(preview.isUnloaded());
        } else {
            EXPECT_EQ(preview.defaultButton(), &preview.cmdClose);
        }
        EXPECT_FALSE(preview.printed());
    }
}

// A report of 40 pages still being laid out, one page at a time as far as
// the test lets it. A page asked for that is not laid out yet is shown once
// it is (the last one once every page is), and the label tells the wait;
// any other page move takes its place.
TEST(ReportPreviewPaging, APageNotYetLaidOutIsShownOnceItIs)
{
    struct Case
    {
        const char *name;
        std::initializer_list<const char *> keys; // with 5 pages laid out
        int pageWaiting;                          // with 20 laid out
        const char *captionWaiting;
        int page; // with every page laid out
        PageEnd end;
        const char *field;
    } const cases[] = {
        {"End", {"End"}, 0, "Side 1 – går til siste side (20 sider så langt)", 39, PageEnd::Foot, ""},
        {"Ctrl+End on a later page", {"Alt+G", "3", "Enter", "^End"}, 2,
         "Side 3 – går til siste side (20 sider så langt)", 39, PageEnd::Foot, "3"},
        {"a page laid out", {"Alt+G", "4", "Enter"}, 3, "Side 4", 3, PageEnd::Top, "4"},
        {"a page laid out later", {"Alt+G", "12", "Enter"}, 11, "Side 12", 11, PageEnd::Top, "12"},
        {"a page after the layout's", {"Alt+G", "30", "Enter"}, 0,
         "Side 1 – går til side 30 (20 sider så langt)", 29, PageEnd::Top, "30"},
        {"past the last page", {"Alt+G", "99", "Enter"}, 0, "Side 1 – går til side 99 (20 sider så langt)", 39,
         PageEnd::Top, "40"},
        {"End, then Home", {"End", "Home"}, 0, "Side 1", 0, PageEnd::Top, ""},
        {"End, then a page laid out", {"End", "Alt+G", "2", "Enter"}, 1, "Side 2", 1, PageEnd::Top, "2"},
        {"a page, then End", {"Alt+G", "30", "Enter", "End"}, 0, "Side 1 – går til siste side (20 sider så langt)",
         39, PageEnd::Foot, "30"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int laidOut = 1;
        int allowed = 5;
        FrmReportPreview preview(FrmReportPreview::PagesInLayout{
            [](int) { return QImage(10, 10, QImage::Format_RGB32); }, [&laidOut] { return laidOut; },
            [&laidOut] { return laidOut == 40; },
            [&laidOut, &allowed] {
                if (laidOut < allowed)
                    ++laidOut;
            }});
        preview.setVisible(true);
        const auto layOutTo = [&](int pages) {
            allowed = pages;
            QElapsedTimer t;
            t.start();
            while (preview.pageCount() < pages && t.elapsed() < 10000)
                QCoreApplication::processEvents();
            ASSERT_EQ(preview.pageCount(), pages);
        };
        layOutTo(5);
        type(preview, c.keys);
        layOutTo(20);
        EXPECT_EQ(preview.currentPage(), c.pageWaiting);
        EXPECT_EQ(preview.lblPage.caption(), QString::fromUtf8(c.captionWaiting));
        layOutTo(40);
        ASSERT_TRUE(preview.layoutComplete());
        EXPECT_EQ(preview.currentPage(), c.page);
        EXPECT_EQ(preview.shownFrom(), c.end);
        EXPECT_EQ(preview.lblPage.caption(), QString("Side %1 av 40").arg(c.page + 1));
        EXPECT_EQ(preview.wantedPage(), FrmReportPreview::NoPageWanted);
        EXPECT_EQ(preview.tbPage.text(), c.field);
    }
}

} // namespace
} // namespace br
