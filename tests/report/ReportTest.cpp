/*
 * Tests the report engine from a single formula up to pages shown, saved and printed. The lowest
 * tests parse formulas and turn them into SQL or values. The fixture's tests fill a till database
 * with two sales, build a ReportRun from a template and compare its text lines, page images or PDF
 * text. Tests of ReportControl set its properties after begin(), call PrintReport and read
 * Status(); the script that answers dialogs and the preview must hold its expectations before that
 * call. Several tests run pdftotext or pdftoppm, and the preview's later pages need the event loop
 * to run.
 */
#include "CupsServer.h"
#include "base/NumberText.h"
#include "db/DbError.h"
#include "report/FrmReportPreview.h"
#include "print/PrintSystem.h"
#include "report/ReportControl.h"
#include "report/ReportEngine.h"
#include "report/ReportExpression.h"
#include "report/ReportOutput.h"
#include "devices/Printer.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TillDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace br {
namespace {

// Values as text with their kind, so a failure reads.
std::string described(const std::vector<Value> &values)
{
    QStringList out;
    // Only texts are quoted, so a number that was bound as a text shows in the comparison: 57
    // against '57'.
    for (const Value &v : values)
        out << (v.isText() ? "'" + v.toText() + "'" : v.toText());
    return out.join(", ").toStdString();
}

// Starts on a new line and puts a bar after every line but the last, so that a failure prints the
// report as a block and trailing blanks can be seen.
std::string lines(const QStringList &l)
{
    return ("\n" + l.join("|\n")).toStdString();
}

struct SqlCase
{
    const char *formula;
    // Has a question mark wherever the formula had a constant; params lists those constants in the
    // order of the marks.
    const char *sql;
    std::vector<Value> params;
};

class SelectionToSql : public ::testing::TestWithParam<SqlCase> {};

TEST_P(SelectionToSql, BindsEveryValue)
{
    std::vector<Value> params;
    // The callback stands in for the report's formulas and answers Ola's to whatever name it is
    // asked for. The answer must end up in params like a constant, so that its apostrophe is no
    // part of the SQL text.
    const QString sql = reportExpressionToSql(*parseReportExpression(QString::fromUtf8(GetParam().formula)), params,
                                              [](const QString &) { return Value("Ola's"); });
    EXPECT_EQ(sql, QString::fromUtf8(GetParam().sql));
    EXPECT_EQ(described(params), described(GetParam().params));
}

// Each operation gets its own parentheses, so the SQL keeps the grouping of the formula: AND
// groups from the left, NOT covers just the IsNull after it, and & binds tighter than LIKE. A list
// gives one mark for each element: [1, 2] becomes IN (?, ?) with 1 and 2 bound.
INSTANTIATE_TEST_SUITE_P(
    Callers, SelectionToSql,
    ::testing::Values(
        SqlCase{"({Sales.ID} = 57)", "(Sales.ID = ?)", {Value(qint64(57))}},
        SqlCase{"{Sales.SalesStatus} = 0 AND ({Sales.SalesDate} >= 20240101) AND ({Sales.SalesDate} <= 20241231)",
                "(((Sales.SalesStatus = ?) AND (Sales.SalesDate >= ?)) AND (Sales.SalesDate <= ?))",
                {Value(qint64(0)), Value(qint64(20240101)), Value(qint64(20241231))}},
        SqlCase{"{Sales.SalesType} in [1, 2] and not IsNull({Sales.CustomerName})",
                "((Sales.SalesType IN (?, ?)) AND (NOT (Sales.CustomerName IS NULL)))",
                {Value(qint64(1)), Value(qint64(2))}},
        // An apostrophe inside a text stays in the text, doubled or not.
        SqlCase{"{Customers.Name} = 'O'Brien' OR {Customers.Name} = 'D''Arcy'",
                "((Customers.Name = ?) OR (Customers.Name = ?))", {Value("O'Brien"), Value("D'Arcy")}},
        SqlCase{"{Sales.OurRef} = {@PNote}", "(Sales.OurRef = ?)", {Value("Ola's")}},
        SqlCase{"{Products.Description} LIKE '*kaffe*' & ''", "(Products.Description LIKE (? || ?))",
                {Value("*kaffe*"), Value("")}}));

// Field names are the one part of a formula that is written into the SQL as text, so what stands
// in braces has to be a plain table and column. Things that exist only while a report is laid out,
// such as the page number or a sum, have no SQL form and must be refused too.
TEST(ReportExpression, TextsThatAreNotFieldsCannotReachTheSql)
{
    // In turn: SQL after a column name, a table without a column, a page number, a sum, a
    // comparison without its right side, and a text that is never closed.
    for (const char *bad : {"{Sales.ID; DROP TABLE Sales} = 1", "{Sales} = 1", "PageNumber = 1", "Sum({Sales.ID}) > 1",
                            "{Sales.ID} = ", "{Sales.ID} = 'open"}) {
        std::vector<Value> params;
        try {
            // Both steps stand inside the try, since a bad formula may be refused while it is
            // parsed or not until it is turned into SQL. The test accepts either, as long as the
            // error is a FormulaError.
            reportExpressionToSql(*parseReportExpression(bad), params, {});
            ADD_FAILURE() << bad;
        } catch (const ReportError &e) {
            EXPECT_EQ(e.number(), ReportError::FormulaError) << bad;
        }
    }
}

// Formulas nested n deep by each road of the language that nests, with the
// value each gives when it is allowed.
struct NestingCase
{
    const char *road;
    // A plain function pointer, so the lambdas in the table below can capture nothing and must
    // build the formula from n alone.
    QString (*formula)(int n);
    double value; // at the limit
};

QString repeated(const char *part, int n)
{
    return QString::fromLatin1(part).repeated(n);
}

// The limit is an even number, which the values rely on: 64 minus signs cancel out and leave 7,
// and 64 NOTs leave True, which is -1 as a number. The chain has no brackets but nests all the
// same: 7 - 0 - 0 is read as (7 - 0) - 0, so each operator puts the tree before it one level
// deeper.
const NestingCase nestingCases[] = {
    {"parentheses", [](int n) { return repeated("(", n) + "7" + repeated(")", n); }, 7},
    {"unary minus", [](int n) { return repeated("-", n) + "7"; }, 7},
    {"unary plus", [](int n) { return repeated("+", n) + "7"; }, 7},
    {"NOT", [](int n) { return repeated("NOT ", n) + "True"; }, -1},
    {"functions", [](int n) { return repeated("Left(", n) + "'7'" + repeated(", 5)", n); }, 7},
    {"a chain of operators", [](int n) { return "7" + repeated(" - 0", n); }, 7},
};

TEST(ReportExpression, NestingStopsAtSixtyFourLevelsOnEveryRoad)
{
    for (const NestingCase &c : nestingCases) {
        const QString atLimit = c.formula(64);
        try {
            const ReportExprPtr e = parseReportExpression(atLimit);
            EXPECT_EQ(evaluateReportExpression(*e, {}).toDouble(), c.value) << c.road;
        } catch (const ReportError &e) {
            ADD_FAILURE() << c.road << ": " << e.what();
        }
        // 65 is the first depth past the limit. 100000 is deep enough to exhaust the stack of a
        // parser that recursed first and checked the depth afterwards.
        for (int n : {65, 100000}) {
            const QString deep = c.formula(n);
            try {
                parseReportExpression(deep);
                ADD_FAILURE() << c.road << " " << n << " deep parsed";
            } catch (const ReportError &e) {
                EXPECT_EQ(e.number(), ReportError::FormulaError) << c.road;
                // The error shows the formula by its beginning, not whole.
                EXPECT_TRUE(e.description().startsWith("Formelen er nestet dypere enn 64 niv"))
                    << c.road << ": " << e.description().toStdString();
                // Thirty characters are enough to know the formula by, and the message stays short
                // however long the formula is: at 100000 levels the formula alone is over 100000
                // characters.
                EXPECT_TRUE(e.description().contains(deep.left(30))) << c.road;
                EXPECT_LT(e.description().size(), 120) << c.road;
            }
        }
    }
}

// A sales database with two sales of three lines each.
class ReportOnSales : public ::testing::Test
{
protected:
    // Sale 57 gets two lines and sale 58 three. Each sale adds up to zero, with the payment as a
    // negative line: 50 - 50 for 57, and 30.5 + 20 - 50.5 for 58.
    void SetUp() override
    {
        for (int id : {57, 58})
            till.insert("Sales", {{"ID", id}, {"SalesDate", 20240203}, {"CustomerName", id == 57 ? "Ærlig AS" : "Berit"},
                                  {"SalesType", 1}, {"OurRef", id == 57 ? "Ola's" : "x"}});
        // Counts on through both sales, giving 1 and 2 to sale 57 and 3 to 5 to sale 58, so that
        // LineNo alone puts all five lines in order. Tests that add lines to these sales number
        // them from 9 upwards and use the number to select them.
        int n = 0;
        for (const auto &[sale, desc, amount, type] :
             std::vector<std::tuple<int, const char *, double, int>>{{57, "Kaffe", 50, 1},
                                                                     {57, "Kontant", -50, 10},
                                                                     {58, "Blåbær", 30.5, 1},
                                                                     {58, "Te", 20, 1},
                                                                     {58, "Bank", -50.5, 12}})
            till.insert("SalesLines", {{"SalesID", sale}, {"LineNo", ++n}, {"Description", QString::fromUtf8(desc)},
                                       {"Amount", amount}, {"TransType", type}});
        setPrompt(&script);
    }
    // The prompt is a bare pointer to a member of the fixture, so it has to be taken back before
    // the fixture is destroyed.
    void TearDown() override { setPrompt(nullptr); }

