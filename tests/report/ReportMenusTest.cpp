/*
 * Drives the five report entries of the back-office menu on a filled till database, and checks the
 * reports' PDF text and query plans. The fixture copies the shipped templates into a temporary
 * current folder and puts a recording print system in place of the real one. Menu tests go through
 * runShown(), which scripts an answer to the modal preview before it calls the handler and copies
 * the shared report control while the preview is open. The PDF test uses a control of its own and
 * writes to a file, and the plan test only builds each report's SQL and asks SQLite how it would
 * run it.
 */
#include "backoffice/BackOfficeMenu.h"
#include "TestHelpers.h"
#include "core/GlobalState.h"
#include "db/DbConnection.h"
#include "print/PrintSystem.h"
#include "report/FrmReportPreview.h"
#include "report/ReportControl.h"
#include "report/ReportEngine.h"
#include "report/ReportTemplate.h"
#include "sale/SalePrices.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TillDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace br {
namespace {

using br::test::T;

// Ties a menu handler to the setting that can name its report file and to the file it falls back
// on when that setting is empty, so one loop can test them alike.
struct MenuItem
{
    const char *name;
    void (*handler)();
    // A pointer to member, so a test can write the setting of whichever item it is on with
    // gs().*item.setting.
    QString GlobalState::*setting;
    const char *defaultFile;
    // Whether the handler strips spaces around the setting before it hands the name to the
    // control; the quotes item passes it on as it stands.
    bool trimmed;
    const char *title; // the preview's title: the template's
};

const MenuItem Items[] = {
    {"labels", mnuReportsLabels_Click, &GlobalState::LabelsReportFileName, "labels.rpt", true, "Hyllekantetiketter"},
    {"price list", mnuReportsPriceList_Click, &GlobalState::PricelistReportFileName, "Pricelist.rpt", true,
     "Prisliste"},
    {"quotes", mnuReportQuote_Click, &GlobalState::QuotelistReportFileName, "Quote.rpt", false, "Tilbudsliste"},
    {"stock", mnuReportStock_Click, &GlobalState::StockReportFileName, "stock.rpt", true, "Lagerrapport"},
    {"sales", mnuReportSales_Click, &GlobalState::SalesReportFileName, "sales.rpt", true, "Salgsrapport"},
};

// The till as a shop has it: products with their tax codes, a quote, and
// settled and unsettled sales with product and tender lines.
class ReportMenusTest : public ::testing::Test
{
protected:
    // Leaves each test with the temporary folder as current folder, the templates in it, the
    // database filled and printing recorded. The expected texts of the PDF test are worked out
    // from the rows inserted here, so a changed price, quantity or status changes those too.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previousFolder = QDir::currentPath();
        // The program folder, where bare report names are looked for.
        QDir::setCurrent(dir.path());
        // Copied under their bare names, since the handlers pass names such as "stock.rpt" without
        // a folder. The copies can be removed or added to without touching the shipped files.
        for (const MenuItem &item : Items)
            ASSERT_TRUE(QFile::copy(QStringLiteral(BR_REPORT_DIR "/") + item.defaultFile, item.defaultFile));

