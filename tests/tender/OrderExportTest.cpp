/*
 * Checks how a closed sale becomes an order in the EDI file, by calling WriteEDIOrder on real
 * database rows and comparing the bytes of a real file. The first fixture stores sale 1234 and
 * points the global EDIFileName at a temporary folder; tests add sales, change options or make the
 * write fail. The second fixture builds on it for the pending records: RecordPendingOrder notes an
 * order, a successful write removes the note, and FinishPendingOrders handles what is left at the
 * next start. Some tests change process-wide state such as the end handler or the file-size limit,
 * and put it back afterwards.
 */
#include "tender/OrderExport.h"
#include "accounting/OrderFileRecords.h"

#include "sales/Codes.h"
#include "base/EndProgram.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace br;
using br::test::AsOrdinaryUser;
using br::test::Fields;
using br::test::TillDatabase;

namespace {

using br::test::T;

// The order file of the worked example: completed sale 1234 of 31 January
// 2024 to customer 10001 "Kunde AS", operator 7, department 2, stock 1, two
// of product 1001 "Kaffe" at 25.00 with 25 % tax (20.00 net), cost 12.50.
const QByteArray WorkedExample =
    "7;6;\r\n"
    "H; ; ;4; ;0;10001; Kunde AS; ; ; ; ; ; ; ; ; ; ; ; ; ; ;20240131; ; ; ; ; ; ; ; ; ; ; ;1234 ; ; ; ; "
    ";1; ; ;2 ;0 ;0 ;0 ;0 ;0 ; ; ; ; ; ; ; ; ; ; ; ; ; ; 7; 1; ; ; ; ;\r\n"
    "L; 1;1001;Kaffe; 2.00;20.00; 12.50 ; ; ; ; ; ;0.00; ; ; ;;0;0; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ;"
    " ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ; ;\r\n";

// Splits a file into its records without line ends. The file must end in CR LF: the piece after
// the last LF is dropped, and one character, the CR, is cut from each record. The text "<missing>"
// has no LF and so gives an empty list.
QByteArrayList records(const QByteArray &file)
{
    QByteArrayList lines = file.split('\n');
    lines.removeLast();
    for (QByteArray &l : lines)
        l.chop(1);
    return lines;
}

QByteArray column(const QByteArray &record, int n)
{
    return record.split(';').value(n - 1, "<none>");
}

// Gives each test a till database holding sale 1234, an order file path in a folder of its own,
// scripted prompts and a test clock. No order file exists until a test or the code under test
// writes one.
class OrderExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Set here and not earlier, because building the till member resets the global state.
        gs().EDIFileName = orderFile();
        till.setOption(T("DeptNo"), T("2"));
        till.setOption(T("StockNo"), 1);
        // 0 makes the order carry net prices: 25.00 with 25 % tax is written as 25 / 1.25 = 20.00.
        till.setOption(T("GrossPrices"), 0);
        till.insert(T("Tax"), {{T("TaxCode"), 25}, {T("Rate"), 25.0}});
        addSale(1234);
        addLine(1234, 1, TransTypeCode::Product, {{T("ProductID"), T("1001")}, {T("Description"), T("Kaffe")},
                                                 {T("Qty"), 2.0}, {T("Price"), 25.0}, {T("Discount"), 0.0},
                                                 {T("CostPrice"), 12.5}, {T("VATCode"), 25}});
        // The text and cash lines must not reach the file; the worked example has a single L
        // record, for the product.
        addLine(1234, 2, TransTypeCode::Text, {{T("Description"), T("TOTAL")}, {T("Amount"), 50.0}});
        addLine(1234, 3, TransTypeCode::Cash, {{T("Qty"), -1.0}, {T("Amount"), -50.0}});
    }

    QString orderFile() const { return dir.filePath(T("ordre.edi")); }

    // Stores a sale with the usual values, which `more` can override. A field already in the list
    // has its value replaced and a new one is added, so the INSERT names no column twice.
    void addSale(qint32 id, SalesTypeCode type = SalesTypeCode::Completed, const Fields &more = {})
    {
        Fields f = {{T("ID"), id},
                    {T("SalesType"), code(type)},
                    {T("SalesStatus"), code(SalesStatusCode::NotSettled)},
                    {T("SalesDate"), 20240131},
                    {T("CustomerID"), 10001},
                    {T("CustomerName"), T("Kunde AS")},
                    {T("SelBuy"), 7}};
        for (const auto &[name, value] : more) {
            const auto it = std::find_if(f.begin(), f.end(), [&](const auto &p) { return p.first == name; });
            if (it != f.end())
                it->second = value;
            else
                f.emplace_back(name, value);
        }
        till.insert(T("Sales"), f);
    }

    // The fields are taken by value, so adding the keys leaves the caller's list alone. SalesID,
    // LineNo and TransType are added without a search for duplicates and must not be in `f`
    // already.
    void addLine(qint32 sale, int lineNo, TransTypeCode type, Fields f)
    {
        f.emplace_back(T("SalesID"), sale);
        f.emplace_back(T("LineNo"), lineNo);
        f.emplace_back(T("TransType"), code(type));
        till.insert(T("SalesLines"), f);
    }

    QByteArray readFile() const
    {
        QFile f(orderFile());
        // The marker keeps a file that is absent or cannot be opened apart from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    void writeFile(const QByteArray &bytes) const
    {
        QFile f(orderFile());
        // A fatal assertion returns from this helper only, not from the test that called it, and
        // needs a function that returns void.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QStringList folderEntries() const
    {
        // Hidden files are listed too, so a work file whose name begins with a dot would also be
        // noticed.
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    TillDatabase till;
    // Separate from the till's data folder, so the database file never shows up in
    // folderEntries().
    QTemporaryDir dir;
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    TestClock clock;
};

TEST_F(OrderExportTest, FirstSaleCreatesTheFileWithItsHeadAndProductLines)
{
    EXPECT_TRUE(WriteEDIOrder(1234));
    EXPECT_EQ(readFile(), WorkedExample);
    EXPECT_EQ(folderEntries(), QStringList{T("ordre.edi")}) << "no work file is left behind";
}

TEST_F(OrderExportTest, ASecondSaleFollowsTheOrdersTheFileHolds)
{
    // The file as another writer left it, last line without its line end.
    const QByteArray earlier = "7;6;\r\nH; ; ;4; ;0;1; Annen; ; ; ; ; ; ; ; ; ; ; ; ; ; ;20240130";
    writeFile(earlier);
    EXPECT_TRUE(WriteEDIOrder(1234));
    // mid(6) skips "7;6;" and its line end: that first record stands once at the top of the file
    // and is not repeated for later orders.
    EXPECT_EQ(readFile(), earlier + WorkedExample.mid(6));

    addSale(1235, SalesTypeCode::Completed, {{T("CustomerName"), T("Neste")}});
    addLine(1235, 1, TransTypeCode::Product, {{T("ProductID"), T("1002")}, {T("Qty"), 1.0}, {T("Price"), 10.0}});
    addLine(1235, 2, TransTypeCode::Product, {{T("ProductID"), T("1003")}, {T("Qty"), 3.0}, {T("Price"), 5.0}});
    EXPECT_TRUE(WriteEDIOrder(1235));
    const QByteArray both = readFile();
    EXPECT_TRUE(both.startsWith(earlier + WorkedExample.mid(6)));
    // Cuts away what the file held and the first order (again without the six bytes of the file's
    // first record), leaving the second order: one head and two lines.
    const QByteArrayList r = records(both.mid(earlier.size() + WorkedExample.size() - 6));
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(column(r[0], 8), " Neste");
    // The two columns joined: line " 1" with product 1002, then " 2" with 1003. Numbering starts
    // again at 1 in each order.
    EXPECT_EQ(column(r[1], 2) + column(r[1], 3), " 11002");
    EXPECT_EQ(column(r[2], 2) + column(r[2], 3), " 21003");
}

TEST_F(OrderExportTest, OnlySalesLoansAndCreditSalesNotYetSettledAreWritten)
{
    // A null `kind` means that the sale is not to be written; otherwise `kind` and `orderType` are
    // expected in columns 40 and 4 of the head. A completed sale has order type 4 whatever OrdTp
    // says, as has a credit sale when CreditToOrder is off. Loans, and credit sales with it on,
    // take OrdTp, or 1 when that is 0.
    struct Case { const char *name; SalesTypeCode type; int status; int creditToOrder; int ordTp;
                  const char *kind; const char *orderType; };
    const Case cases[] = {
        {"completed", SalesTypeCode::Completed, 0, 0, 7, "1", "4"},
        {"credit to order", SalesTypeCode::Credit, 0, -1, 7, "1", "7"},
        {"credit to order, no order type", SalesTypeCode::Credit, 0, -1, 0, "1", "1"},
        {"credit, not to order", SalesTypeCode::Credit, 0, 0, 7, "1", "4"},
        {"loan", SalesTypeCode::Loan, 0, 0, 0, "3", "1"},
        {"loan with order type", SalesTypeCode::Loan, 0, 0, 7, "3", "7"},
        {"quote", SalesTypeCode::Quote, 0, 0, 7, nullptr, nullptr},
        {"open room bill", SalesTypeCode::RoomBillOpen, 0, 0, 7, nullptr, nullptr},
        {"goods received", SalesTypeCode::GoodsReceived, 0, 0, 7, nullptr, nullptr},
        {"in progress", SalesTypeCode::InProgress, 0, 0, 7, nullptr, nullptr},
        {"settled", SalesTypeCode::Completed, 1, 0, 7, nullptr, nullptr},
    };
    qint32 id = 2000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a file, so the three records counted below are the file's first
        // one, this sale's head and its line.
        QFile::remove(orderFile());
        till.setOption(T("CreditToOrder"), c.creditToOrder);
        till.setOption(T("OrdTp"), c.ordTp);
        addSale(++id, c.type, {{T("SalesStatus"), c.status}});
        addLine(id, 1, TransTypeCode::Product, {{T("ProductID"), T("1001")}, {T("Qty"), 1.0}, {T("Price"), 10.0}});
        const bool written = WriteEDIOrder(id);
        if (!c.kind) {
            EXPECT_FALSE(written);
            // A refused sale must not even create the file.
            EXPECT_FALSE(QFile::exists(orderFile()));
            continue;
        }
        EXPECT_TRUE(written);
        const QByteArrayList r = records(readFile());
        ASSERT_EQ(r.size(), 3);
        EXPECT_EQ(column(r[1], 40), c.kind);
        EXPECT_EQ(column(r[1], 4), c.orderType);
    }
    EXPECT_FALSE(WriteEDIOrder(9999)) << "no such sale";
}

TEST_F(OrderExportTest, UnitPriceIsNetOfTaxWhenTheAccountingSystemTakesNetPrices)
{
    // Only a line with a known tax code and no sub-product mark is brought to net: 125.00 / 1.25 =
    // 100.00. Any GrossPrices other than 0 keeps 125.00, and so does a Long4 of 2 or a code such
    // as 77 that has no row in Tax. A Long4 of 0 counts the same as Null.
    struct Case { const char *name; int grossPrices; Value long4; Value vatCode; const char *price; };
    const Case cases[] = {
        {"net", 0, Value::null(), 25, "100.00"},
        {"net, Long4 0", 0, 0, 25, "100.00"},
        {"gross prices", -1, Value::null(), 25, "125.00"},
        {"gross prices, 1", 1, Value::null(), 25, "125.00"},
        {"sub-product", 0, 2, 25, "125.00"},
        {"unknown tax code", 0, Value::null(), 77, "125.00"},
    };
    qint32 id = 3000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(orderFile());
        till.setOption(T("GrossPrices"), c.grossPrices);
        addSale(++id);
        addLine(id, 1, TransTypeCode::Product, {{T("ProductID"), T("1001")}, {T("Qty"), 1.0}, {T("Price"), 125.0},
                                               {T("VATCode"), c.vatCode}, {T("Long4"), c.long4}});
        ASSERT_TRUE(WriteEDIOrder(id));
        EXPECT_EQ(column(records(readFile()).value(2), 6), c.price);
    }
}