    // Writes the template as UTF-8 and returns its full path. The file is closed when f goes out
    // of scope, so its text is on disk before a report opens it. A second call with the same name
    // replaces the first template.
    QString writeTemplate(const QString &name, const QString &text)
    {
        const QString path = dir.path() + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        return path;
    }

    test::TillDatabase till;
    // Layout tests expect 03.02.2024 in the page header without setting the clock, so they depend
    // on the day it starts at.
    TestClock clock;
    ScriptedPrompt script;
    QTemporaryDir dir;
};

// Heading uses @Period, which the template does not define: the caller has to pass it as a
// formula. The group is the transaction type and not the sale, so lines of both sales meet in one
// group, and the %if marks the negative lines as payments.
const char *SalesReport = R"(; sales by transaction type
[Report]
Title=Salg
Page=A4
Width=40

[Data]
From=Sales
Join=SalesLines ON SalesLines.SalesID = Sales.ID
Sort=SalesLines.LineNo
Group=SalesLines.TransType

[Formulas]
Heading='Salg ' & @Period

[PageHeader]
{@Heading:^40}
{PrintDate} side {PageNumber}

[GroupHeader]
Type {SalesLines.TransType}:
[Detail]
  {Sales.ID} {SalesLines.Description:<20}{SalesLines.Amount:>10:0.00}
%if SalesLines.Amount < 0
  (betaling)
%endif
[GroupFooter]
  Sum{Sum(SalesLines.Amount):>34:0.00}
%blank

[ReportFooter]
Linjer: {Count()}  Største: {Max(SalesLines.Amount):0.00}
)";

// Type 1 collects Kaffe from sale 57 and Blåbær and Te from sale 58, in LineNo order, and sums
// them: 50 + 30.5 + 20 = 100,50. The heading is 12 characters centred in 40, which puts (40 - 12)
// / 2 = 14 blanks before it; the blanks after it are not kept. The report footer counts and
// compares over all five lines, across the groups.
TEST_F(ReportOnSales, GroupsTotalsFormulasAndConditionsLayOutTheLines)
{
    const ReportRun run(parseReportTemplate(SalesReport), {"Period='februar'"}, "{Sales.SalesDate} >= 20240101",
                        till.db());
    EXPECT_EQ(lines(run.textLines()), lines(QStringList{"              Salg februar",
                                            "03.02.2024 side 1",
                                            "Type 1:",
                                            "  57 Kaffe                    50,00",
                                            QString::fromUtf8("  58 Blåbær                   30,50"),
                                            "  58 Te                       20,00",
                                            QString("  Sum") + QString("100,50").rightJustified(34),
                                            "",
                                            "Type 10:",
                                            "  57 Kontant                 -50,00",
                                            "  (betaling)",
                                            QString("  Sum") + QString("-50,00").rightJustified(34),
                                            "",
                                            "Type 12:",
                                            "  58 Bank                    -50,50",
                                            "  (betaling)",
                                            QString("  Sum") + QString("-50,50").rightJustified(34),
                                            "",
                                            "Linjer: 5  Største: 50,00"}));
}

// A report's print date and time are when it was run, on every page, however
// late a page is laid out (a long report's later pages are laid out behind
// its first).
TEST_F(ReportOnSales, PrintDateAndTimeAreWhenTheReportWasRunOnEveryPage)
{
    // Half a minute before midnight, so that a header which read the clock again could show
    // another day as well as another time.
    clock.set(QDateTime(QDate(2024, 2, 3), QTime(23, 59, 30)));
    const char *tmpl = "[Data]\nFrom=Sales\nSort=Sales.ID\n[PageHeader]\n{PrintDate} {PrintTime} side {PageNumber}\n"
                       "[Detail]\n{Sales.ID}\n";
    const ReportRun run(parseReportTemplate(tmpl), {}, {}, till.db());
    clock.advance(60);
    // The header is asked for only after the clock has moved, so the time must have been kept when
    // the run was made.
    EXPECT_EQ(run.pageHeader(1), QStringList{"03.02.2024 23:59 side 1"});
    clock.advance(3600);
    EXPECT_EQ(run.pageHeader(2), QStringList{"03.02.2024 23:59 side 2"});
}