        // Emptied first, so the tax table holds just the two codes that the products below refer
        // to.
        till.db().Execute("DELETE FROM Tax", {}, dbFailOnError);
        till.insert("Tax", {{"TaxCode", 3}, {"Description", "Høy sats"}, {"Rate", 25.0}});
        till.insert("Tax", {{"TaxCode", 5}, {"Description", "Mat"}, {"Rate", 15.0}});
        till.setOption("GrossPrices", Value(qint64(0)));
        till.setOption("TopText1", T("Brastel Kolonial"));
        struct Product
        {
            const char *id, *description, *barCode;
            double price, cost, stock;
            int vat;
        };
        // Inserted out of ID order, and with a fractional stock of 2.5, so neither sorted rows nor
        // whole quantities come for free.
        for (const Product &p : {Product{"1002", "Kaffe filtermalt 250 g", "7038010000911", 40, 22.5, 12, 5},
                                 Product{"1001", "Blåbærsyltetøy", "7038010000812", 36, 18, 4, 5},
                                 Product{"2001", "Oppvaskbørste", "7311310000123", 80, 30, 2.5, 3}})
            till.insert("Products", {{"ID", p.id}, {"Description", T(p.description)}, {"BarCode", p.barCode},
                                     {"Price", p.price}, {"CostPrice", p.cost}, {"StockBalance", p.stock},
                                     {"VATCode", p.vat}});
        struct Sale
        {
            int id, type, status;
            const char *customer;
        };
        // Sales 10 and 11 are the ones the sales report counts. Sale 12 differs by its status and
        // sale 13 by its type, which makes it the only row for the quote list. The customer number
        // is 100 plus the sale's ID, so sale 13 shows customer 113.
        for (const Sale &s : {Sale{10, 1, 0, "Kontantkunde"}, Sale{11, 2, 0, "Ærlig AS"},
                              Sale{12, 1, 1, "Oppgjort AS"}, Sale{13, 3, 0, "Tilbud AS"}})
            till.insert("Sales", {{"ID", s.id}, {"SalesDate", 20270115}, {"SalesType", s.type},
                                  {"SalesStatus", s.status}, {"CustomerID", 100 + s.id},
                                  {"CustomerName", T(s.customer)}});
        struct Line
        {
            int sale;
            const char *product, *description;
            double qty, amount;
            int type;
        };
        int n = 0;
        // Type 1 lines carry products and type 10 lines the tender, with the opposite sign, so
        // sale 10 sums to 100 + 45 - 145 = 0. Sale 11 is a return with negative quantity and
        // amount, which has to be subtracted in the sales report.
        for (const Line &l : {Line{10, "1002", "Kaffe filtermalt 250 g", 2, 100, 1},
                              Line{10, "1001", "Blåbærsyltetøy", 1, 45, 1},
                              Line{10, "", "Kontant", 0, -145, 10},
                              Line{11, "1002", "Kaffe filtermalt 250 g", -1, -50, 1},
                              Line{11, "", "Kontant", 0, 50, 10},
                              Line{12, "2001", "Oppvaskbørste", 5, 500, 1},
                              Line{13, "2001", "Oppvaskbørste", 3, 300, 1},
                              Line{13, "1001", "Blåbærsyltetøy", 2, 90, 1}})
            till.insert("SalesLines", {{"SalesID", l.sale}, {"LineNo", ++n}, {"ProductID", l.product},
                                       {"Description", T(l.description)}, {"Qty", l.qty}, {"Amount", l.amount},
                                       {"TransType", l.type}});

        auto system = std::make_unique<RecordingPrintSystem>();
        // Kept as a plain pointer because ownership moves to replacePrintSystem() below. It may be
        // used until TearDown() puts the previous system back.
        printers = system.get();
        printers->printers = {{"Kontor", false}, {"Lager", false}};
        printers->defaultName = "Kontor";
        previousPrintSystem = replacePrintSystem(std::move(system));
    }
    // Runs before the members are destroyed, so the current folder is no longer the temporary one
    // when dir removes it.
    void TearDown() override
    {
        replacePrintSystem(std::move(previousPrintSystem));
        QDir::setCurrent(previousFolder);
    }

    // Writes the general printer's three options. The handler picks them up when it runs, so call
    // this first.
    void setPrinter(const char *name, const char *port, const char *driver)
    {
        till.setOption("DefaultPrinterName", name);
        till.setOption("DefaultPrinterPort", port);
        till.setOption("DefaultPrinterDriver", driver);
    }

    // What the control holds while the preview shows, and the pages' text.
    struct Seen
    {
        ReportControl control;
        QString title;
        int pages = 0;
    };
    // Runs a menu handler and answers the preview it opens, by printing or by closing it. The
    // expectation has to be in place before handler() is called, because the modal form holds the
    // handler until the callback has ended it.
    Seen runShown(void (*handler)(), bool print = false)
    {
        Seen seen;
        script.expectForm<FrmReportPreview>("frmReportPreview", [&](FrmReportPreview &w) {
            // Copied inside the callback, not after the handler returns: the label report clears
            // the file name on the shared control once the preview is gone.
            seen.control = CrystalReport();
            seen.title = w.caption();
            seen.pages = w.pageCount();
            if (print)
                w.cmdPrint.press();
            else
                w.unload();
        }).modal();
        handler();
        script.verify();
        return seen;
    }