// The sale's order carries the weight the customer paid for, to the gram.
TEST_F(OrderExportTest, AWeighedQuantityGoesToTheOrderToTheGram)
{
    // Two decimals would lose grams: 0.235 could only become 0.23 or 0.24. A whole 1.0 is still
    // written with two decimals, and the leading blank stays in front of a minus sign.
    const std::pair<double, const char *> cases[] = {
        {0.235, " 0.235"}, {0.125, " 0.125"}, {1.0, " 1.00"}, {0.005, " 0.005"}, {-0.235, " -0.235"},
    };
    qint32 id = 4000;
    for (const auto &[qty, written] : cases) {
        SCOPED_TRACE(written);
        QFile::remove(orderFile());
        addSale(++id);
        addLine(id, 1, TransTypeCode::Product, {{T("ProductID"), T("KD")}, {T("Qty"), qty}, {T("Price"), 299.0},
                                               {T("VATCode"), 25}});
        ASSERT_TRUE(WriteEDIOrder(id));
        EXPECT_EQ(column(records(readFile()).value(2), 5), written);
    }
}

TEST_F(OrderExportTest, LinesAndHeadValuesAreCleanedAndCut)
{
    // Each character that is not allowed becomes one blank, so in the name the ")", ";", the blank
    // and the quote before AS turn into four blanks; the one left at the end is trimmed. The text
    // "abc" is no project number and gives 0.
    addSale(1236, SalesTypeCode::Completed,
            {{T("CustomerName"), T("Hansen (Ole); \"AS\"")},
             {T("Project"), T("abc")},
             {T("OurRef"), T("  Vår referanse er ganske lang")},
             {T("YourRef"), T("Deres'ref")}});
    // Goods returned to stock are exported like a product line, with the negative quantity kept.
    addLine(1236, 1, TransTypeCode::ReturnToStock, {{T("ProductID"), T("1001")}, {T("Description"), T("Kaffe (retur)")},
                                                   {T("Qty"), -1.0}, {T("Price"), 25.0}, {T("VATCode"), 25}});
    addLine(1236, 2, TransTypeCode::Product, {{T("ProductID"), T("1002")}, {T("Qty"), 1.0}});
    ASSERT_TRUE(WriteEDIOrder(1236));
    const QByteArrayList r = records(readFile());
    ASSERT_EQ(r.size(), 4);
    EXPECT_EQ(column(r[1], 8), " Hansen  Ole    AS");
    EXPECT_EQ(column(r[1], 44), "0 ");
    // Blanks are trimmed first and then 20 characters kept, which ends inside "ganske". The file
    // is Latin-1, so å is the single byte E5; the escape stops before the r because that is no hex
    // digit.
    EXPECT_EQ(column(r[1], 57), QByteArray(" V\xE5r referanse er gan"));
    EXPECT_EQ(column(r[1], 58), " Deres ref");
    EXPECT_EQ(column(r[2], 4), "Kaffe  retur");
    EXPECT_EQ(column(r[2], 5), " -1.00");
    EXPECT_EQ(column(r[2], 6), "20.00");
    EXPECT_EQ(column(r[3], 4), "");
    EXPECT_EQ(column(r[3], 6), "0") << "a line without a price";
    // A missing discount is written as "0", while a stored 0.0 gives "0.00" as in the worked
    // example.
    EXPECT_EQ(column(r[3], 13), "0");
}

