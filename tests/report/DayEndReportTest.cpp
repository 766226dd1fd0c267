/*
 * Checks the day-end report from the formulas and selection set on the shared report control to
 * the text of the finished PDF. The fixture puts five sales over two days in a test database,
 * works in a temporary folder and lets a script answer the dialogs. Some tests call
 * PrintDayEndReport directly with one of its kinds and read CrystalReport() afterwards; others run
 * a whole day-end around it. Options must be set before the snapshot is taken, and expected
 * dialogs scripted before the call that opens them.
 */
#include "dayend/DayEndReport.h"
#include "dayend/DayEndRoutines.h"
#include "dayend/DayEndRun.h"
#include "report/FrmReportPreview.h"
#include "core/GlobalState.h"
#include "dayend/OptionsSnapshot.h"
#include "export/XmlDayEnd.h"
#include "print/PrintSystem.h"
#include "report/ReportControl.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace br {
namespace {

using test::T;

// A till with two days of sales, the shipped day-end report beside the
// program, and a scripted operator.
class DayEndReportTest : public ::testing::Test
{
protected:
    DayEndReportTest()
    {
        // The report is opened by its bare name, dayend.rpt, so the copy must lie in the folder
        // that is made current below.
        QFile::copy(QStringLiteral(BR_REPORT_DIR) + "/dayend.rpt", dir.filePath("dayend.rpt"));
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        till.setOption("Card1Name", "Gavekort");
        int line = 0;
        const auto sale = [&](int id, int type, qint32 date, std::initializer_list<std::pair<int, double>> lines) {
            till.insert("Sales", {{"ID", id}, {"SalesType", type}, {"SalesDate", date}, {"SalesStatus", 0}});
            for (const auto &[transType, amount] : lines)
                till.insert("SalesLines", {{"SalesID", id}, {"LineNo", ++line}, {"TransType", transType},
                                           {"Amount", amount}, {"ProductID", transType == 0 ? "Avrunding" : "P1"}});
            till.insert("SalesLines", {{"SalesID", id}, {"LineNo", ++line}, {"TransType", 0}, {"ProductID", "TOTAL"}});
        };
        // The lines of a paid sale add up to zero: 199,60 + 0,40 - 300 + 100. Cash is thus 300
        // received less 100 on type 11, the 200,00 that the tests below expect as calculated cash.
        sale(1, 1, 20240202, {{1, 199.6}, {0, 0.4}, {10, -300}, {11, 100}});
        sale(2, 1, 20240203, {{1, 80}, {12, -80}});
        sale(3, 2, 20240203, {{1, 45}, {13, -45}});
        sale(4, 1, 20240203, {{1, 30}, {21, -30}});
        sale(5, 3, 20240203, {{1, 999}}); // a quote is not in the report
        gs().Company = "Butikk";
        gs().PointID = " Kasse 2 ";
        setPrompt(&script);
    }
    // The prompt is a member and the temporary folder is removed with the fixture, so both are let
    // go here, before the members are destroyed.
    ~DayEndReportTest() override
    {
        setPrompt(nullptr);
        QDir::setCurrent(previous);
    }

    DayEndInput input()
    {
        DayEndInput in;
        in.firstDate = QDate(2024, 2, 2);
        in.lastDate = QDate(2024, 2, 3);
        in.countedCash = "1234,50";
        // The sum of 80,00, 30 and 45,00 below. The 1.234,50 in box 19 is not part of it, so a
        // test that wants the tenders to agree empties that box.
        in.countedOther = "155,00";
        // An amount left empty reaches the report as 0, as PCard2=0 shows.
        for (int i = 12; i <= 21; ++i)
            in.amounts[i] = "";
        // The box numbers are not the payment types of the sales lines. Box 13 is set against the
        // 30 paid on type 21 (Gavekort), and box 18 against the 45 paid on type 13 (Kredittsalg).
        in.amounts[12] = "80,00";
        in.amounts[13] = "30";
        in.amounts[18] = "45,00";
        in.amounts[19] = "1.234,50"; // grouped: not a number the report language reads
        in.note = "  Kassen stemmer ikke'"; // an apostrophe that would end a quoted text
        in.signedBy = "Ola";
        return in;
    }