    QTemporaryDir dir;
    QString previousFolder;
    test::TillDatabase till;
    TestClock clock;
    ScriptedPrompt script;
    // Declared after script, which it refers to, so it is destroyed first.
    ScopedPrompt scoped{script};
    RecordingPrintSystem *printers = nullptr;
    std::unique_ptr<PrintSystem> previousPrintSystem;
};

TEST_F(ReportMenusTest, EachItemRunsItsFileOrTheDefaultOnTheTillsDataIntoThePreview)
{
    // A copy of the price list under another name: whichever item opens it, the title "Prisliste"
    // proves that the setting was followed and not the default.
    ASSERT_TRUE(QFile::copy("Pricelist.rpt", "mine.rpt"));
    for (const MenuItem &item : Items) {
        SCOPED_TRACE(item.name);
        gs().*item.setting = QString();
        Seen seen = runShown(item.handler);
        EXPECT_EQ(seen.control.ReportFileName, item.defaultFile);
        EXPECT_EQ(seen.title, item.title);
        EXPECT_EQ(seen.control.DataFiles(0), gs().Datapath + "\\BrastelPOS.mdb");
        EXPECT_TRUE(seen.control.OwnConnection);
        EXPECT_EQ(seen.control.Destination, 0);
        EXPECT_EQ(seen.control.WindowShowNavigationCtls, item.handler == mnuReportsLabels_Click);
        EXPECT_EQ(seen.control.WindowShowZoomCtl, item.handler == mnuReportsLabels_Click);
        // The label report leaves the control without a file name.
        EXPECT_EQ(CrystalReport().ReportFileName.isEmpty(), item.handler == mnuReportsLabels_Click);

        // The spaces tell the two kinds of handler apart. Four hand over "mine.rpt", the quotes
        // item hands over the name with its spaces, and the title check below shows that the file
        // is still found.
        gs().*item.setting = "  mine.rpt ";
        seen = runShown(item.handler);
        EXPECT_EQ(seen.control.ReportFileName, item.trimmed ? QString("mine.rpt") : QString("  mine.rpt "));
        EXPECT_EQ(seen.title, "Prisliste");
        gs().*item.setting = QString();
    }
}

// Covers both ends of the printer choice: what the handler puts on the control, and which printer
// the job reaches once the preview's print button is pressed.
TEST_F(ReportMenusTest, ThePreviewPrintsOnTheGeneralPrinterOrTheSystemsDefault)
{
    struct Case
    {
        const char *name, *port, *driver;
        const char *printerName, *printerPort, *printerDriver;
        const char *printedOn;
    };
    // An option of only spaces becomes empty, and an empty name prints on the system's default,
    // "Kontor". Other values are kept as they are: " Lager" stays on the control with its leading
    // space, yet the job goes to "Lager".
    for (const Case &c : {Case{"   ", "   ", "   ", "", "", "", "Kontor"},
                          Case{"Lager", " ", "PDF", "Lager", "", "PDF", "Lager"},
                          Case{" Lager", "LPT1:", " ", " Lager", "LPT1:", "", "Lager"}}) {
        SCOPED_TRACE(c.name);
        setPrinter(c.name, c.port, c.driver);
        // The recording system keeps its jobs from one case to the next, so the count of one below
        // needs an empty list.
        printers->jobs.clear();
        const Seen seen = runShown(mnuReportsPriceList_Click, true);
        EXPECT_EQ(seen.control.PrinterName, c.printerName);
        EXPECT_EQ(seen.control.PrinterPort, c.printerPort);
        EXPECT_EQ(seen.control.PrinterDriver, c.printerDriver);
        ASSERT_EQ(printers->jobs.size(), 1u);
        EXPECT_EQ(printers->jobs[0].printer, c.printedOn);
        EXPECT_EQ(printers->jobs[0].format, DocumentFormat::Pdf);
    }
}