TEST_F(OrderExportTest, AFileTheTillMayNotWriteOrReadIsReportedAndKeptWhole)
{
    const QByteArray earlier = "7;6;\r\nH; ; ;4;\r\n";
    // The two modes block different steps: 0555 lets no new file be made in the folder, and 0200
    // lets the file be written but not read. The open folder mode in the second case leaves the
    // file's own mode as the only obstacle.
    struct Case { const char *name; mode_t folderMode; mode_t fileMode; };
    const Case cases[] = {
        {"read-only folder", 0555, 0644},
        {"unreadable file", 0777, 0200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        writeFile(earlier);
        ::chmod(QFile::encodeName(orderFile()).constData(), c.fileMode);
        ::chmod(QFile::encodeName(dir.path()).constData(), c.folderMode);
        script.expectMessage(T("Kan ikke skrive til EDI-filen. Noter Bongnummeret og behold en kopi av salget."),
                             MsgResult::OK)
            .withIcon(MsgIcon::Critical)
            .withTitle(T("Kasse 1"));
        const QDateTime before = clock.now();
        {
            // Permission bits do not hold root back, so the refused modes say something only when
            // the call is made as another user. The block limits the guard to that call.
            AsOrdinaryUser user;
            // A refused file is reported and the call returns false; the program goes on, unlike
            // in the failures of the next test.
            EXPECT_FALSE(WriteEDIOrder(1234));
        }
        script.verify();
        const QString told = script.messageTexts().last();
        EXPECT_TRUE(told.contains(T("Programmet kan ikke skrive til filen eller mappen"))) << told.toStdString();
        EXPECT_TRUE(told.contains(T("Ordren venter i kassen og skrives til EDI-filen neste gang kassen startes.")));
        EXPECT_EQ(before.secsTo(clock.now()), 5) << "the till waits before it tells";
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        ::chmod(QFile::encodeName(orderFile()).constData(), 0644);
        // Read once the modes are back, since readFile() gives "<missing>" for a file it cannot
        // open.
        EXPECT_EQ(readFile(), earlier);
        EXPECT_EQ(folderEntries(), QStringList{T("ordre.edi")});
    }
}

// Any other failure ends the till. The message leads with the cause and
// what to do, says that the sale stands and that the next start writes its
// order, and gives the error number and the system's or the database's own
// words last; a failing read of the sale is not told as a file failure.
TEST_F(OrderExportTest, AnyOtherFailureIsToldByItsCauseAndEndsTheProgram)
{
    // Turns the end of the program into an exception, so the test can see it and carry on with the
    // next case.
    const auto previous = setEndProgramHandler(throwProgramEnded);
    const QByteArray earlier = "7;6;\r\n";
    struct Case
    {
        const char *name;
        std::function<void()> arrange, undo;
        const char *lead;   // the message's first line begins so
        const char *number; // and this comes last but for the words
        const char *absent; // what it must not say
        const char *says = "";
    };
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past the file-size limit raises SIGXFSZ, which by default kills the process. Ignored,
    // it leaves the write to fail with an error that the code under test can report.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    const Case cases[] = {
        // A write that fails halfway: the file-size limit stops the new content.
        {"a file too large for the disk",
         [&] {
             struct rlimit small = saved;
             // Only the soft limit is lowered; the hard one stays, so undo may raise it again. The
             // six bytes already in the file fit within 64 bytes, but the head of the new order
             // alone does not.
             small.rlim_cur = 64;
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] { ::setrlimit(RLIMIT_FSIZE, &saved); }, "Disken er full", "Feil nr. 61: ", "databasen"},
        {"a folder that is not there", [&] { gs().EDIFileName = dir.filePath(T("mangler/ordre.edi")); },
         [&] { gs().EDIFileName = orderFile(); }, "Mappen til EDI-filen finnes ikke", "Feil nr. 76: ", "databasen"},
        {"the sale's lines that cannot be read", [&] { till.db().Execute(T("ALTER TABLE SalesLines RENAME TO Gone")); },
         [&] { till.db().Execute(T("ALTER TABLE Gone RENAME TO SalesLines")); }, "", "Feil nr. 3", "Disken",
         "Salget på bong nr. 1234 kunne ikke leses fra databasen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written before arrange(), while the path, the limit and the tables are still in order.
        writeFile(earlier);
        script.expectMessage(T(""), MsgResult::OK).withIcon(MsgIcon::Critical).withTitle(T("Kasse 1"));
        c.arrange();
        EXPECT_THROW(WriteEDIOrder(1234), ProgramEnded);
        // Undone right after the call, before any check: the size limit holds for the whole
        // process, and readFile() needs EDIFileName to name the real file again.
        c.undo();
        script.verify();
        ASSERT_FALSE(script.messageTexts().isEmpty());
        const QString told = script.messageTexts().last();
        const QStringList lines = told.split(u'\n');
        EXPECT_TRUE(lines.first().startsWith(T(c.lead))) << told.toStdString();
        // A prefix is compared because the system's or database's own words follow it. "Feil nr.
        // 3" accepts any error number that begins with 3.
        EXPECT_TRUE(lines.last().startsWith(T(c.number))) << told.toStdString();
        EXPECT_TRUE(told.contains(T("Bong nr. 1234 er avsluttet og lagret i kassen")));
        EXPECT_TRUE(told.contains(T("skrives til EDI-filen neste gang kassen startes")));
        EXPECT_FALSE(told.contains(T(c.absent), Qt::CaseInsensitive)) << told.toStdString();
        EXPECT_TRUE(told.contains(T(c.says))) << told.toStdString();
        // The old content must survive even the write that stopped halfway, and no work file may
        // remain beside it.
        EXPECT_EQ(readFile(), earlier);
        EXPECT_EQ(folderEntries(), QStringList{T("ordre.edi")});
    }
    std::signal(SIGXFSZ, savedHandler);
    setEndProgramHandler(previous);
}

} // namespace