    // Built from the current options at each call, so tests call it after their setOption lines.
    OptionsSnapshot options() { return OptionsSnapshot(*gs().rsOptions); }

    // Gives the formulas by index, so comparing the list checks each one's position as well as its
    // text.
    QStringList formulas()
    {
        QStringList out;
        for (int i = 0; i <= 15; ++i)
            out << CrystalReport().Formulas(i);
        return out;
    }

    // Runs the report to a PDF file and gives its text.
    QString pdfText(const QString &pdf)
    {
        // Reads a PDF that has already been written. The -layout switch keeps a row's columns on
        // one line but pads them with blanks, which is why callers squeeze the blanks before
        // looking for a row.
        QProcess p;
        p.start("pdftotext", {"-layout", pdf, "-"});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QTemporaryDir dir;
    QString previous;
    test::TillDatabase till;
    TestClock clock;
    ScriptedPrompt script;
};

TEST_F(DayEndReportTest, SixteenFormulasTheSelectionAndTheScreenForTheReprint)
{
    // The float is taken from the count before it reaches the report: 1234,50 - 1000 gives
    // PCash=234.5.
    till.setOption("CashBalance", 1000.0);
    till.setOption("DefaultPrinterName", " ");
    till.setOption("DefaultPrinterPort", "LPT1:");
    // Code 1 sends an ordinary print without preview to destination 1; the reprint is expected on
    // the screen, destination 0, all the same.
    till.setOption("Long4", 1);
    // The preview is modal, so the script has to close it before PrintDayEndReport can return.
    script.expectForm<FrmReportPreview>("frmReportPreview", [](FrmReportPreview &w) { w.unload(); }).modal();
    PrintDayEndReport(input(), options(), DayEndReportKind::Reprint);
    script.verify();
    const ReportControl &r = CrystalReport();
    // Typed amounts keep their decimals and change the comma to a point (80,00 to 80.00), while
    // the grouped 1.234,50 also loses its point. Blanks around the note and the till's name are
    // trimmed.
    EXPECT_EQ(formulas(), QStringList({"PCash=234.5", "POther=155.00", "PBank=80.00", "PCard1=30", "PCard2=0",
                                       "PCard3=0", "PCard4=0", "PCard5=0", "PLoansToo=1", "PCredit=45.00",
                                       "PNote='Kassen stemmer ikke''", "PSignedBy='Ola'",
                                       "PCompany='Butikk Kasse 2'", "PIOU=1234.50", "PCard6=0", "PCard7=0"}));
    // A reprint selects by date alone, without the SalesStatus = 0 of a first print, so days
    // already settled are found again. The blanks at both ends belong to the expected text.
    EXPECT_EQ(r.SelectionFormula, " ({Sales.SalesDate} >= 20240202) AND ({Sales.SalesDate} <= 20240203) ");
    EXPECT_EQ(r.Destination, 0);
    EXPECT_EQ(r.ReportFileName, "dayend.rpt");
    EXPECT_EQ(r.DataFiles(0), gs().Datapath + "\\BrastelPOS.mdb");
    EXPECT_TRUE(r.OwnConnection);
    EXPECT_EQ(r.PrinterName, "");
    EXPECT_EQ(r.PrinterPort, "LPT1:");
    EXPECT_TRUE(r.WindowControlBox);
    EXPECT_TRUE(r.WindowShowPrintBtn);
    EXPECT_EQ(r.WindowState, 2);
    EXPECT_EQ(r.Status(), ReportControl::Completed);
}

TEST_F(DayEndReportTest, ThePrintGoesToTheScreenOrWhereTheSettingsSay)
{
    struct Case
    {
        bool preview;
        Value long4;
        int destination;
    };
    // Preview wins over the stored code 2. Without it, 4 and 1 both become the printer (1), a null
    // becomes the screen (0) and 2 stays a file.
    const Case cases[] = {{true, 2, 0}, {false, 4, 1}, {false, 1, 1}, {false, Value::null(), 0}, {false, 2, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.long4.toText().toStdString());
        till.setOption("Long4", c.long4);
        DayEndInput in = input();
        in.preview = c.preview;
        in.note = "";
        // Just the dialog that belongs to the destination is scripted: the preview for the screen,
        // a file name question left without an answer for a file, and nothing for the printer.
        if (c.destination == 0)
            script.expectForm("frmReportPreview").modal();
        else if (c.destination == 2)
            script.expectInput("Filnavn for rapporten:", std::nullopt);
        try {
            PrintDayEndReport(in, options(), DayEndReportKind::Print);
        } catch (const ReportError &) {
            // No printer in this test: the job was set up all the same.
        }
        script.verify();
        EXPECT_EQ(CrystalReport().Destination, c.destination);
        // No float is set in this test, so the count goes through with its decimals as typed,
        // unlike the calculated 234.5 above.
        EXPECT_EQ(CrystalReport().Formulas(0), "PCash=1234.50");
        // An empty note is sent as a single blank, not as an empty text.
        EXPECT_EQ(CrystalReport().Formulas(10), "PNote=' '");
        EXPECT_EQ(CrystalReport().SelectionFormula,
                  "{Sales.SalesStatus} = 0 AND ({Sales.SalesDate} >= 20240202) AND ({Sales.SalesDate} <= 20240203)");
    }
}

// The XML day-end's forms: the company alone, the copy's selection without
// blanks, and Options.Long4 taken as it is.
TEST_F(DayEndReportTest, TheXmlFormsTakeTheCompanyAloneAndTheDestinationAsStored)
{
    till.setOption("CashBalance", 1000.0);
    script.expectForm("frmReportPreview").modal();
    PrintDayEndReport(input(), options(), DayEndReportKind::XmlCopy);
    script.verify();
    EXPECT_EQ(CrystalReport().Formulas(0), "PCash=234.5");
    EXPECT_EQ(CrystalReport().Formulas(12), "PCompany='Butikk'");
    EXPECT_EQ(CrystalReport().SelectionFormula, "({Sales.SalesDate} >= 20240202) AND ({Sales.SalesDate} <= 20240203)");
    EXPECT_EQ(CrystalReport().Destination, 0);

    struct Case
    {
        bool preview;
        Value long4;
        int destination;
    };
    // Code 4 stays 4 here, where an ordinary print turns it into 1. Preview still wins over it,
    // and a null still means the screen.
    const Case cases[] = {{true, 4, 0}, {false, 4, 4}, {false, Value::null(), 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.long4.toText().toStdString());
        till.setOption("Long4", c.long4);
        DayEndInput in = input();
        in.preview = c.preview;
        if (c.destination == 0)
            script.expectForm("frmReportPreview").modal();
        try {
            PrintDayEndReport(in, options(), DayEndReportKind::XmlSettlement);
        } catch (const ReportError &) {
            // No printer in this test: the job was set up all the same.
        }
        script.verify();
        EXPECT_EQ(CrystalReport().Destination, c.destination);
        EXPECT_EQ(CrystalReport().SelectionFormula,
                  "{Sales.SalesStatus} = 0 AND ({Sales.SalesDate} >= 20240202) AND ({Sales.SalesDate} <= 20240203)");
    }
}

// The float left in the drawer is no difference on any road: the report
// sets the count less the float against the cash sales, as the dialog does.
TEST_F(DayEndReportTest, TheCashDifferenceLeavesOutTheFloatOnEveryRoad)
{
    till.setOption("CashBalance", 2000.0);
    till.setOption("Long4", 2);
    for (const DayEndReportKind kind : {DayEndReportKind::Print, DayEndReportKind::XmlSettlement}) {
        // The kind's number is in the file name, so the second pass cannot read the report of the
        // first.
        const QString pdf = dir.filePath(QStringLiteral("rapport%1.pdf").arg(int(kind)));
        DayEndInput in = input();
        // 2200 less the float of 2000 leaves 200,00 counted, against 300 - 100 = 200,00 in cash
        // sales. A float left in would show as a difference of 2000,00.
        in.countedCash = "2200,00"; // the float and the 200,00 the days took in cash
        script.expectInput("Filnavn for rapporten:", pdf);
        PrintDayEndReport(in, options(), kind);
        script.verify();
        QString flat = pdfText(pdf);
        flat.replace(QRegularExpression(" +"), " ");
        EXPECT_TRUE(flat.contains("Kontant 200,00 200,00 0,00")) << int(kind) << flat.toStdString();
    }
}

// "Generell skriver" (4), as the settings dialog offers it, prints the
// report on the general printer of the settings, on the Visma and the XML
// road alike; a code the control does not know stops the report.
TEST_F(DayEndReportTest, TheGeneralPrinterOfTheSettingsPrintsTheReportOnEveryRoad)
{
    auto system = std::make_unique<RecordingPrintSystem>();
    // The plain pointer is taken before ownership moves to the program, so the jobs can still be
    // read. It is valid while this print system is installed.
    RecordingPrintSystem *printers = system.get();
    printers->printers = {{"Kontor", false}, {"Annen", false}};
    // The default differs from the printer in the settings, so a job that went to the default
    // would be seen.
    printers->defaultName = "Annen";
    auto previous = replacePrintSystem(std::move(system));
    till.setOption("DefaultPrinterName", "Kontor");
    till.setOption("Long4", 4);
    for (const DayEndReportKind kind : {DayEndReportKind::Print, DayEndReportKind::XmlSettlement}) {
        SCOPED_TRACE(int(kind));
        // Cleared for each kind, so that the one job counted below is from this pass.
        printers->jobs.clear();
        PrintDayEndReport(input(), options(), kind);
        EXPECT_EQ(CrystalReport().Status(), ReportControl::Completed);
        ASSERT_EQ(printers->jobs.size(), 1u);
        EXPECT_EQ(printers->jobs[0].printer, "Kontor");
        EXPECT_EQ(printers->jobs[0].format, DocumentFormat::Pdf);
    }
    till.setOption("Long4", 3);
    try {
        PrintDayEndReport(input(), options(), DayEndReportKind::XmlSettlement);
        ADD_FAILURE() << "destination 3 printed";
    } catch (const ReportError &e) {
        EXPECT_EQ(e.number(), ReportError::OutputError);
        EXPECT_EQ(e.description(), T("Ukjent mål for rapporten: 3"));
    }
    replacePrintSystem(std::move(previous));
}

// The whole run with the report written to a PDF: the report is made before
// the final answer, so the sales the run settles show as unsettled.
TEST_F(DayEndReportTest, TheRunsReportAsAPdfShowsTheSalesItIsSettling)
{
    test::RoutineRecorder recorder;
    // The real report routine is put into the recorder, so the run writes a PDF that can be read
    // afterwards.
    recorder.replace(routines::PrintDayEndReport, &br::PrintDayEndReport);
    till.setOption("Long4", 2);
    const QString pdf = dir.filePath("dagsoppgjør.pdf");
    DayEndInput in = input();
    in.vouchers = true;
    in.printReport = true;
    in.note = "Ola's kasse";
    in.amounts[19] = "";
    script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
    // The file name comes between the first question and the final one: the report is written
    // while the sales still have status 0, which its selection asks for.
    script.expectInput("Filnavn for rapporten:", pdf);
    script.expectMessage(T("Transaksjonene vil bli oppdatert"), MsgResult::OK);
    script.expectMessage(T("Skal transaksjonene merkes som overført?"), MsgResult::Yes);
    RunDayEnd(in, DayEndSections());
    script.verify();
    // Sales 1 to 4 are marked; the quote, sale 5, is left as it was.
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM Sales WHERE SalesStatus = 1").toInteger(), 4);

    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(T("Dagsoppgjør"))) << text.toStdString();
    EXPECT_TRUE(text.contains("Butikk Kasse 2"));
    EXPECT_TRUE(text.contains("Periode: 02.02.2024 - 03.02.2024"));
    EXPECT_TRUE(text.contains("Merknad: Ola's kasse"));
    EXPECT_TRUE(text.contains("Signert: Ola"));
    QString flat = text;
    flat.replace(QRegularExpression(" +"), " ");
    // Four sales lines: 199,60 + 80 + 45 + 30 = 354,60. The quote's 999 would have changed both
    // the count and the sum.
    EXPECT_TRUE(flat.contains("1 Varesalg 4 354,60")) << flat.toStdString();
    EXPECT_TRUE(flat.contains("0 Avrunding 1 0,40"));
    EXPECT_TRUE(flat.contains("10 Kontant 1 -300,00"));
    // With no float set, the whole count stands against the cash sales: 1234,50 - 200,00 =
    // 1034,50.
    EXPECT_TRUE(flat.contains("Kontant 1234,50 200,00 1034,50"));
    EXPECT_TRUE(flat.contains("Gavekort 30,00 30,00 0,00"));
    EXPECT_TRUE(flat.contains("Kredittsalg 45,00 45,00 0,00"));
    EXPECT_TRUE(flat.contains(T("Sum andre betalingsmåter 155,00 155,00 0,00")));
    EXPECT_FALSE(flat.contains("999"));