// The control is shared between receipts and menu reports, so a handler must start from a reset
// one. Here it is filled as for a receipt, and the stock report must then show none of it.
TEST_F(ReportMenusTest, NothingOfTheReceiptBeforeStays)
{
    // Blank options, so an empty printer name afterwards can only mean that "Bong" was cleared and
    // nothing took its place.
    setPrinter(" ", " ", " ");
    ReportControl &control = CrystalReport();
    control.begin();
    control.ReportFileName = "receipt.rpt";
    control.PrinterName = "Bong";
    control.PrinterPort = "COM1";
    control.setFormulas(3, "PNote='x'");
    control.SelectionFormula = "({Sales.ID} = 10)";
    // Checked through runShown(), which expects a preview to open, as it does for destination 0.
    control.Destination = 1;
    control.CopiesToPrinter = 3;
    control.PrintFileName = "bong.txt";
    control.PrintFileType = 24;
    const Seen seen = runShown(mnuReportStock_Click);
    EXPECT_EQ(seen.control.PrinterName, "");
    EXPECT_EQ(seen.control.PrinterPort, "");
    EXPECT_EQ(seen.control.Formulas(3), "");
    EXPECT_EQ(seen.control.SelectionFormula, "");
    EXPECT_EQ(seen.control.CopiesToPrinter, 1);
    EXPECT_EQ(seen.control.PrintFileName, "");
    EXPECT_EQ(seen.control.PrintFileType, 0);
}

TEST_F(ReportMenusTest, AMissingOrBrokenFileIsToldAndTheTillGoesOn)
{
    QFile broken("broken.rpt");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The field's brace is never closed, so the file exists but cannot be parsed. It must end in
    // the same message as a file that does not exist.
    broken.write("[Report]\nTitle=x\n[Detail]\n{Products.ID\n");
    broken.close();
    for (const char *file : {"finnes-ikke.rpt", "broken.rpt"}) {
        SCOPED_TRACE(file);
        gs().SalesReportFileName = file;
        // Only the start of the message is given here; the file name, which the check below looks
        // for, comes after it.
        script.expectMessage(T("Mangler en rapportfil. Rutinen fortsetter.\n\n"), MsgResult::OK)
            .withIcon(MsgIcon::Exclamation)
            .withTitle("Kasse 1");
        EXPECT_NO_THROW(mnuReportSales_Click());
        script.verify();
        // Stops the test on an empty list, where back() would be undefined.
        ASSERT_FALSE(script.asked().empty());
        EXPECT_TRUE(script.asked().back().text.contains(file)) << script.asked().back().text.toStdString();
    }
    // Removes the fixture's copy, so this time the default name is the one that fails.
    QFile::remove("labels.rpt");
    script.expectMessage(T("Mangler en rapportfil. Rutinen fortsetter.\n\n20507:"), MsgResult::OK);
    EXPECT_NO_THROW(mnuReportsLabels_Click());
    script.verify();
}