// The outermost quotes of a caller's formula bound its text, and the quotes between them belong to
// it. So 'x' OR '1'='1' is one text, x' OR '1'='1, bound as a single parameter. It matches no
// sale, where the same characters read as a condition would match both.
TEST_F(ReportOnSales, AnApostropheInAFormulaIsDataAndCannotWidenTheSelection)
{
    const char *tmpl = "[Data]\nFrom=Sales\nSort=Sales.ID\n[Detail]\n{Sales.ID} {@Note}\n";
    // The note goes through a formula into the selection: one sale, whatever the note holds.
    const ReportRun run(parseReportTemplate(tmpl), {"Note='Ola's'"}, "{Sales.OurRef} = {@Note}", till.db());
    EXPECT_EQ(run.textLines(), QStringList({"57 Ola's"}));
    const ReportRun none(parseReportTemplate(tmpl), {"Note='x' OR '1'='1'"}, "{Sales.OurRef} = {@Note}", till.db());
    EXPECT_TRUE(none.textLines().isEmpty());
    EXPECT_EQ(none.sqlParams(), std::vector<Value>({Value("x' OR '1'='1")}));
}

// A program's function is called with evaluated arguments, once for each row here, and its result
// is laid out like any other value. A built-in keeps its meaning when the program registers the
// same name: Trim(' t ') still gives t.
TEST_F(ReportOnSales, AProgramsFunctionTakesItsArgumentsAndFailsAsTheQueryWould)
{
    const char *tmpl = "[Data]\nFrom=Sales\nSort=Sales.ID\n[Detail]\n{Sales.ID} {Twice(Sales.ID, 'x')} {Trim(' t ')}\n";
    std::vector<std::vector<Value>> calls;
    ReportFunctions functions{{"Twice", [&calls](const std::vector<Value> &a) {
                                   calls.push_back(a);
                                   return Value(a.at(0).toInteger() * 2);
                               }},
                              {"Trim", [](const std::vector<Value> &) { return Value("not the built-in"); }}};
    const ReportRun run(parseReportTemplate(tmpl), {}, QString(), till.db(), functions);
    EXPECT_EQ(run.textLines(), QStringList({"57 114 t", "58 116 t"}));
    // Two sales give two calls. A layout that evaluated a line twice would fail here, and would
    // repeat any side effect of the program's function.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::vector<Value>({Value(57), Value("x")}));

    // Registered as twice and called as Twice, so names match regardless of case. The run is built
    // outside the try because its function is not called until the lines are rendered; the DbError
    // then comes out as a ReportError with the same description.
    const ReportRun failing(parseReportTemplate(tmpl), {}, QString(), till.db(),
                            {{"twice", [](const std::vector<Value> &) -> Value {
                                  throw DbError(DbErr::General, QStringLiteral("disken er full"));
                              }}});
    try {
        failing.textLines();
        FAIL() << "no error";
    } catch (const ReportError &e) {
        EXPECT_EQ(e.number(), ReportError::DatabaseError);
        EXPECT_EQ(e.description(), "disken er full");
    }
}

// One control runs two reports in a row. What is not set again stays in force, so the second
// report still has the data file, the formula and destination 2, which is a file.
TEST_F(ReportOnSales, TheControlWritesTheTextFileAndAPdfAndToldTheirStatus)
{
    ReportControl r;
    r.begin();
    r.ReportFileName = writeTemplate("Salg.rpt", SalesReport);
    r.setDataFiles(0, till.path);
    r.setFormulas(0, "Period='februar'");
    // The braces hold a field and the comparison runs in the query, so the report sees the rows of
    // sale 58 alone. The check further down that 57 is nowhere in the file proves it.
    r.SelectionFormula = "({Sales.ID} = 58)";
    r.Destination = 2;
    r.PrintFileName = dir.path() + "/58.txt";
    r.PrintFileType = 24;
    r.PrintReport(1);
    EXPECT_EQ(r.Status(), ReportControl::Completed);
    QFile text(dir.path() + "/58.txt");
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QByteArray content = text.readAll();
    // The text file ends its lines with CR LF and is one byte a character, with å as E5 and æ as
    // E6.
    EXPECT_TRUE(content.startsWith("              Salg februar\r\n03.02.2024 side 1\r\nType 1:\r\n"));
    // The literal is split because b is also a hex digit: written in one piece, the escape for å
    // would swallow the letter after it.
    EXPECT_TRUE(content.contains("  58 Bl\xe5" "b\xe6r                   30,50\r\n"));
    EXPECT_FALSE(content.contains("57"));

    r.PrintFileName = dir.path() + "/salg.pdf";
    r.PrintFileType = 0;
    // Without a selection the report covers both sales again, which the count of 5 in the PDF's
    // footer shows.
    r.SelectionFormula.clear();
    r.PrintReport(2);
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", dir.path() + "/salg.pdf", "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(30000));
    const QString pdfText = QString::fromUtf8(pdftotext.readAllStandardOutput());
    EXPECT_TRUE(pdfText.contains("Salg februar"));
    EXPECT_TRUE(pdfText.contains(QString::fromUtf8("58 Blåbær")));
    EXPECT_TRUE(pdfText.contains("Linjer: 5"));
    // A picture of the page to look at.
    QDir().mkpath(BR_SCREENSHOT_DIR);
    QProcess pdftoppm;
    // With -singlefile pdftoppm adds no page number, so the picture gets the same name on each run
    // and replaces the one before.
    pdftoppm.start("pdftoppm", {"-png", "-r", "60", "-singlefile", dir.path() + "/salg.pdf",
                                QStringLiteral(BR_SCREENSHOT_DIR) + "/report_sales"});
    ASSERT_TRUE(pdftoppm.waitForFinished(30000));
    EXPECT_EQ(pdftoppm.exitCode(), 0);
}

// A missing report file throws and leaves the status Failed. A user who cancels the question for a
// file name is no error: PrintReport returns and only the status tells of it.
TEST_F(ReportOnSales, AMissingReportFileIs20507AndACancelledFileNameIsStatusFive)
{
    ReportControl r;
    r.begin();
    r.ReportFileName = dir.path() + "/finnes-ikke.rpt";
    r.setDataFiles(0, till.path);
    try {
        r.PrintReport(2);
        ADD_FAILURE() << "no error";
    } catch (const ReportError &e) {
        EXPECT_EQ(e.number(), ReportError::MissingReportFile);
    }
    EXPECT_EQ(r.Status(), ReportControl::Failed);

    r.ReportFileName = writeTemplate("a.rpt", SalesReport);
    // A file destination with no PrintFileName makes the control ask for one. The empty optional
    // is the answer of a user who cancels.
    r.Destination = 2;
    script.expectInput("Filnavn for rapporten:", std::nullopt).withTitle("Kasse 1");
    r.PrintReport(2);
    script.verify();
    EXPECT_EQ(r.Status(), ReportControl::Cancelled);

    // begin() clears the control for the next report, so a destination or a status of the report
    // before does not carry over.
    r.begin();
    EXPECT_EQ(r.Status(), ReportControl::NotStarted);
    EXPECT_EQ(r.Destination, 0);
    EXPECT_EQ(r.Formulas(0), "");
}