    // A picture of the page to look at.
    QDir().mkpath(BR_SCREENSHOT_DIR);
    QProcess pdftoppm;
    // With -singlefile the picture gets exactly the given name plus .png, without a page number.
    pdftoppm.start("pdftoppm", {"-png", "-r", "60", "-singlefile", pdf, QStringLiteral(BR_SCREENSHOT_DIR) + "/report_dayend"});
    ASSERT_TRUE(pdftoppm.waitForFinished(30000));
    EXPECT_EQ(pdftoppm.exitCode(), 0);
}

// A print that fails in the preview the XML day-end shows before its final
// question is told; the preview closes as the operator closes it, and the
// run goes on to the question and settles the days.
TEST_F(DayEndReportTest, APrintThatFailsInTheXmlDayEndsPreviewLetsTheRunGoOn)
{
    test::RoutineRecorder recorder;
    recorder.replace(routines::PrintDayEndReport, &br::PrintDayEndReport);
    auto previous = replacePrintSystem(std::make_unique<RecordingPrintSystem>()); // no printer at all
    // The prefix begins the name of the exported file, which is looked for as K2_DayEndSales.XML
    // at the end.
    gs().XMLPrefix = "K2_";
    gs().XMLCommand = "";
    XmlDayEndInput in;
    in.day = input();
    in.day.orders = true;
    in.day.printReport = true;
    in.day.preview = true;
    script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
    script
        .expectForm<FrmReportPreview>("frmReportPreview",
                                      [this](FrmReportPreview &w) {
                                          // Scripted from inside the open preview, just before the
                                          // button is pressed, so the message is tied to this
                                          // print and not to an earlier step of the run.
                                          script.expectMessage("Rapporten ble ikke skrevet ut.", MsgResult::OK);
                                          w.cmdPrint.press();
                                          EXPECT_FALSE(w.isUnloaded()) << "the preview stays";
                                          // The final question is added after the failed print and
                                          // before the preview closes, since closing it lets the
                                          // run go on to that question.
                                          script.expectMessage(T("Skal transaksjonene merkes som overført?"),
                                                               MsgResult::Yes);
                                          w.unload();
                                      })
        .modal();
    RunXmlDayEnd(in);
    script.verify();
    // The failed print did not keep the sales from being settled: the same four as in an ordinary
    // run, without the quote.
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM Sales WHERE SalesStatus = 1").toInteger(), 4);
    EXPECT_TRUE(QFile::exists(gs().Datapath + "/K2_DayEndSales.XML"));
    replacePrintSystem(std::move(previous));
}

} // namespace
} // namespace br