// Each template to PDF from the fixture: its text, and its pages as pictures
// under the build folder's screenshots.
TEST_F(ReportMenusTest, TheFiveTemplatesAsPdf)
{
    struct Case
    {
        const char *file;
        std::vector<const char *> shows;
        std::vector<const char *> hides;
    };
    // Each case follows from the fixture's rows. Labels must not add tax: 36 with 15 % would be
    // 41,40 and 40 would be 46,00. The quote sums to 300 + 90 = 390,00. Stock values are 12 x
    // 22,50 = 270,00, 4 x 18 = 72,00 and 2,5 x 30 = 75,00, together 417,00. For sales, coffee nets
    // 2 - 1 = 1,00 in quantity and 100 - 50 = 50,00 in amount, and with 45,00 for the jam makes
    // 95,00; the tender lines and sales 12 and 13 stay out.
    const Case cases[] = {
        {"labels.rpt",
         // Prices held with VAT, as the sale screen takes them (GrossPrices 0
         // speaks of the price rules).
         {"Blåbærsyltetøy", "kr 36,00", "Varenr. 1001", "7038010000812", "kr 40,00", "kr 80,00", "7311310000123"},
         {"kr 41,40", "kr 46,00"}},
        {"Pricelist.rpt", {"Prisliste", "Brastel Kolonial", "1001", "Blåbærsyltetøy", "36,00", "80,00", "Antall produkter: 3"},
         {}},
        {"Quote.rpt", {"Tilbudsliste", "13", "15.01.2027", "113", "Tilbud AS", "390,00"}, {"Kontantkunde", "Oppgjort AS"}},
        {"stock.rpt", {"Lagerrapport", "1002", "12,00", "22,50", "270,00", "72,00", "75,00", "Sum lagerverdi", "417,00"},
         {}},
        {"sales.rpt", {"Salgsrapport", "1001", "Blåbærsyltetøy", "45,00", "1002", "1,00", "50,00", "95,00"},
         {"Oppvaskbørste", "Kontant"}},
    };
    QDir().mkpath(BR_SCREENSHOT_DIR);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // A local control, so neither the menu handlers nor the preview take part; destination 2
        // writes to the file named below.
        ReportControl r;
        r.begin();
        r.ReportFileName = c.file;
        r.Functions = saleReportFunctions();
        r.setDataFiles(0, gs().Datapath + "\\BrastelPOS.mdb");
        r.OwnConnection = true;
        r.Destination = 2;
        r.PrintFileName = dir.path() + "/out.pdf";
        r.PrintReport(2);
        QProcess pdftotext;
        pdftotext.start("pdftotext", {"-layout", r.PrintFileName, "-"});
        // Also false when the program cannot be started, so the test needs pdftotext, and pdftoppm
        // further down, on the path.
        ASSERT_TRUE(pdftotext.waitForFinished(30000));
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        for (const char *part : c.shows)
            EXPECT_TRUE(text.contains(T(part))) << part << "\n" << text.toStdString();
        for (const char *part : c.hides)
            EXPECT_FALSE(text.contains(T(part))) << part << "\n" << text.toStdString();
        QProcess pdftoppm;
        pdftoppm.start("pdftoppm", {"-png", "-r", "60", r.PrintFileName,
                                    QStringLiteral(BR_SCREENSHOT_DIR "/report_menu_") + QFileInfo(c.file).baseName()});
        ASSERT_TRUE(pdftoppm.waitForFinished(30000));
        EXPECT_EQ(pdftoppm.exitCode(), 0);
    }
}

// The planner's statistics as ANALYZE leaves them on a shop's register of
// 100,000 sales of about six lines, a year of day-ends: the statuses are two
// values to the planner, which cannot see that one of them holds the few
// hundred sales not settled.
const char *const ShopStatistics[][3] = {
    {"Sales", "Sales.PrimaryKey", "100000 1"},       {"Sales", "Sales.SalesStatus", "100000 50000"},
    {"Sales", "Sales.SalesDate", "100000 300"},      {"Sales", "Sales.RevID", "100000 1"},
    {"SalesLines", "SalesLines.PrimaryKey", "620000 1"}, {"SalesLines", "SalesLines.SalesID", "620000 7"},
    {"SalesLines", "SalesLines.SalesDate", "620000 1800"}, {"SalesLines", "SalesLines.ProductID", "620000 7"},
    {"Products", "Products.PrimaryKey", "100000 1"},
};