// Nests a formula in each place of a report file that holds one: a field, a named formula and a
// condition. At 100000 levels the error must name the file and the line; at 64 the same report
// must print sale 58.
TEST_F(ReportOnSales, AFormulaNestedTooDeepInTheReportFileIsAnErrorNamingTheFileAndTheFormula)
{
    const QString deep = repeated("(", 100000) + "Sales.ID" + repeated(")", 100000);
    const QString limit = repeated("(", 64) + "Sales.ID" + repeated(")", 64);
    ReportControl r;
    r.begin();
    r.setDataFiles(0, till.path);
    r.SelectionFormula = "({Sales.ID} = 58)";
    r.Destination = 2;
    r.PrintFileName = dir.path() + "/58.txt";
    r.PrintFileType = 24;
    // In all three templates the formula stands on the fourth line, so one expected message with
    // Linje 4 fits them all. Only %1 is a place for arg() to fill; %if and %endif have no digit
    // after the percent sign and are left as they are.
    for (const auto &[where, text] : std::vector<std::pair<const char *, QString>>{
             {"a field", "[Data]\nFrom=Sales\n[Detail]\nSalg {%1}\n"},
             {"a formula", "[Data]\nFrom=Sales\n[Formulas]\nId=%1\n[Detail]\nSalg {@Id}\n"},
             {"a condition", "[Data]\nFrom=Sales\n[Detail]\n%if %1\nSalg {Sales.ID}\n%endif\n"}}) {
        r.ReportFileName = writeTemplate("dyp.rpt", text.arg(deep));
        try {
            r.PrintReport(1);
            ADD_FAILURE() << where << ": no error";
        } catch (const ReportError &e) {
            EXPECT_EQ(e.number(), ReportError::FormulaError) << where;
            EXPECT_TRUE(e.description().startsWith(QString("Linje 4 i rapportfilen '%1': Formelen er nestet dypere enn 64")
                                                       .arg(r.ReportFileName)))
                << where << ": " << e.description().toStdString();
            EXPECT_TRUE(e.description().contains("'((((((((((")) << where;
        }
        EXPECT_EQ(r.Status(), ReportControl::Failed) << where;

        r.ReportFileName = writeTemplate("dyp.rpt", text.arg(limit));
        // The control is used again straight after a failure, without begin(), so a failed report
        // must leave nothing behind that stops the next one.
        r.PrintReport(1);
        EXPECT_EQ(r.Status(), ReportControl::Completed) << where;
        QFile out(dir.path() + "/58.txt");
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        // Compares the whole content because the rounds share one file name: text left over from
        // the round before would show here.
        EXPECT_EQ(out.readAll(), "Salg 58\r\n") << where;
    }
    // The caller's selection runs in the report, which the error names.
    r.ReportFileName = writeTemplate("dyp.rpt", "[Data]\nFrom=Sales\n[Detail]\nSalg {Sales.ID}\n");
    // The selection comes from the program and not from a line in the file, so the message has the
    // file's name but no line number.
    r.SelectionFormula = deep;
    try {
        r.PrintReport(1);
        ADD_FAILURE() << "no error";
    } catch (const ReportError &e) {
        EXPECT_TRUE(e.description().startsWith(QString("Rapportfilen '%1': Formelen er nestet").arg(r.ReportFileName)))
            << e.description().toStdString();
    }
}

// The limit counts the levels within one formula and does not add up through the formulas it
// calls. Evaluating F32 therefore passes 32 times 64 = 2048 signs on its way down to F0, and the
// evaluator needs stack for all of them.
TEST_F(ReportOnSales, FormulasAtTheLimitCallingFormulasAtTheLimitStillPrint)
{
    // The deepest walk a report allows: 33 formulas each calling the next
    // under 64 signs.
    QString text = "[Data]\nFrom=Sales\nSort=Sales.ID\n[Formulas]\nF0=Sales.ID\n";
    for (int i = 1; i <= 32; ++i)
        text += QString("F%1=%2@F%3\n").arg(i).arg(repeated("-", 64)).arg(i - 1);
    // The number of signs in each formula is even, so they cancel out and the sale's own number
    // comes back.
    text += "[Detail]\nSalg {@F32}\n";
    const ReportRun run(parseReportTemplate(text), {}, QString(), till.db());
    EXPECT_EQ(run.textLines(), QStringList({"Salg 57", "Salg 58"}));
}

TEST_F(ReportOnSales, ThePreviewShowsThePagesAndPrintsOnTheReportsPrinter)
{
    auto system = std::make_unique<RecordingPrintSystem>();
    // The system is handed over to the program below, so the test keeps a bare pointer to read the
    // jobs from. It is valid only while this system is installed, which is why the jobs are
    // checked before the previous one is put back.
    RecordingPrintSystem *printers = system.get();
    printers->printers = {{"Kontor", false}};
    printers->defaultName = "Kontor";
    auto previous = replacePrintSystem(std::move(system));
    ReportControl r;
    r.begin();
    r.ReportFileName = writeTemplate("a.rpt", SalesReport);
    r.setDataFiles(0, till.path);
    r.setFormulas(0, "Period='mars'");
    r.CopiesToPrinter = 2;
    // The handler runs inside PrintReport, while the preview is open, and acts as the user. It
    // does not close the form itself: a print that succeeds closes it.
    script.expectForm<FrmReportPreview>("frmReportPreview", [](FrmReportPreview &w) {
        EXPECT_EQ(w.pageCount(), 1);
        EXPECT_EQ(w.lblPage.caption(), "Side 1 av 1");
        EXPECT_FALSE(w.cmdNext.enabled());
        w.cmdPrint.press();
    });
    r.PrintReport(2);
    script.verify();
    EXPECT_EQ(r.Status(), ReportControl::Completed);
    // No PrinterName was set, so the job goes to the system's default printer. The copies are
    // passed on as a number with one PDF, not sent as two jobs.
    ASSERT_EQ(printers->jobs.size(), 1u);
    EXPECT_EQ(printers->jobs[0].format, DocumentFormat::Pdf);
    EXPECT_EQ(printers->jobs[0].copies, 2);
    EXPECT_TRUE(printers->jobs[0].document.startsWith("%PDF"));
    replacePrintSystem(std::move(previous));
}

// Without a printer the preview's print is told, the preview stays for a
// second try or the close, and the report's caller goes on.
TEST_F(ReportOnSales, APrintThatFailsInThePreviewIsToldAndThePreviewStays)
{
    // A fresh recording system is used as it comes, with no printer and no default, which is what
    // makes the first print fail.
    auto system = std::make_unique<RecordingPrintSystem>();
    RecordingPrintSystem *printers = system.get();
    auto previous = replacePrintSystem(std::move(system));
    ReportControl r;
    r.begin();
    r.ReportFileName = writeTemplate("a.rpt", SalesReport);
    r.setDataFiles(0, till.path);
    r.setFormulas(0, "Period='mars'");
    script.expectForm<FrmReportPreview>("frmReportPreview", [this, printers](FrmReportPreview &w) {
        // Has to be in the script before the button is pressed, since the message is shown and
        // answered during the press.
        script.expectMessage("Rapporten ble ikke skrevet ut. Velg en skriver og trykk 'Skriv ut' igjen, eller "
                             "lukk forhåndsvisningen.\n\n20536 - Ingen skriver er valgt, og utskriftssystemet har "
                             "ingen standardskriver.",
                             MsgResult::OK)
            .withIcon(MsgIcon::Exclamation);
        w.cmdPrint.press();
        // The failed print leaves the form open and printed() false. Once a default printer exists
        // the same button works, and only then does the form unload.
        EXPECT_FALSE(w.isUnloaded());
        EXPECT_FALSE(w.printed());
        printers->printers = {{"Kontor", false}};
        printers->defaultName = "Kontor";
        w.cmdPrint.press();
        EXPECT_TRUE(w.isUnloaded());
        EXPECT_TRUE(w.printed());
    });
    EXPECT_NO_THROW(r.PrintReport(2));
    script.verify();
    EXPECT_EQ(r.Status(), ReportControl::Completed);
    // One job from two presses: the failed attempt must not have left one behind.
    EXPECT_EQ(printers->jobs.size(), 1u);
    replacePrintSystem(std::move(previous));
}

