/*
 * Runs the XML day-end against a scratch till database and checks what it leaves behind: files in
 * the data folder, marked sales, the next day-end number and the reports asked for. The shared
 * fixture seeds a few sales, fixes the clock, queues the operator's answers and swaps the report
 * routine for a recorder. A test changes rows or settings, queues the expected messages in the
 * order they must appear, calls RunXmlDayEnd, and then verifies the script before looking at the
 * results. Smaller tests cover prefix expansion, the check for faulty receipts, the saved rows'
 * exactness and the reading of the dialog's boxes.
 */
#include "backoffice/FrmListDialog.h"
#include "TillTexts.h"
#include "core/GlobalState.h"
#include "core/Schema.h"
#include "dayend/DayEndReport.h"
#include "dayend/DayEndRoutines.h"
#include "dayend/FrmDayEnd.h"
#include "export/DayEndDataSet.h"
#include "export/NegativeReceipts.h"
#include "export/XmlDayEnd.h"
#include "export/XmlPrefix.h"
#include "recordset/PersistedRecordset.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace br {
namespace {

using br::test::FinalQuestion;

using br::test::FirstQuestion;

using test::T;

// Day, month, minute and second are all below ten, so the expected stamps also show that each part
// is padded with a zero: 5 March 14:07:09 becomes 20240305140709.
const QDateTime Now(QDate(2024, 3, 5), QTime(14, 7, 9));
const QString CheckFailed = T("Feil ved enkelte salg som ikke lar seg skrive ut til XML.\nRett feilene og forsøk "
                              "dagsoppgjør igjen.");
const QString Waiting = T("Et datasett med dette navnet venter på overføring.");

TEST(XmlPrefixTest, TokensExpandByTheirPlace)
{
    // A token at the very start expands day first: NOW() gives 05 03 24 14 07 09 with a two-digit
    // year, DATE() gives 05 03 2024. Anywhere later it expands year first, so the name sorts by
    // time. Case does not matter, a second NOW() stays as text, and blanks are kept here; trimming
    // them is the run's job, as the test with the "Kasse1_NOW()_" prefix shows.
    const struct
    {
        const char *prefix, *expanded;
    } cases[] = {
        {"Kasse1_NOW()_", "Kasse1_20240305140709_"},
        {"NOW()_K1", "050324140709_K1"},
        {"now()", "050324140709"},
        {"DATE()", "05032024"},
        {"Uke_DATE()", "Uke_20240305"},
        {"Date()_NoW()", "05032024_20240305140709"}, // NOW() first, then DATE() in the result
        {"NOW()_NOW()", "050324140709_NOW()"},
        {"  K_NOW() ", "  K_20240305140709 "},
        {"", ""},
        {"Kasse1_", "Kasse1_"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(expandXmlPrefix(c.prefix, Now), c.expanded) << c.prefix;
}

class XmlDayEndTest : public ::testing::Test
{
protected:
    XmlDayEndTest()
    {
        till.setOption("NextDayEndNo", 7);
        gs().XMLPrefix = "K1_";
        gs().XMLCommand = "";
        // For the days of input(), 4 to 5 March, just sales 1 and 2 are there to settle, which is
        // why the expected marks read "1,2". The three after them each miss for one reason of
        // their own: type, date or status. A new sale given an ID from 9 upwards is cleared
        // between the cases of the big table test; lower IDs are not.
        addSale(1, 1, 20240304, {{1, 100}, {10, -100}});
        addSale(2, 2, 20240305, {{1, 50}, {13, -50}});
        addSale(3, 4, 20240305, {{1, 10}});                   // a loan
        addSale(4, 1, 20240306, {{1, 10}});                   // after the days
        addSale(5, 1, 20240305, {{1, 20}, {10, -20}}, 1);     // settled earlier
        // One customer has Status 1, the other 0, and the product has 2. With master data chosen
        // this gives a file of new customers and one of changed products, but no row for the file
        // of changed customers.
        till.insert("Customers", {{"ID", 10001}, {"Name", "Ny kunde"}, {"Status", 1}});
        till.insert("Customers", {{"ID", 10002}, {"Name", "Gammel kunde"}, {"Status", 0}});
        till.insert("Products", {{"ID", "P1"}, {"Description", "Vare"}, {"Status", 2}});
        // Replacing the routine keeps the tests from printing and turns each report into a word in
        // the list, so a test can tell a copy from a settlement report, or see that none was made.
        recorder.replace(routines::PrintDayEndReport,
                         [this](const DayEndInput &in, const OptionsSnapshot &, DayEndReportKind kind) {
                             reports << (kind == DayEndReportKind::XmlCopy         ? "copy"
                                         : kind == DayEndReportKind::XmlSettlement ? "settlement"
                                                                                    : "other");
                             reportPreview = in.preview;
                         });
    }

    struct Line
    {
        int transType;
        double amount;
    };

    // Lines are numbered from 1 in the order given, and the closing line takes the next number: a
    // sale with two lines gets 1 and 2, and its TOTAL line is 3. Amounts are signed, goods
    // positive and payment negative, so a sale of 100 paid in full is {1, 100}, {10, -100}.
    void addSale(int id, int type, qint32 date, std::initializer_list<Line> lines, int status = 0)
    {
        till.insert("Sales", {{"ID", id}, {"SalesType", type}, {"SalesDate", date}, {"SalesStatus", status}});
        int lineNo = 0;
        for (const Line &l : lines)
            till.insert("SalesLines", {{"SalesID", id}, {"LineNo", ++lineNo}, {"TransType", l.transType},
                                       {"Amount", l.amount}, {"SalesDate", date}});
        // Closed, as the close leaves it.
        till.insert("SalesLines", {{"SalesID", id}, {"LineNo", ++lineNo}, {"TransType", 0}, {"ProductID", "TOTAL"},
                                   {"SalesDate", date}});
    }

    static XmlDayEndInput input()
    {
        XmlDayEndInput in;
        in.day.firstDate = QDate(2024, 3, 4);
        in.day.lastDate = QDate(2024, 3, 5);
        in.day.orders = true;
        return in;
    }

    QString folder() const { return gs().Datapath; }

    // The files of the data folder but the database's.
    QStringList files() const
    {
        // Hidden files are listed too, so a leftover with a hidden name would fail a comparison.
        // Directories are not, which is why the test that puts a directory in a target's place
        // expects an empty list and removes that directory separately.
        QStringList out;
        for (const QString &name : QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name))
            if (!name.startsWith("BrastelPOS.mdb"))
                out << name;
        // Plain string order, the same that expected.sort() gives in the table test, so the two
        // lists can be compared element by element.
        out.sort();
        return out;
    }

    // Sale 5 is settled from the start and would otherwise show in every result. An empty string
    // means that the run marked nothing.
    QString marked() { return till.rows("SELECT ID FROM Sales WHERE SalesStatus = 1 AND ID <> 5 ORDER BY ID").join(','); }
    qint64 nextDayEndNo() { return till.scalar("SELECT NextDayEndNo FROM Options").toInteger(); }

    test::TillDatabase till;
    TestClock clock{Now};
    // The scoped prompt is built from the script, so the script has to be declared before it:
    // members are constructed in the order they stand and destroyed in reverse.
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    test::RoutineRecorder recorder;
    QStringList reports;
    bool reportPreview = false;
};

TEST_F(XmlDayEndTest, TheSalesCheckListsAndSetsBackEveryFaultyReceiptOfAnyDate)
{
    // Only unsettled sales of type 1 or 2 are judged, by the sum of their lines of type 1 and 2,
    // and a sale is faulty when that sum is not above 0 although it has a positive line. Sale 18
    // gives 50 - 60 = -10 and is faulty; sale 12 has -50 but no positive line and passes; sale 14
    // gives 100 - 40 = 60 and passes, as its payment lines of -200 and 140 are not counted.
    const struct
    {
        int id, type, status;
        qint32 date;
        std::initializer_list<Line> lines;
        bool faulty;
    } cases[] = {
        {11, 1, 0, 20240305, {{1, 100}, {1, -100}}, true},              // exactly 0
        {12, 1, 0, 20240305, {{2, -50}, {10, 50}}, false},              // a pure return
        {13, 2, 0, 20240305, {{0, 5}, {10, -5}}, false},                // no product line
        {14, 1, 0, 20240305, {{1, 100}, {1, -40}, {10, -200}, {11, 140}}, false}, // positive, whatever the tenders
        {15, 3, 0, 20240305, {{1, 100}, {1, -100}}, false},             // a quote
        {16, 0, 0, 20240305, {{1, 100}, {1, -100}}, false},             // in progress
        {17, 1, 1, 20240305, {{1, 100}, {1, -100}}, false},             // settled
        {18, 2, 0, 20230101, {{1, 50}, {2, -60}}, true},                // long before the days
    };
    for (const auto &c : cases)
        addSale(c.id, c.type, c.date, c.lines, c.status);

    QStringList listed;
    // The handler runs while the window is up: it copies the items out for the comparison further
    // down and then presses the close button so that the check can go on.
    script.expectForm<FrmListDialog>("frmListDialog", [&](FrmListDialog &list) {
        EXPECT_EQ(list.caption(), "Status fra BrastelPOS");
        listed = list.List1.items();
        list.btClose.press();
    }).modal();
    EXPECT_FALSE(CheckNegativeReceipts());
    script.verify();
    EXPECT_EQ(listed, QStringList({"Bong nr. 11 har en total mindre en 0 men har positive linjer.",
                                   "Bong nr. 18 har en total mindre en 0 men har positive linjer.", "",
                                   T("Noter ned disse bongene og før disse på nytt.")}));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // Setting back means SalesType 0, the type of a sale in progress. Case 16 shows that such
        // a sale is not judged even with the same lines, and that is why the second check passes
        // without a window.
        EXPECT_EQ(till.scalar("SELECT SalesType FROM Sales WHERE ID = ?", {c.id}).toInteger(), c.faulty ? 0 : c.type);
        EXPECT_EQ(till.scalar("SELECT SalesStatus FROM Sales WHERE ID = ?", {c.id}).toInteger(), c.faulty ? 0 : c.status);
    }

    // Set back, they pass the next check: no window.
    EXPECT_TRUE(CheckNegativeReceipts());
}

// Every column of the table, in its order, typed by the schema, and every
// value as stored: Null left out, the empty text and leading blanks kept,
// doubles exact, a line feed, a date and time.
TEST(XmlDataSetTest, TheFilesReadBackAsTheTablesHoldThem)
{
    test::TillDatabase till(true);
    TestClock clock{Now};
    till.insert("Sales", {{"ID", 42}, {"SalesType", 2}, {"SalesDate", 20240305}, {"SalesStatus", 0},
                          {"CustomerID", " 10001"}, {"CustomerName", "Kunde\nAS"}, {"OurRef", Value::null()},
                          {"YourRef", ""}, {"DayEndDate", QDateTime(QDate(2024, 3, 1), QTime(9, 30, 15))}});
    // The sum 0.1 + 0.2 is 0.30000000000000004 as a double, not 0.3. A file that kept only 15
    // significant digits would read back as 0.3 and fail the exact comparison, so this value tests
    // that doubles survive to the last bit.
    till.insert("SalesLines", {{"SalesID", 42}, {"LineNo", 1}, {"TransType", 1}, {"Amount", 0.1 + 0.2},
                               {"Qty", 0.235}, {"Description", " to linjer\nher"}, {"SalesDate", 20240305}});
    till.insert("SalesLines", {{"SalesID", 42}, {"LineNo", 2}, {"TransType", 13}, {"Amount", -(0.1 + 0.2)},
                               {"SalesDate", 20240305}});
    till.insert("SalesLines", {{"SalesID", 42}, {"LineNo", 3}, {"TransType", 0}, {"ProductID", "TOTAL"},
                               {"SalesDate", 20240305}});
    const QString path = gs().Datapath + "/data.xml";
    for (const auto &[file, table] : {std::pair{DataSetFile::Sales, "Sales"}, std::pair{DataSetFile::SalesLines, "SalesLines"}}) {
        SCOPED_TRACE(table);
        dataSetRows(till.db(), file, 20240305, 20240305, true).Save(path, PersistFormat::XML);
        PersistedRecordset back = PersistedRecordset::open(path);
        const TableSpec *schemaTable = findTable(currentSchema(true), table);
        ASSERT_TRUE(schemaTable);
        // This has to be an ASSERT, because the loop below uses the field index in the schema's
        // column list as well.
        ASSERT_EQ(back.fieldCount(), int(schemaTable->columns.size()));
        for (int i = 0; i < back.fieldCount(); ++i) {
            EXPECT_EQ(back.fieldName(i), schemaTable->columns[size_t(i)].name);
            EXPECT_EQ(back.field(i).type, schemaTable->columns[size_t(i)].type) << schemaTable->columns[size_t(i)].name.toStdString();
        }
        // The data set is expected in ID order, since both sides are walked in step. The record
        // counts are asserted first, because the loop stops on the table's end alone and would
        // read past the end of a shorter data set.
        auto rs = till.db().OpenRecordset(QString("SELECT * FROM %1 ORDER BY ID").arg(table), dbOpenSnapshot);
        ASSERT_EQ(back.RecordCount(), rs->RecordCount());
        for (; !rs->Eof(); rs->MoveNext(), back.MoveNext())
            for (int i = 0; i < rs->fieldCount(); ++i) {
                const Value stored = rs->value(i), read = back.value(i);
                // Null is compared before the text, so that an empty text which came back as Null,
                // or the reverse, is told apart even if both would show as nothing.
                EXPECT_EQ(read.isNull(), stored.isNull()) << rs->fieldName(i).toStdString();
                if (!stored.isNull()) {
                    EXPECT_EQ(read.toText(), stored.toText()) << rs->fieldName(i).toStdString();
                }
            }
    }
    // These rows come straight from the query without a file in between, so they show that blanks,
    // empty text, Null and the integer date are already right before saving.
    PersistedRecordset sales = dataSetRows(till.db(), DataSetFile::Sales, 20240305, 20240305, true);
    EXPECT_EQ(sales.value("CustomerID").toText(), " 10001");
    EXPECT_EQ(sales.value("YourRef").type(), Value::Type::Text);
    EXPECT_TRUE(sales.value("OurRef").isNull());
    EXPECT_EQ(sales.value("SalesDate").type(), Value::Type::Integer);
    dataSetRows(till.db(), DataSetFile::SalesLines, 20240305, 20240305, true).Save(path, PersistFormat::XML);
    EXPECT_EQ(PersistedRecordset::open(path).value("Amount").toDouble(), 0.1 + 0.2);
    EXPECT_EQ(PersistedRecordset::open(path).value("Qty").toDouble(), 0.235) << "a weight to the gram";
}

// The ways out of a run, by what each leaves: the files of the data folder,
// the marked sales, the next day-end number, the command and the reports.
TEST_F(XmlDayEndTest, EachWayOutLeavesWhatItShould)
{
    const QStringList dataSet{"K1_DayEndSales.XML", "K1_DayEndSalesLines.XML"};
    const QString started = folder() + "/started";
    // A case first adjusts the input, and may seed rows or files too, then queues its questions.
    // The remaining members are the state expected afterwards; the command flag says whether the
    // touch command ran and left its "started" file.
    struct Case
    {
        const char *name;
        std::function<void(XmlDayEndInput &)> choose;
        std::function<void()> script; // the questions, in order
        QStringList files;
        QString marked;
        qint64 next;
        bool command;
        QStringList reports;
    };
    const auto ask = [this](const QString &text, MsgResult answer) -> ScriptedPrompt::Expectation & {
        return script.expectMessage(text, answer);
    };
    const QStringList withMasterData{"K1_DayEndChangedProducts.XML", "K1_DayEndNewCustomers.XML", "K1_DayEndSales.XML",
                                     "K1_DayEndSalesLines.XML", "K1_DayEndChangedCustomers.XML"};
    // Read together, the cases give the rules. Without a ticked transfer box there is no final
    // question: the files are written, but nothing is marked, the number stays 7 and no command
    // runs. A Yes to the final question moves the number to 8 and starts the command, whichever
    // box led to it. Sales are marked only when the orders box is ticked, so vouchers alone give
    // number 8 with no marks.
    const Case cases[] = {
        {"copy report", [](XmlDayEndInput &in) { in.day.copy = true; }, [] {}, {}, "", 7, false, {"copy"}},
        {"No first", [](XmlDayEndInput &) {}, [&] { ask(FirstQuestion, MsgResult::No); }, {}, "", 7, false, {}},
        {"check fails",
         [this](XmlDayEndInput &) { addSale(9, 1, 20240305, {{1, 10}, {1, -10}}); },
         [&] {
             // Sale 9 has two goods lines, 10 and -10, which sum to 0, so the receipt check fails
             // after the first question. The list window comes first, then the message, and the
             // run ends there.
             ask(FirstQuestion, MsgResult::Yes);
             script.expectForm("frmListDialog").modal();
             script.expectMessage(CheckFailed, MsgResult::OK).withIcon(MsgIcon::Exclamation);
         },
         {}, "", 7, false, {}},
        {"no sales",
         [](XmlDayEndInput &in) { in.day.firstDate = in.day.lastDate = QDate(2024, 3, 6).addDays(1); },
         [&] {
             // The chosen day is 7 March, one day past sale 4, so no seeded sale falls on it.
             ask(FirstQuestion, MsgResult::Yes);
             script.expectMessage(T("Det er ingenting å overføre."), MsgResult::OK).withIcon(MsgIcon::Information);
         },
         {}, "", 7, false, {}},
        {"all boxes clear", [](XmlDayEndInput &in) { in.day.orders = false; in.day.printReport = true; },
         [&] { ask(FirstQuestion, MsgResult::Yes); }, dataSet, "", 7, false, {"settlement"}},
        {"Yes", [](XmlDayEndInput &in) { in.day.printReport = true; },
         [&] {
             ask(FirstQuestion, MsgResult::Yes);
             ask(FinalQuestion, MsgResult::Yes);
         },
         dataSet, "1,2", 8, true, {"settlement"}},
        {"No", [](XmlDayEndInput &in) { in.day.productsAndCustomers = true; },
         [&] {
             ask(FirstQuestion, MsgResult::Yes);
             ask(FinalQuestion, MsgResult::No);
         },
         {}, "", 7, false, {}},
        {"EDI clear with vouchers", [](XmlDayEndInput &in) { in.day.orders = false; in.day.vouchers = true; },
         [&] {
             ask(FirstQuestion, MsgResult::Yes);
             ask(FinalQuestion, MsgResult::Yes);
         },
         dataSet, "", 8, true, {}},
        {"purchase order alone asks", [](XmlDayEndInput &in) { in.day.orders = false; in.purchaseOrder = true; },
         [&] {
             ask(FirstQuestion, MsgResult::Yes);
             ask(FinalQuestion, MsgResult::Yes);
         },
         dataSet, "", 8, true, {}},
        {"another till settles a sale before the commit", [](XmlDayEndInput &) {},
         [&] {
             ask(FirstQuestion, MsgResult::Yes);
             // The other till's update lands after the run has found sale 2 unsettled but before
             // it commits. The commit must notice that and give up as a whole: error 3197 is the
             // database engine's conflict between two users changing the same data. The "2" in the
             // expected marks is the other till's own; sale 1 stays unmarked, no file is left and
             // the number stays 7.
             ask(FinalQuestion, MsgResult::Yes).whileShown([this] {
                 till.db().Execute("UPDATE Sales SET SalesStatus = 1 WHERE ID = 2");
             });
             script.expectMessage("3197: ", MsgResult::OK).withIcon(MsgIcon::Exclamation);
         },
         {}, "2", 7, false, {}},
        {"a waiting data set",
         [this](XmlDayEndInput &) { test::writeBytes(folder() + "/K1_DayEndSales.XML", "venter"); },
         [&] {
             // The refusal comes before the final question, so the operator is not asked to
             // confirm a run that cannot deliver. The waiting file stays, and no lines file joins
             // it.
             ask(FirstQuestion, MsgResult::Yes);
             script.expectMessage(Waiting, MsgResult::OK).withIcon(MsgIcon::Exclamation);
         },
         {"K1_DayEndSales.XML"}, "", 7, false, {}},
        {"master data, an older file of none kept",
         [this](XmlDayEndInput &in) {
             // Unlike a waiting sales file, this older file does not stop the run. No customer has
             // changed, so there is nothing to write under this name, and its old content must
             // survive; the bytes are compared at the end of the loop.
             in.day.productsAndCustomers = true;
             test::writeBytes(folder() + "/K1_DayEndChangedCustomers.XML", "eldre");
         },
         [&] {
             ask(FirstQuestion, MsgResult::Yes);
             ask(FinalQuestion, MsgResult::Yes);
         },
         withMasterData, "1,2", 8, true, {}},
        {"a target that cannot be written",
         [this](XmlDayEndInput &) { QDir(folder()).mkdir("K1_DayEndSalesLines.XML"); },
         [&] {
             // A directory occupies the name of the lines file, so that write fails with error 75,
             // the path/file access error. The sales file could be written on its own, yet the
             // expected list is empty: half a data set must not remain, and neither marks nor a
             // new number may be kept.
             ask(FirstQuestion, MsgResult::Yes);
             ask(FinalQuestion, MsgResult::Yes);
             script.expectMessage("75: ", MsgResult::OK).withIcon(MsgIcon::Exclamation);
         },
         {}, "", 7, false, {}},
        {"a command that cannot start", [](XmlDayEndInput &) { gs().XMLCommand = " /finnes/ikke/program "; },
         [&] {
             // The command comes after the commit, so its failure is only reported. Files, marks
             // and the new number stay as after a successful run.
             ask(FirstQuestion, MsgResult::Yes);
             ask(FinalQuestion, MsgResult::Yes);
             script.expectMessage("Kommandoen lot seg ikke kjøre", MsgResult::OK).withIcon(MsgIcon::Exclamation);
         },
         dataSet, "1,2", 8, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the fixture's rows and an empty folder.
        for (const QString &name : files())
            QFile::remove(folder() + "/" + name);
        // The file list leaves directories out, so the one made by the case with the unwritable
        // target has to be removed here.
        QDir(folder()).rmdir("K1_DayEndSalesLines.XML");
        till.db().Execute("DELETE FROM Sales WHERE ID >= 9");
        till.db().Execute("UPDATE Sales SET SalesStatus = 0 WHERE ID <> 5");
        till.db().Execute("UPDATE Options SET NextDayEndNo = 7");
        reports.clear();
        // Set before the case's own choose function runs, because the case with the bad command
        // replaces it there.
        gs().XMLCommand = "/usr/bin/touch " + started;
        XmlDayEndInput in = input();
        c.choose(in);
        c.script();
        RunXmlDayEnd(in);
        script.verify();
        // The command is not waited for.
        QElapsedTimer waited;
        waited.start();
        // Polls every 10 ms for at most 5 seconds. If the command never ran, the wait ends and the
        // file comparison fails instead of the test hanging.
        while (c.command && !QFile::exists(started) && waited.elapsed() < 5000)
            QThread::msleep(10);
        QStringList expected = c.files;
        if (c.command)
            expected << "started";
        expected.sort();
        EXPECT_EQ(files(), expected);
        EXPECT_EQ(marked(), c.marked);
        EXPECT_EQ(nextDayEndNo(), c.next);
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM PendingFiles").toInteger(), 0);
        // Status is the server's to clear.
        EXPECT_EQ(till.rows("SELECT Status FROM Customers ORDER BY ID"), QStringList({"1", "0"}));
        EXPECT_EQ(till.scalar("SELECT Status FROM Products").toInteger(), 2);
        // Tied to the case's name: rename that case so that it no longer begins with these words,
        // and this check is silently skipped.
        if (QString(c.name).startsWith("master data")) {
            EXPECT_EQ(test::fileBytes(folder() + "/K1_DayEndChangedCustomers.XML"), "eldre");
        }
    }
}

TEST_F(XmlDayEndTest, TheFilesHoldTheRunsSalesAndTheirLinesAsTheyStoodBeforeTheMarking)
{
    // The run trims the blanks around the prefix before expanding it, so the file names begin with
    // "Kasse1_". The setting itself must stay untouched, token included, or the second run would
    // reuse the first one's stamp; the last line of the test checks that.
    gs().XMLPrefix = "  Kasse1_NOW()_ ";
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(FinalQuestion, MsgResult::Yes);
    RunXmlDayEnd(input());
    script.verify();
    PersistedRecordset sales = PersistedRecordset::open(folder() + "/Kasse1_20240305140709_DayEndSales.XML");
    QStringList seen;
    for (; !sales.Eof(); sales.MoveNext())
        seen << QString("%1:%2").arg(sales.value("ID").toInteger()).arg(sales.value("SalesStatus").toInteger());
    // The file shows status 0 although the table has 1 after the run: the rows are taken before
    // the sales are marked.
    EXPECT_EQ(seen, QStringList({"1:0", "2:0"}));
    PersistedRecordset lines = PersistedRecordset::open(folder() + "/Kasse1_20240305140709_DayEndSalesLines.XML");
    seen.clear();
    for (; !lines.Eof(); lines.MoveNext())
        seen << QString("%1.%2").arg(lines.value("SalesID").toInteger()).arg(lines.value("LineNo").toInteger());
    EXPECT_EQ(seen, QStringList({"1.1", "1.2", "1.3", "2.1", "2.2", "2.3"}));
    // The sales get the number as it stood before the run, 7, while Options moves on to 8 for the
    // next one. Both carry the same time, the one of the test clock.
    EXPECT_EQ(till.rows("SELECT ID, DayEndNo, DayEndDate FROM Sales WHERE SalesStatus = 1 AND ID <> 5 ORDER BY ID"),
              QStringList({"1|7|" + Value(Now).toText(), "2|7|" + Value(Now).toText()}));

    // A second run a second later stamps a prefix of its own: the first data
    // set still waits and is not replaced.
    clock.set(Now.addSecs(1));
    addSale(6, 1, 20240305, {{1, 30}, {10, -30}});
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(FinalQuestion, MsgResult::Yes);
    RunXmlDayEnd(input());
    script.verify();
    EXPECT_EQ(files(), QStringList({"Kasse1_20240305140709_DayEndSales.XML", "Kasse1_20240305140709_DayEndSalesLines.XML",
                                    "Kasse1_20240305140710_DayEndSales.XML", "Kasse1_20240305140710_DayEndSalesLines.XML"}));
    // Only sale 6 is in the second set, because the first run has already marked sales 1 and 2.
    EXPECT_EQ(PersistedRecordset::open(folder() + "/Kasse1_20240305140710_DayEndSales.XML").RecordCount(), 1);
    EXPECT_EQ(gs().XMLPrefix, "  Kasse1_NOW()_ ");
}

// A sale without its "TOTAL" line is still being paid: the data set leaves
// it out, the operator hears which, and it stays unsettled.
TEST_F(XmlDayEndTest, AnOpenSaleIsNamedAndLeftOutOfTheDataSet)
{
    // The message names the till by this PointID, hence "(kasse 2)".
    till.db().Execute("UPDATE Sales SET PointID = '2' WHERE ID = 2");
    till.db().Execute("DELETE FROM SalesLines WHERE SalesID = 2 AND ProductID = 'TOTAL'");
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(T("Salg som ikke er avsluttet er holdt utenfor dagsoppgjøret:\nBong nr. 2 (kasse 2)"),
                         MsgResult::OK);
    script.expectMessage(FinalQuestion, MsgResult::Yes);
    RunXmlDayEnd(input());
    script.verify();
    PersistedRecordset sales = PersistedRecordset::open(folder() + "/K1_DayEndSales.XML");
    EXPECT_EQ(sales.RecordCount(), 1);
    EXPECT_EQ(sales.value("ID").toInteger(), 1);
    PersistedRecordset lines = PersistedRecordset::open(folder() + "/K1_DayEndSalesLines.XML");
    for (; !lines.Eof(); lines.MoveNext())
        EXPECT_EQ(lines.value("SalesID").toInteger(), 1);
    EXPECT_EQ(marked(), "1");
}

// Money on a sale the data set does not take (a loan's deposit in cash or
// by card) is named before anything is written, without a claim that the
// books do not balance; No stops the run with no file written and nothing
// marked. A day with nothing to settle but a loan names it too.
TEST_F(XmlDayEndTest, MoneyOnSalesTheDataSetDoesNotTakeIsNamedBeforeAnythingIsWritten)
{
    // Both loans fall within the days. The amount named is what was paid, with its sign turned:
    // the payment of -200 on sale 6 shows as 200,00, not the 500 of its goods line. Sale 7 has no
    // customer, so its text goes straight to the amount. The list follows the receipt number, not
    // the date. Sale 3 is a loan as well, but has no payment and is not named.
    addSale(6, 4, 20240305, {{1, 500}, {14, 200}, {10, -200}});
    till.db().Execute("UPDATE Sales SET CustomerID = 10001, CustomerName = 'Ola Nordmann' WHERE ID = 6");
    addSale(7, 4, 20240304, {{1, 300}, {14, 100}, {12, -100}});
    const QString question = T("Pengene på disse salgene er ikke med i dagsoppgjøret:\n"
                               "Bong nr. 6: lån kunde 10001 Ola Nordmann 200,00\nBong nr. 7: lån 100,00\nSkal dagsoppgjøret fortsette?");
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(question, MsgResult::No).withIcon(MsgIcon::Exclamation).withDefaultButton(MsgResult::No);
    RunXmlDayEnd(input());
    script.verify();
    EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
    EXPECT_EQ(marked(), "");
    EXPECT_EQ(nextDayEndNo(), 7);

    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(question, MsgResult::Yes);
    script.expectMessage(FinalQuestion, MsgResult::Yes);
    RunXmlDayEnd(input());
    script.verify();
    EXPECT_EQ(files(), QStringList({"K1_DayEndSales.XML", "K1_DayEndSalesLines.XML"}));
    EXPECT_EQ(PersistedRecordset::open(folder() + "/K1_DayEndSales.XML").RecordCount(), 2);
    EXPECT_EQ(marked(), "1,2");

    // With this file gone, the final list tells whether the last run wrote anything: a new sales
    // file would show up beside the remaining lines file.
    QFile::remove(folder() + "/K1_DayEndSales.XML");
    addSale(8, 4, 20240307, {{1, 10}, {14, 10}, {10, -10}});
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(T("Det er ingenting å overføre.\n\nPengene på disse salgene er ikke med i dagsoppgjøret:\n"
                           "Bong nr. 8: lån 10,00"),
                         MsgResult::OK)
        .withIcon(MsgIcon::Information);
    // Sale 8 is the one sale on 7 March. As nothing can be settled, the loan is named in the plain
    // information message and there is no question to answer.
    XmlDayEndInput onlyALoan = input();
    onlyALoan.day.firstDate = onlyALoan.day.lastDate = QDate(2024, 3, 7);
    RunXmlDayEnd(onlyALoan);
    script.verify();
    EXPECT_EQ(files(), QStringList({"K1_DayEndSalesLines.XML"}));
}

// A control character XML cannot carry stops the run before anything is
// written or marked, naming each place so the operator can mend it; mended,
// the next run goes through.
TEST_F(XmlDayEndTest, ATextTheDataSetCannotCarryStopsTheRunNamingItsPlace)
{
    const QString sub = QString(QChar(0x1A));
    till.db().Execute("UPDATE SalesLines SET Description = ? WHERE SalesID = 2 AND LineNo = 1",
                      {QStringLiteral("Kaffe") + sub});
    // The message names the line by its ID in the table as well as by its number on the receipt,
    // so the ID is read back for the expected text.
    const QString line = till.scalar("SELECT ID FROM SalesLines WHERE SalesID = 2 AND LineNo = 1").toText();
    till.db().Execute("UPDATE Sales SET CustomerName = ? WHERE ID = 1", {QStringLiteral("Ola\x01")});
    till.db().Execute("UPDATE Customers SET Name = ? WHERE ID = 10001", {QString(QChar(0x1F)) + "Kari"});
    till.db().Execute("UPDATE Products SET Description = 'Vare\tmed tabulator' WHERE ID = 'P1'"); // XML carries a tab
    XmlDayEndInput in = input();
    // Customer and product texts are part of the data set only with this box ticked. The printed
    // report is chosen too, so that the empty report list below proves that the stop comes before
    // the report.
    in.day.productsAndCustomers = true;
    in.day.printReport = true;
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(T("Dagsoppgjøret ble stoppet, og ingenting er endret. Disse tekstene inneholder tegn som ikke kan "
                           "lagres i datasettet (XML):\n"
                           "Bong nr. 1, kolonnen CustomerName: et usynlig kontrolltegn (U+0001)\n"
                           "Bong nr. 2, linje 1 (ID %1), kolonnen Description: et usynlig kontrolltegn (U+001A)\n"
                           "Kunde 10001, kolonnen Name: et usynlig kontrolltegn (U+001F)\n\n"
                           "Rett tekstene i 'Database editor' (menyen System) og forsøk dagsoppgjør igjen.")
                             .arg(line),
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    RunXmlDayEnd(in);
    script.verify();
    EXPECT_EQ(files(), QStringList());
    EXPECT_EQ(marked(), "");
    EXPECT_EQ(nextDayEndNo(), 7);
    EXPECT_EQ(reports, QStringList());
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM PendingFiles").toInteger(), 0);

    till.db().Execute("UPDATE SalesLines SET Description = 'Kaffe' WHERE SalesID = 2");
    till.db().Execute("UPDATE Sales SET CustomerName = 'Ola' WHERE ID = 1");
    till.db().Execute("UPDATE Customers SET Name = 'Kari' WHERE ID = 10001");
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(FinalQuestion, MsgResult::Yes);
    RunXmlDayEnd(in);
    script.verify();
    EXPECT_EQ(marked(), "1,2");
    EXPECT_EQ(PersistedRecordset::open(folder() + "/K1_DayEndChangedProducts.XML").value("Description").toText(),
              "Vare\tmed tabulator");
}

// Stored bytes that are no UTF-8 reach the program as U+FFFD; the run stops
// on them as on a control character, before anything is written or marked,
// naming the place. U+FFFD stored as such is a character like any other.
TEST_F(XmlDayEndTest, BytesThatAreNoTextStopTheRunNamingTheirPlace)
{
    // "x", a lone surrogate (ED A0 80), "y"; "Ka" and a lead byte without its follower.
    till.db().Execute("UPDATE Products SET Description = CAST(X'78EDA08079' AS TEXT) WHERE ID = 'P1'", dbFailOnError);
    // The bytes go in as blob literals, since a QString holds UTF-16 and could not carry them. C3
    // announces one following byte between 80 and BF; FF is not one, so the message quotes both,
    // C3 FF.
    till.db().Execute("UPDATE Customers SET Name = CAST(X'4B61C3FF' AS TEXT) WHERE ID = 10001", dbFailOnError);
    till.db().Execute("UPDATE SalesLines SET Description = CAST(X'4B616666C0AF' AS TEXT) WHERE SalesID = 2 AND LineNo = 1",
                      dbFailOnError); // an overlong "/"
    const QString line = till.scalar("SELECT ID FROM SalesLines WHERE SalesID = 2 AND LineNo = 1").toText();
    XmlDayEndInput in = input();
    in.day.productsAndCustomers = true;
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(T("Disse tekstene inneholder tegn som ikke kan lagres i datasettet (XML):\n"
                           "Bong nr. 2, linje 1 (ID %1), kolonnen Description: et tegn som ikke er gyldig tekst (bytene C0 AF)\n"
                           "Kunde 10001, kolonnen Name: et tegn som ikke er gyldig tekst (bytene C3 FF)\n"
                           "Produkt P1, kolonnen Description: et tegn som ikke er gyldig tekst (bytene ED A0 80)\n\n")
                             .arg(line),
                         MsgResult::OK);
    RunXmlDayEnd(in);
    script.verify();
    EXPECT_EQ(files(), QStringList());
    EXPECT_EQ(marked(), "");
    EXPECT_EQ(nextDayEndNo(), 7);

    // In decoded text a stored U+FFFD looks just like the mark for broken bytes, so the run has to
    // judge by the stored bytes: this one must pass. The emoji, U+1F600, is a surrogate pair in a
    // QString and must pass too, unlike the lone surrogate above.
    const QString replacement = QString(QChar(0xFFFD)) + QString::fromUtf8("\xF0\x9F\x98\x80"); // and an emoji
    till.db().Execute("UPDATE Products SET Description = ? WHERE ID = 'P1'", {"x" + replacement + "y"}, dbFailOnError);
    till.db().Execute("UPDATE Customers SET Name = 'Kari' WHERE ID = 10001", dbFailOnError);
    till.db().Execute("UPDATE SalesLines SET Description = 'Kaffe' WHERE SalesID = 2", dbFailOnError);
    script.expectMessage(FirstQuestion, MsgResult::Yes);
    script.expectMessage(FinalQuestion, MsgResult::Yes);
    RunXmlDayEnd(in);
    script.verify();
    EXPECT_EQ(marked(), "1,2");
    EXPECT_EQ(PersistedRecordset::open(folder() + "/K1_DayEndChangedProducts.XML").value("Description").toText(),
              "x" + replacement + "y");
}

// A greyed transfer box counts as ticked; the report's print and copy need a tick.
TEST_F(XmlDayEndTest, GreyedTransferBoxesCountAsTicked)
{
    FrmDayEnd dialog;
    // The value 2 is the greyed state, 1 a tick and 0 clear. Preview accepts 2 like the transfer
    // boxes do, while print and copy come out false.
    for (CheckBox *box : {&dialog.CheckEDI, &dialog.CheckVouchers, &dialog.CheckProductsAndCustomers,
                          &dialog.CheckPurchaseOrder, &dialog.CheckPreview, &dialog.CheckPrintReport, &dialog.CheckCopy})
        box->setValue(2);
    XmlDayEndInput in = XmlDayEndInput::fromDialog(dialog);
    EXPECT_TRUE(in.day.orders && in.day.vouchers && in.day.productsAndCustomers && in.purchaseOrder && in.day.preview);
    EXPECT_FALSE(in.day.printReport || in.day.copy);
    for (CheckBox *box : {&dialog.CheckEDI, &dialog.CheckVouchers, &dialog.CheckProductsAndCustomers,
                          &dialog.CheckPurchaseOrder})
        box->setValue(0);
    // The boxes for preview, print and copy still hold 2 here, so this shows that the final
    // question depends on the four transfer boxes alone.
    EXPECT_FALSE(XmlDayEndInput::fromDialog(dialog).asksFinalQuestion());
}

} // namespace
} // namespace br