// Every report the menus open finds its rows by the index that narrows
// them: no query reads a whole sales table it selects from, and with a big
// shop's statistics none walks a sales table in an index's order; a report
// that reads a whole table reads it in its order, so its first page waits
// for no sort.
TEST_F(ReportMenusTest, EveryReportFindsItsRowsByTheIndexThatNarrowsThem)
{
    // One report and what its query plan has to look like; the selection is what the caller would
    // add to the template's own.
    struct Case
    {
        const char *file;
        const char *selection; // the caller's
        std::vector<QString> narrowed; // tables read by an index, never whole
        bool inOrder;                  // rows in the report's order without a sort
    };
    const Case cases[] = {
        {"sales.rpt", "", {"Sales", "SalesLines"}, false},
        // No index serves the quotes' type: the sales are read whole, their lines by sale.
        {"Quote.rpt", "", {"SalesLines"}, false},
        {"dayend.rpt", "{Sales.SalesStatus} = 0 AND ({Sales.SalesDate} >= 20270101) AND ({Sales.SalesDate} <= 20270131)",
         {"Sales", "SalesLines"}, false},
        {"receipt.rpt", "({Sales.ID} = 10)", {"Sales", "SalesLines"}, false},
        {"Pricelist.rpt", "", {}, true},
        {"stock.rpt", "", {}, true},
        {"labels.rpt", "", {}, true},
    };
    sqlite3 *h = till.db().connection()->handle();
    // The run without statistics must come first, because the ones put in for the second run stay
    // in the database.
    for (const bool statistics : {false, true}) {
        if (statistics) {
            // ANALYZE is run to create the statistics table. Its rows describe the fixture's
            // handful of sales, so they are removed to make room for the big shop's.
            ASSERT_EQ(sqlite3_exec(h, "ANALYZE; DELETE FROM sqlite_stat1", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_stmt *put = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(h, "INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (?, ?, ?)", -1, &put,
                                         nullptr),
                      SQLITE_OK);
            // Each row gives table, index and figures: the row count, then the average number of
            // rows per key. "620000 7" on SalesLines.SalesID tells the planner to expect about
            // seven lines for a sale.
            for (const auto &row : ShopStatistics) {
                for (int i = 0; i < 3; ++i)
                    sqlite3_bind_text(put, i + 1, row[i], -1, SQLITE_STATIC);
                EXPECT_EQ(sqlite3_step(put), SQLITE_DONE);
                sqlite3_reset(put);
            }
            sqlite3_finalize(put);
            // Makes SQLite load the statistics table again; rows written by hand are not seen by
            // the planner of an open connection until then.
            ASSERT_EQ(sqlite3_exec(h, "ANALYZE sqlite_schema", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.file) + (statistics ? ", with a shop's statistics" : ", no statistics"));
            // Read from the shipped folder, since the day-end and receipt templates are not among
            // the fixture's copies.
            QFile file(QStringLiteral(BR_REPORT_DIR "/") + c.file);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // Built for its SQL and parameters alone, on the connection that holds the statistics;
            // nothing is printed.
            const ReportRun run(parseReportTemplate(QString::fromUtf8(file.readAll()), c.file), {}, c.selection,
                                till.db(), saleReportFunctions());
            auto plan = till.db().OpenRecordset("EXPLAIN QUERY PLAN " + run.sql(), run.sqlParams(), dbOpenSnapshot);
            QStringList steps;
            // Column 3 of EXPLAIN QUERY PLAN is the readable step, such as "SEARCH Sales USING
            // ...".
            for (; !plan->Eof(); plan->MoveNext())
                steps << plan->value(3).toText();
            const std::string all = steps.join(" | ").toStdString();
            // A step on the table: "SCAN Sales" or "SCAN Sales USING ...", not "SCAN SalesLines".
            const auto has = [&](const QString &start) {
                return std::any_of(steps.begin(), steps.end(),
                                   [&](const QString &s) { return s == start || s.startsWith(start + ' '); });
            };
            for (const QString &table : c.narrowed) {
                // Never walked whole in an index's order, looking each row's
                // match up in the other table.
                EXPECT_FALSE(has("SCAN " + table + " USING")) << table.toStdString() << " walked whole: " << all;
                // As the till keeps it, without statistics: found by its index.
                // A shop's statistics cannot tell the planner that few sales
                // are unsettled, and it may read the sales whole instead.
                if (!statistics) {
                    EXPECT_TRUE(has("SEARCH " + table + " USING")) << table.toStdString() << " not found by an index: " << all;
                    // Needed beside the check above, because a table can appear in several steps:
                    // one search by index does not rule out a full scan elsewhere in the plan.
                    EXPECT_FALSE(has("SCAN " + table)) << table.toStdString() << " read whole: " << all;
                }
            }
            if (c.inOrder) {
                // SQLite names a temporary B-tree in the plan when it has to sort. Without one the
                // rows come in order as they are read.
                EXPECT_EQ(all.find("TEMP B-TREE"), std::string::npos) << all;
            }
        }
    }
}

} // namespace
} // namespace br