namespace {

// An online till records the export with the close; the record goes once the
// order file holds the order, and a start finishes what a crash left.
class PendingOrderTest : public OrderExportTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first and gives sale 1234 and the file path; the till's name set
        // below is the one its pending records carry.
        OrderExportTest::SetUp();
        gs().IsOnline = true;
        gs().PointID = T("Kasse 1");
    }

    // Lists the records of all tills, each with its owner as in "1234|Kasse 1", so a test can see
    // that another till's record was left alone.
    QStringList pending()
    {
        QStringList ids;
        auto rs = till.db().OpenRecordset(T("SELECT SalesID, PointID FROM PendingOrders ORDER BY SalesID"),
                                          std::vector<Value>{}, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            ids << rs->value(0).toText() + T("|") + rs->value(1).toText();
        return ids;
    }

    int ordersFor(qint64 receipt)
    {
        int n = 0;
        // Counts the heads whose column 35 is this receipt. The field is written as "1234 ", hence
        // the trim, and it is compared whole, so 123 does not match it.
        for (const QByteArray &r : records(readFile()))
            n += r.startsWith("H;") && column(r, 35).trimmed() == QByteArray::number(receipt);
        return n;
    }
};

TEST_F(PendingOrderTest, TheRecordGoesOnceTheFileHoldsTheOrder)
{
    RecordPendingOrder(1234);
    EXPECT_EQ(pending(), QStringList{T("1234|Kasse 1")});
    EXPECT_TRUE(WriteEDIOrder(1234));
    EXPECT_EQ(pending(), QStringList{});
    EXPECT_TRUE(orderFileHoldsReceipt(WorkedExample, 1234));
    EXPECT_FALSE(orderFileHoldsReceipt(WorkedExample, 123));
    // The value 1 does stand alone in the head, in column 40; only the receipt's own column may
    // count.
    EXPECT_FALSE(orderFileHoldsReceipt(WorkedExample, 1));
}