// Goes through a real CUPS server to a socket that plays the printer, so the test sees the bytes a
// device would receive. Destination 1 is the printer, named by PrinterName.
TEST_F(ReportOnSales, ThePrinterDestinationSendsAPdfThroughCupsToAnOfficePrinter)
{
    test::CupsServer cups;
    test::SocketPrinter device;
    cups.addPdfQueue("Kontor", device.uri());
    auto previous = replacePrintSystem(makeCupsPrintSystem(cups.server()));
    EXPECT_FALSE(printSystem().isRawQueue("Kontor"));
    ReportControl r;
    r.begin();
    r.ReportFileName = writeTemplate("a.rpt", SalesReport);
    r.setDataFiles(0, till.path);
    r.setFormulas(0, "Period='april'");
    r.Destination = 1;
    r.PrinterName = "Kontor";
    r.PrintReport(2);
    const QByteArray job = device.nextJob();
    ASSERT_TRUE(job.startsWith("%PDF"));
    const QString pdf = dir.path() + "/got.pdf";
    QFile f(pdf);
    f.open(QIODevice::WriteOnly);
    f.write(job);
    f.close();
    QProcess pdftotext;
    pdftotext.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(pdftotext.readAllStandardOutput()).contains("Salg april"));
    // Put back while the server still exists, so that no print system pointing at a stopped server
    // stays installed.
    replacePrintSystem(std::move(previous));
}