TEST_F(PendingOrderTest, TheStartWritesEachRecordedOrderOnce)
{
    addSale(1235);
    addLine(1235, 1, TransTypeCode::Product, {{T("ProductID"), T("1001")}, {T("Qty"), 1.0}, {T("Price"), 25.0},
                                             {T("VATCode"), 25}});
    // A quote is never written, yet its record must go too, or each start would try it again.
    addSale(1236, SalesTypeCode::Quote); // no longer a sale to export
    // 1234 was put in the file before the crash; 1235 not; another till's record is its own.
    writeFile(WorkedExample);
    for (const qint32 id : {1234, 1235, 1236})
        RecordPendingOrder(id);
    // Inserted directly, because RecordPendingOrder stores the name of this till.
    till.insert(T("PendingOrders"), {{T("SalesID"), 1237}, {T("PointID"), T("Kasse 2")}});

    FinishPendingOrders();
    // The order was already in the file, so its record is removed without a second copy being
    // written.
    EXPECT_EQ(ordersFor(1234), 1);
    EXPECT_EQ(ordersFor(1235), 1);
    EXPECT_EQ(ordersFor(1236), 0);
    EXPECT_EQ(pending(), QStringList{T("1237|Kasse 2")});
    EXPECT_TRUE(readFile().startsWith(WorkedExample)) << "the new order follows the one the file held";
}

TEST_F(PendingOrderTest, AnOfflineTillLeavesTheOrdersToTheDayEnd)
{
    RecordPendingOrder(1234);
    // Switched only after the record was made, so the start meets a record left from when the till
    // was online. It drops the record and writes no file.
    gs().IsOnline = false;
    FinishPendingOrders();
    EXPECT_EQ(pending(), QStringList{});
    EXPECT_EQ(readFile(), "<missing>");
}

TEST_F(PendingOrderTest, AFailedWriteKeepsTheRecordForTheNextStart)
{
    RecordPendingOrder(1234);
    // The folder does not exist, so the write fails in the way that ends the program.
    gs().EDIFileName = dir.filePath(T("mangler/ordre.edi"));
    script.expectMessage(T(""), MsgResult::OK);
    const auto before = setEndProgramHandler(throwProgramEnded);
    EXPECT_THROW(FinishPendingOrders(), ProgramEnded);
    setEndProgramHandler(before);
    // The record is removed only after a successful write; removed earlier, the order would be
    // lost with this failure.
    EXPECT_EQ(pending(), QStringList{T("1234|Kasse 1")});
}

} // namespace