// The shop's texts are options in the till's database, so they have to be set before the report
// runs. The Blåbær line belongs to sale 58 and proves that the selection reaches the receipt's
// lines as well as its head.
TEST_F(ReportOnSales, TheReceiptReportAsAPdfHoldsTheReceiptsText)
{
    till.setOption("TopText1", "Butikken AS");
    till.setOption("TotalText1", "Takk for handelen");
    ReportControl r;
    r.begin();
    r.ReportFileName = QStringLiteral(BR_REPORT_DIR) + "/receipt.rpt";
    // The data file is given with a backslash and an .mdb ending, and the report must still find
    // the till's database by it.
    r.setDataFiles(0, gs().Datapath + "\\BrastelPOS.mdb");
    r.SelectionFormula = "({Sales.ID} = 57)";
    r.Destination = 2;
    r.PrintFileName = dir.path() + "/57.pdf";
    r.PrintReport(2);
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", dir.path() + "/57.pdf", "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(30000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    for (const char *part : {"Butikken AS", "Kvittering #57", "Kunde: Ærlig AS", "Kaffe", "50,00", "Kontant", "-50,00",
                             "Takk for handelen"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Blåbær"));
    QDir().mkpath(BR_SCREENSHOT_DIR);
    QProcess pdftoppm;
    pdftoppm.start("pdftoppm", {"-png", "-r", "100", "-singlefile", dir.path() + "/57.pdf",
                                QStringLiteral(BR_SCREENSHOT_DIR) + "/report_receipt_pdf"});
    ASSERT_TRUE(pdftoppm.waitForFinished(30000));
    EXPECT_EQ(pdftoppm.exitCode(), 0);
}

// The till's own report files all read, and the receipt lays out as the text receipt does.
TEST_F(ReportOnSales, TheShippedReportFilesParseAndTheReceiptShowsItsSale)
{
    // Each file has to give at least one line for sale 57, so a template that parses but names an
    // unknown table or column fails here as well.
    for (const char *name : {"receipt.rpt", "receipt2.rpt", "hotell.rpt", "tilbud.rpt", "varemottak.rpt"}) {
        QFile f(QStringLiteral(BR_REPORT_DIR) + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const ReportRun run(parseReportTemplate(QString::fromUtf8(f.readAll())), {}, "({Sales.ID} = 57)", till.db());
        EXPECT_FALSE(run.textLines().isEmpty()) << name;
    }
    QFile f(QStringLiteral(BR_REPORT_DIR) + "/receipt.rpt");
    f.open(QIODevice::ReadOnly);
    const ReportRun run(parseReportTemplate(QString::fromUtf8(f.readAll())), {}, "({Sales.ID} = 57)", till.db());
    const QStringList lines = run.textLines();
    // The local variable hides the function of the same name, hence the qualified call.
    EXPECT_TRUE(lines.contains("Kvittering #57")) << ::br::lines(lines);
    EXPECT_TRUE(lines.contains(QString::fromUtf8("Kunde: Ærlig AS")));
    // The receipt's rows are 42 columns wide: 32 for the text and 10 for the amount, aligned
    // right.
    EXPECT_TRUE(lines.contains(QString("Kontant").leftJustified(32) + QString("-50,00").rightJustified(10)));
    const std::vector<QImage> pages = reportImages(run);
    ASSERT_EQ(pages.size(), 1u);
    QDir().mkpath(BR_SCREENSHOT_DIR);
    pages[0].save(QStringLiteral(BR_SCREENSHOT_DIR) + "/report_receipt.png");
    // The page is 80 mm wide and drawn at 96 dots to the inch: 80 / 25.4 * 96 is about 302 pixels,
    // with two allowed for rounding.
    EXPECT_NEAR(pages[0].width(), 80 / 25.4 * 96, 2);
}

// A weighed quantity shows its grams on the receipts and in the sales
// report's sums; a whole or half quantity its two decimals, as the till
// shows it. Amounts keep their two decimals.
TEST_F(ReportOnSales, AQuantityShowsItsGramsWhereItHasThem)
{
    till.insert("Sales", {{"ID", 59}, {"SalesDate", 20240203}, {"SalesType", 1}, {"SalesStatus", 0}});
    struct Line { const char *product; double qty; double amount; const char *shown; };
    // The cases cover a third decimal that is needed, one that is not, a negative quantity, and a
    // quantity whose first two decimals are both zero. KD is sold twice, so that the sales report
    // has something to add up.
    const Line sold[] = {
        {"KD", 0.235, 70.27, "0,235"}, {"KD", 1.0, 299.0, "1,00"}, {"EGG", 2.0, 50.0, "2,00"},
        {"OST", 1.5, 150.0, "1,50"},   {"KR", -0.125, -37.38, "-0,125"}, {"SALT", 0.005, 1.5, "0,005"},
    };
    int n = 0;
    for (const Line &l : sold)
        till.insert("SalesLines", {{"SalesID", 59}, {"LineNo", ++n}, {"ProductID", l.product}, {"Description", l.product},
                                   {"Qty", l.qty}, {"Price", 10.0}, {"Discount", 0.0}, {"Amount", l.amount},
                                   {"TransType", 1}});
    // Formats one quantity in two ways that must agree, by the field's format and by Text(). The #
    // stands for a decimal shown only when it is not zero: 0.235 gives 0,235 and 1.5 gives 1,50.
    // The amounts go through the same format and keep two decimals, as 70.27 has no third.
    const ReportRun run(parseReportTemplate("[Data]\nFrom=SalesLines\nSort=SalesLines.LineNo\n[Detail]\n"
                                            "{SalesLines.Qty:0.00#}|{Text(SalesLines.Qty, '0.00#')}|"
                                            "{SalesLines.Amount:0.00#}|{SalesLines.Qty:0.00}\n"),
                        {}, "({SalesLines.SalesID} = 59)", till.db());
    QStringList expected;
    for (const Line &l : sold)
        expected << QStringLiteral("%1|%1|%2|%3")
                        .arg(l.shown, formatFixed(l.amount, 2), formatFixed(l.qty, 2));
    EXPECT_EQ(run.textLines(), expected);

    // The shipped receipt and the sales report.
    const auto shipped = [this](const char *name) {
        QFile f(QStringLiteral(BR_REPORT_DIR) + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return ReportRun(parseReportTemplate(QString::fromUtf8(f.readAll())), {}, "({Sales.ID} = 59)", till.db())
            .textLines();
    };
    const QStringList receipt = shipped("receipt.rpt");
    for (const Line &l : sold)
        EXPECT_TRUE(receipt.contains(QStringLiteral("%1 x %2 x 10,00 kr.").arg(l.product, l.shown)))
            << l.shown << "\n" << lines(receipt);
    const QStringList report = shipped("sales.rpt");
    // Finds a product's row by its first column and shrinks the runs of blanks, so the checks do
    // not depend on column widths. A product without a row gives an empty string, which fails the
    // comparison.
    const auto row = [&report](const char *product) {
        for (const QString &line : report)
            if (line.startsWith(QString::fromLatin1(product) + ' '))
                return line.simplified();
        return QString();
    };
    // The sums over the two sales of KD: 0.235 + 1.0 = 1,235 and 70.27 + 299.0 = 369,27. The name
    // shows twice because the product's ID and description are the same here.
    EXPECT_EQ(row("KD"), "KD KD 1,235 369,27") << lines(report);
    EXPECT_EQ(row("EGG"), "EGG EGG 2,00 50,00");
    EXPECT_EQ(row("KR"), "KR KR -0,125 -37,38");
}

// A product text holding the drawer kick (ESC p), the cut (GS V), TAB, LF and
// CR: each is a blank in the report's lines, one for one, so the text file and
// the pages show one line with its columns where the layout put them.
TEST_F(ReportOnSales, ControlCharactersInTheDataAreBlanksInTheLinesAndTheTextFile)
{
    till.insert("SalesLines", {{"SalesID", 57}, {"LineNo", 9},
                               {"Description", QString::fromLatin1("Kaffe\x1bp\x01\x19\x1dV\x42\x01\t\n\rx", 17)},
                               {"Amount", 1}, {"TransType", 1}});
    const char *tmpl = "[Data]\nFrom=SalesLines\n[Detail]\n{SalesLines.Description:<20}|{SalesLines.Amount:>6:0.00}\n";
    const ReportRun run(parseReportTemplate(tmpl), {}, "{SalesLines.LineNo} = 9", till.db());
    // The 17 characters stay 17 after the blanking: one blank for ESC, three before V, four
    // between B and x. Three more fill the field to 20, so the bar stands where the layout put it.
    EXPECT_EQ(run.textLines(), QStringList({"Kaffe p   VB    x   |  1,00"}));
    EXPECT_EQ(reportTextFile(run), "Kaffe p   VB    x   |  1,00\r\n");
}

// A character beyond the first plane (an emoji) is one column, as the text
// file writes it: the column after it stays where the layout put it, and a
// cut keeps whole characters.
TEST_F(ReportOnSales, AnEmojiIsOneColumnInTheTextFile)
{
    int lineNo = 10;
    for (const char *text : {"Te \U0001F375", "Is \U0001F366\U0001F366\U0001F366\U0001F366", "\U0001F366"})
        till.insert("SalesLines", {{"SalesID", 57}, {"LineNo", lineNo++}, {"Description", QString::fromUtf8(text)},
                                   {"Amount", 1}, {"TransType", 1}});
    const char *tmpl = "[Data]\nFrom=SalesLines\nSort=SalesLines.LineNo\n[Detail]\n"
                       "{SalesLines.Description:<6}|{SalesLines.Description:>2}|{SalesLines.Description:^3}|\n";
    const ReportRun run(parseReportTemplate(tmpl), {}, "{SalesLines.LineNo} >= 10", till.db());
    // A text too long for its field is cut on the side away from its alignment. The first text is
    // four characters, so aligned right in 2 it keeps its last two, a blank and the cup, and
    // centred in 3 it keeps its first three.
    EXPECT_EQ(reportTextFile(run), "Te ?  | ?|Te |\r\nIs ???|??|Is |\r\n?     | ?| ? |\r\n");
}

// Rendered page for page, as a PDF viewer shows it.
std::vector<QImage> pdfPages(const QByteArray &pdf, const QString &folder)
{
    const QString file = folder + "/page.pdf";
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    f.close();
    QProcess pdftoppm;
    pdftoppm.start("pdftoppm", {"-png", "-r", "50", file, folder + "/page"});
    pdftoppm.waitForFinished(30000);
    std::vector<QImage> pages;
    for (const QString &png : QDir(folder).entryList({"page-*.png"}, QDir::Files, QDir::Name))
        pages.push_back(QImage(folder + "/" + png));
    // Clears away the PDF and the pictures, so that a second call with the same folder does not
    // pick up pages of the first document.
    for (const QString &png : QDir(folder).entryList({"page*"}, QDir::Files))
        QFile::remove(folder + "/" + png);
    return pages;
}

// A text job on an office printer: a control character in a line prints as a
// blank, neither breaking the line nor showing as a box, in a device font and
// in a page font alike.
TEST(TextJobOnAPage, ControlCharactersPrintAsBlanks)
{
    QTemporaryDir dir;
    const QString hostile = QString::fromLatin1("Kaffe\x1bp\x01\x19\x1dV\x42\x01\t\n\rx", 17);
    const QString blanked = QStringLiteral("Kaffe p   VB    x");
    std::vector<QImage> pages[2];
    int i = 0;
    for (const QString &text : {hostile, blanked})
        pages[i++] = pdfPages(textPdfDocument({{text, "FontB11", 0}, {text, "Arial", 0}, {"50,00", "Arial", 0}}),
                              dir.path());
    ASSERT_EQ(pages[0].size(), 1u);
    ASSERT_EQ(pages[1].size(), 1u);
    EXPECT_TRUE(pages[0][0] == pages[1][0]);
}

// Runs the event loop until `done` or ten seconds have passed.
template <class Done>
void runEventsUntil(Done done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents();
}

// Three A4 pages: each sales line forty lines long, its number on each; a
// function of the program's (Line) on the line's first.
QString longReport()
{
    QString text = "[Report]\nTitle=Lang\nPage=A4\nWidth=40\n[Data]\nFrom=SalesLines\nSort=SalesLines.LineNo\n"
                   "[PageHeader]\nSide {PageNumber}\n[Detail]\nLinje {Line(SalesLines.LineNo)}\n";
    // Adds 39 lines to the first, so that five sales lines make 200 lines of detail. The program's
    // function is called only on the first line of each row and so tells how many rows have been
    // rendered.
    for (int i = 1; i < 40; ++i)
        text += QString("  %1 {SalesLines.LineNo}\n").arg(i);
    return text;
}

// The first page of a long report shows before the rest is laid out; the
// rest follows on the event loop, page for page as the whole report draws.
TEST_F(ReportOnSales, ThePreviewShowsTheFirstPageAtOnceAndLaysOutTheRestBehindIt)
{
    std::vector<qint64> lines; // the lines rendered, in turn
    ReportFunctions functions{{"Line", [&lines](const std::vector<Value> &a) {
                                   lines.push_back(a.at(0).toInteger());
                                   return a.at(0);
                               }}};
    ReportControl r;
    r.begin();
    r.ReportFileName = writeTemplate("lang.rpt", longReport());
    r.setDataFiles(0, till.path);
    r.Functions = functions;
    std::vector<QImage> whole;
    script.expectForm<FrmReportPreview>("frmReportPreview", [&](FrmReportPreview &w) {
        // Until the layout is complete the caption leaves out the number of pages, since it is not
        // known yet.
        EXPECT_EQ(w.lblPage.caption(), "Side 1");
        EXPECT_FALSE(w.layoutComplete());
        EXPECT_LT(lines.size(), 5u) << "the whole report was rendered before its first page showed";
        runEventsUntil([&w] { return w.layoutComplete(); });
        // Each row rendered once and in order. This has to be checked before the whole report is
        // built below, because that run calls the same function and adds to the same list.
        EXPECT_EQ(lines, std::vector<qint64>({1, 2, 3, 4, 5}));
        whole = reportImages(ReportRun(parseReportTemplate(longReport()), {}, QString(), till.db(), functions));
        ASSERT_EQ(w.pageCount(), int(whole.size()));
        EXPECT_EQ(w.lblPage.caption(), QString("Side 1 av %1").arg(whole.size()));
        EXPECT_TRUE(w.cmdNext.enabled());
        for (int page = 0; page < w.pageCount(); ++page)
            EXPECT_TRUE(w.page(page) == whole[size_t(page)]) << page;
        // PrintReport does not return while the preview is open, so the handler has to close it.
        w.unload();
    });
    r.PrintReport(2);
    script.verify();
    EXPECT_EQ(r.Status(), ReportControl::Completed);
    EXPECT_GE(whole.size(), 3u);
}

// A run that reads its rows as the lines are laid out reads for page 1 only
// the rows page 1 needs, unless a band on it needs them all (a total in the
// page header, the last row in the page footer); either way every line,
// totals included, comes out as a run that read every row first gives it.
TEST_F(ReportOnSales, ReadAsLaidOutPageOneReadsItsRowsAndTheLinesComeOutTheSame)
{
    // One transaction for the 300 rows. It must be committed before the second connection is
    // opened on the file, which could not see the rows otherwise.
    till.db().BeginTrans();
    for (int i = 0; i < 300; ++i)
        till.insert("SalesLines", {{"SalesID", 58}, {"LineNo", 100 + i}, {"Description", QString("Vare %1").arg(i)},
                                   {"Amount", 1.25 * i}, {"TransType", i < 150 ? 1 : 2}});
    till.db().CommitTrans();
    // The first place takes the group, the second an addition to the page header, the third the
    // page footer, so one template serves all the cases.
    const QString data = "[Report]\nTitle=Lang\nPage=A4\nWidth=40\n[Data]\nFrom=SalesLines\nSort=SalesLines.LineNo\n%1\n"
                         "[PageHeader]\nSide {PageNumber}%2\n"
                         "[Detail]\n{RecordNumber} {SalesLines.LineNo} {SalesLines.Description}\n"
                         "[GroupFooter]\nSum type {SalesLines.TransType}: {Sum(SalesLines.Amount):0.00}\n"
                         "[PageFooter]\n%3\n"
                         "[ReportFooter]\nLinjer: {Count()} Sum: {Sum(SalesLines.Amount):0.00} Siste: {RecordNumber}\n";
    struct Case
    {
        const char *name;
        QString group, pageHeader, pageFooter;
        // For a grouped report the bound follows from the data: three type 1 lines from the
        // fixture and the 150 added make 153 rows, and the group's total cannot be printed before
        // the last of them is read.
        qsizetype pageOneRows; // at most, 0 for all
    };
    const Case cases[] = {
        {"plain", "", "", "", 100},
        // To the end of the first group (153 rows of type 1), for its total.
        {"grouped", "Group=SalesLines.TransType", "", "", 160},
        {"a total in the page header", "", " av {Count()} linjer", "", 0},
        {"the last row in the page footer", "", "", "Til {SalesLines.LineNo}", 0},
    };
    Database own;
    own.open(till.path, Database::OpenMode::ReadOnly);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ReportTemplate layout = parseReportTemplate(data.arg(c.group, c.pageHeader, c.pageFooter));
        const ReportRun whole(layout, {}, QString(), own);
        // Built on the same layout and the same connection as the run that reads everything first,
        // so a difference can come only from the way the rows are read.
        const ReportRun asLaidOut(layout, {}, QString(), own, {}, ReportRows::AsLaidOut);
        EXPECT_EQ(asLaidOut.rowsRead(), 0);
        // Making the page images lays out page 1 and nothing more. That is the first moment rows
        // are read; building the run itself read none.
        ReportPageImages pages(asLaidOut);
        if (c.pageOneRows == 0) {
            EXPECT_TRUE(asLaidOut.allRowsRead());
        } else {
            EXPECT_FALSE(asLaidOut.allRowsRead());
            EXPECT_LE(asLaidOut.rowsRead(), c.pageOneRows) << "page 1 waited for rows it does not need";
        }
        // From here the rest of the rows must be read and the result be equal in full: the body,
        // the headers and footers, and the pictures of the pages.
        pages.layOutAll();
        EXPECT_TRUE(asLaidOut.allRowsRead());
        EXPECT_EQ(asLaidOut.rowCount(), whole.rowCount());
        EXPECT_EQ(lines(asLaidOut.body()), lines(whole.body()));
        for (int page : {1, 7}) {
            EXPECT_EQ(lines(asLaidOut.pageHeader(page)), lines(whole.pageHeader(page)));
            EXPECT_EQ(lines(asLaidOut.pageFooter(page)), lines(whole.pageFooter(page)));
        }
        const std::vector<QImage> wholePages = reportImages(whole);
        ASSERT_EQ(pages.count(), int(wholePages.size()));
        for (int page = 0; page < pages.count(); ++page)
            EXPECT_TRUE(pages.page(page) == wholePages[size_t(page)]) << page;
    }
    own.Close();
}

// A row's lines stay on one page: 60 labels of five lines on A4 pages, each
// label whole on its page; a row taller than a page fills pages in turn and
// loses no line. Read from the PDF as a reader of it sees the pages.
TEST_F(ReportOnSales, ARowsLinesAreNotCutByAPage)
{
    for (int i = 1; i <= 60; ++i)
        till.insert("Products", {{"ID", QString("L%1").arg(i, 3, 10, QChar('0'))}, {"Description", QString("Vare %1").arg(i)}});
    const auto pagesOf = [&](const char *tmpl) {
        const ReportRun run(parseReportTemplate(tmpl), {}, "{Products.ID} >= 'L'", till.db());
        const QString pdf = dir.path() + "/sider.pdf";
        QFile f(pdf);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is closed before pdftotext starts, so that nothing of the PDF is still waiting
        // in a buffer.
        f.write(reportPdf(run));
        f.close();
        QProcess p;
        p.start("pdftotext", {"-layout", pdf, "-"});
        EXPECT_TRUE(p.waitForFinished(30000));
        QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QChar('\f'));
        // pdftotext ends every page with a form feed, the last one too, so the split leaves an
        // empty piece that is not a page.
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        return pages;
    };

    const QStringList labels = pagesOf("[Report]\nPage=A4\nWidth=44\nFontSize=12\n[Data]\nFrom=Products\n"
                                       "Sort=Products.ID\n[Detail]\n+--------+\n| {Products.ID} |\n"
                                       "| {Products.Description:<8} |\n| slutt |\n+--------+\n");
    ASSERT_GE(labels.size(), 3) << "the labels fill more than two pages";
    int seen = 0;
    for (int page = 0; page < labels.size(); ++page) {
        const QStringList rows = labels[page].split(QChar('\n'), Qt::SkipEmptyParts);
        int open = -1; // the line of the label begun on this page
        for (int i = 0; i < rows.size(); ++i) {
            const QString row = rows[i].trimmed();
            if (!row.startsWith("+--"))
                continue;
            // Top and bottom borders look the same, so they are taken in turn: the first opens a
            // label, the next closes it. A whole label has five lines, which puts the bottom
            // border 4 below the top.
            if (open < 0) {
                open = i;
                continue;
            }
            EXPECT_EQ(i - open, 4) << "page " << page + 1 << ": a label of " << i - open + 1 << " lines";
            // The line after the top border holds the product's ID. With seen labels behind it the
            // next must be number seen + 1, so a label lost or out of order shows here: after 11
            // labels it is L012.
            EXPECT_TRUE(rows[open + 1].contains(QString("L%1").arg(seen + 1, 3, 10, QChar('0')))) << page + 1;
            open = -1;
            ++seen;
        }
        EXPECT_EQ(open, -1) << "page " << page + 1 << " ends inside a label";
    }
    EXPECT_EQ(seen, 60);

    QString tall = "[Report]\nPage=A4\nWidth=44\n[Data]\nFrom=Products\nSort=Products.ID\n[Detail]\n";
    for (int i = 1; i <= 100; ++i)
        tall += QString("{Products.ID} linje %1\n").arg(i);
    // The UTF-8 copy is a temporary that lives until the call has returned, which is as long as
    // pagesOf needs the pointer.
    const QStringList tallPages = pagesOf(tall.toUtf8().constData());
    qsizetype lines = 0;
    for (const QString &page : tallPages)
        lines += page.count(" linje ");
    // 60 products of 100 lines each make 6000 lines. They need at least two pages for each
    // product, which gives the 120 below.
    EXPECT_EQ(lines, 60 * 100) << "a row taller than a page loses no line";
    EXPECT_GE(tallPages.size(), 120) << "each row fills more than a page";
}

// A line that fails behind the first page closes the preview, and the report
// fails as one that failed before showing.
TEST_F(ReportOnSales, AFailureBehindTheFirstPageClosesThePreviewAndFailsTheReport)
{
    ReportControl r;
    r.begin();
    r.ReportFileName = writeTemplate("lang.rpt", longReport());
    r.setDataFiles(0, till.path);
    // Row 5 is the last and starts after 160 lines, so page 1 is already on show when its function
    // throws.
    r.Functions = {{"Line", [](const std::vector<Value> &a) -> Value {
                        if (a.at(0).toInteger() == 5)
                            throw DbError(DbErr::General, QStringLiteral("disken er full"));
                        return a.at(0);
                    }}};
    // The handler presses nothing. The layout fails while the event loop runs, the form unloads by
    // itself, and the error then comes out of PrintReport, with the description the function gave.
    script.expectForm<FrmReportPreview>("frmReportPreview", [](FrmReportPreview &w) {
        runEventsUntil([&w] { return w.isUnloaded(); });
        EXPECT_TRUE(w.isUnloaded());
    });
    try {
        r.PrintReport(2);
        ADD_FAILURE() << "no error";
    } catch (const ReportError &e) {
        EXPECT_EQ(e.number(), ReportError::DatabaseError);
        EXPECT_EQ(e.description(), "disken er full");
    }
    script.verify();
    EXPECT_EQ(r.Status(), ReportControl::Failed);
}

// Closing the preview, or dropping it, while pages are still being laid out
// stops the layout there.
TEST(ReportPreview, ClosingWhileThePagesAreLaidOutStopsTheLayout)
{
    int laidOut = 1;
    const auto pages = [&laidOut] {
        // In order: the picture of a page, the number of pages laid out so far, whether that is
        // all of them, and the step that lays out one more. The count starts at 1, as the first
        // page is there before the form opens.
        return FrmReportPreview::PagesInLayout{[](int) { return QImage(10, 10, QImage::Format_RGB32); },
                                               [&laidOut] { return laidOut; }, [&laidOut] { return laidOut == 30; },
                                               [&laidOut] { ++laidOut; }};
    };
    {
        FrmReportPreview open(pages());
        // With one page laid out there is no next page yet. The button works once the layout has
        // gone on.
        EXPECT_FALSE(open.cmdNext.enabled());
        runEventsUntil([&open] { return open.layoutComplete(); });
        EXPECT_EQ(laidOut, 30);
        EXPECT_EQ(open.lblPage.caption(), "Side 1 av 30");
        open.cmdNext.press();
        EXPECT_EQ(open.lblPage.caption(), "Side 2 av 30");
    }
    laidOut = 1;
    {
        FrmReportPreview closed(pages());
        closed.cmdClose.press();
        // Events are processed after the close so that a step already waiting in the queue gets
        // its chance to run. The count must still be 1.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    {
        auto dropped = std::make_unique<FrmReportPreview>(pages());
        // Destroys the form with its layout still under way. A step that stayed in the queue would
        // run on a form that is gone or raise the count.
        dropped.reset();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(laidOut, 1);
}

// A long report's preview holds the page it shows, not a picture of every page.
TEST(ReportPreview, DrawsOnlyThePageItShows)
{
    std::vector<int> drawn;
    FrmReportPreview preview(1700, [&drawn](int page) {
        drawn.push_back(page);
        return QImage(10, 10, QImage::Format_RGB32);
    });
    preview.cmdNext.press();
    preview.cmdPrevious.press();
    // Pages are numbered from 0 here, while the caption counts from 1. Page 0 is drawn a second
    // time on the way back, which shows that its picture was let go when page 1 came up.
    EXPECT_EQ(drawn, std::vector<int>({0, 1, 0}));
    EXPECT_EQ(preview.lblPage.caption(), "Side 1 av 1700");
}

} // namespace
} // namespace br
