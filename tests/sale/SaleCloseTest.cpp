/*
 * Closes sales with CloseSale and checks what each close leaves in the database, on the receipt
 * grid, in the recorded routine calls and in the state of the next sale. A test builds its sale
 * with scan, or with the product field and AddSalesLine, adds tenders through pay, empties the
 * recorder and then closes. The PrintReceipt replacement copies the grid while the close is still
 * running, because the grid is empty again once CloseSale returns. The last two tests break a
 * close partway, by a failing trigger and by killing the process, and compare the stored rows with
 * a snapshot taken before.
 */
#include "sales/Codes.h"
#include "devices/CustomerDisplay.h"
#include "db/DbConnection.h"
#include "base/NumberText.h"
#include "PseudoTerminal.h"
#include "salemodel/ReceiptLineHub.h"
#include "sale/SaleClose.h"
#include "tender/SaleDocuments.h"
#include "SaleScreenFixture.h"
#include "salemodel/SalesLineRow.h"
#include "devices/SerialPort.h"
#include "salemodel/SaleModel.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace br {
namespace {

// A sale of the register's products, paid by tenders written as the tenders
// write them; CloseSale runs with the receipt printing and the order file
// recorded.
class SaleCloseTest : public test::SaleScreenTest
{
protected:
    SaleCloseTest()
    {
        // R is the price that needs rounding: with RoundOff 3 its 99.70 becomes 100.00 and leaves
        // a rounding row of 0.30. P95 is used where a whole amount makes the change easy to
        // follow.
        product("P95", "Vare", 95.0);
        product("R", "Vare", 99.70);
        // This runs inside CloseSale, after the closing lines are added and before the next sale
        // clears the grid, so it is the one moment at which a test can see the finished receipt
        // and the change in tbTotalAmount.
        recorder.replace(routines::PrintReceipt, [this](qint32, qint32, qint32) {
            for (int r = 0; r < w().GridReceipt.rows(); ++r)
                gridAtPrint << w().GridReceipt.rowTexts(r).join('|');
            totalAtPrint = w().tbTotalAmount.text();
        });
    }

    // A tender line as a tender writes it: shown, stored with quantity -1 and
    // the amount negative, and counted as paid.
    void pay(double amount, TransTypeCode type = TransTypeCode::Cash, const QString &name = "Kontant")
    {
        // The grid line must come first: it moves CurrentLineNo on, and the stored row below takes
        // CurrentLineNo - 1, so that grid and SalesLines carry the same number.
        AddReceiptLine(ReceiptLine::Tender, QString(), name, formatFixed(-amount, 2), " ");
        SalesLineRow row = newSalesLine(w().tbSalesID.text().toLongLong(), gs().CurrentLineNo - 1, type);
        row.ProductID = name;
        row.Description = name;
        // The negative amount lets a paid sale add up to zero. For a product of 95 paid with 100,
        // the rows are 95, -100 and a change row of 5.
        row.Qty = -1.0;
        row.Price = amount;
        row.Amount = -amount;
        appendSalesLine(row);
        // Both figures have to move together. Paying 100 on a sale of 95 raises the paid total to
        // 100 and takes the amount due to -5, which is the change.
        openSale().setPaidTotal(openSale().paidTotal() + amount);
        openSale().setAmountDue(openSale().amountDue() - amount);
    }

    // The column name is pasted into the statement because a name cannot be bound as a parameter,
    // while the id is bound. The default of 1000 is the number a fresh till gives its first sale.
    Value salesValue(const char *column, qint64 id = 1000)
    {
        return till.scalar(QStringLiteral("SELECT %1 FROM Sales WHERE ID = ?").arg(column), {Value(id)});
    }

    // Everything a close may change: the lines, the sale's row, the stock.
    QStringList stored()
    {
        // Each query is ordered by ID, so two snapshots of the same data compare equal as lists.
        // Lines, sale rows and stock go into one list, and a change in any of them shows up in a
        // single comparison.
        QStringList all = storedLines();
        auto rs = till.db().OpenRecordset("SELECT ID, SalesType, CustomerID, CustomerName FROM Sales ORDER BY ID",
                                          std::vector<Value>{}, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            all << "Sales " + rs->value(0).toText() + "|" + rs->value(1).toText() + "|" + rs->value(2).toText() + "|"
                       + rs->value(3).toText();
        auto stock = till.db().OpenRecordset("SELECT ID, StockBalance FROM Products ORDER BY ID",
                                             std::vector<Value>{}, dbOpenSnapshot);
        for (; !stock->Eof(); stock->MoveNext())
            all << "Stock " + stock->value(0).toText() + "|" + stock->value(1).toText();
        return all;
    }

    // Rows are appended at each print and not cleared here, so a test that closes several sales
    // has to clear the list between them.
    QStringList gridAtPrint;
    QString totalAtPrint;
};

// The cases share one till. The lines are deleted between them, but the sale numbers run on, so
// each round reads its own number after the scan.
TEST_F(SaleCloseTest, ClosingLinesFollowTheRoundingAndThePayment)
{
    struct Case
    {
        const char *name;
        const char *product;
        int roundOff;
        double paid;
        QStringList lines;   // after the product line and the tender line
        QStringList closing; // the grid rows from TOTAL on, as printed
        const char *total;   // tbTotalAmount when printed
    };
    // Stored rows read product, description, quantity, amount and type. For R paid with 200, the
    // rounding of 0.30 makes TOTAL 100.00, while the VAT of 19.94 is still 20% of the unrounded
    // 99.70. The change is stored as +100 and shown as -100,00, and 99.70 + 0.30 - 200 + 100 gives
    // 0. An exact payment shows a change line of 0,00 but stores no change row.
    const Case cases[] = {
        {"exact payment", "1001", 0, 49.90,
         {"TOTAL|TOTAL|1|49,9|0", "Herav MVA|Herav MVA|1|9,98|0"},
         {"003||TOTAL|    49,90|  *", "004||Herav MVA|     9,98|   ", "005||Tilbake|     0,00|   ",
          "     | |                    |         |   ", "     | |SLUTT PÅ SALG...    |         |   "},
         "0,00"},
        {"change", "P95", 0, 100.00,
         {"TOTAL|TOTAL|1|95|0", "Herav MVA|Herav MVA|1|19|0", "Tilbake|Tilbake|-1|5|11"},
         {"003||TOTAL|    95,00|  *", "004||Herav MVA|    19,00|   ", "005||Tilbake|    -5,00|   ",
          "     | |                    |         |   ", "     | |SLUTT PÅ SALG...    |         |   "},
         "-5,00"},
        {"rounding", "R", 3, 100.00,
         {"Avrunding|Avrunding|1|0,3|0", "TOTAL|TOTAL|1|100|0", "Herav MVA|Herav MVA|1|19,94|0"},
         {"004||TOTAL|   100,00|  *", "005||Herav MVA|    19,94|   ", "006||Tilbake|     0,00|   ",
          "     | |                    |         |   ", "     | |SLUTT PÅ SALG...    |         |   "},
         "0,00"},
        {"rounding and change", "R", 3, 200.00,
         {"Avrunding|Avrunding|1|0,3|0", "TOTAL|TOTAL|1|100|0", "Herav MVA|Herav MVA|1|19,94|0",
          "Tilbake|Tilbake|-1|100|11"},
         {"004||TOTAL|   100,00|  *", "005||Herav MVA|    19,94|   ", "006||Tilbake|  -100,00|   ",
          "     | |                    |         |   ", "     | |SLUTT PÅ SALG...    |         |   "},
         "-100,00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        till.db().Execute("DELETE FROM SalesLines");
        till.setOption("RoundOff", c.roundOff);
        gridAtPrint.clear();
        scan(c.product);
        // The number has to be read before the close, which replaces it in the field with <blank>.
        const QString saleNo = w().tbSalesID.text();
        pay(c.paid);
        // Taking the calls empties the recorder, so the check after the close sees none of the
        // calls made while scanning and paying.
        recorder.take();
        CloseSale();

        const QStringList lines = storedLines();
        // The first two rows are the product and the tender, so what follows them is what the
        // close added.
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines.mid(2), c.lines);
        // The last five rows start at TOTAL. A rounding row lies before them as 003, which is why
        // TOTAL is numbered 004 in the rounding cases and 003 in the others.
        EXPECT_EQ(gridAtPrint.mid(gridAtPrint.size() - 5), c.closing);
        EXPECT_EQ(totalAtPrint, c.total);
        // Product, rounding, tender and change rows of a paid sale add up to 0.
        EXPECT_NEAR(till.scalar("SELECT SUM(Amount) FROM SalesLines WHERE TransType <> 0 OR ProductID = 'Avrunding'")
                        .toDouble(),
                    0, 1e-9);
        EXPECT_EQ(salesValue("SalesType", saleNo.toLongLong()).toInteger(), code(SalesTypeCode::Completed));
        EXPECT_EQ(salesValue("CustomerName", saleNo.toLongLong()).toText(), "<KONTANTSALG>");
        // The filter keeps exports as well as receipts, so an unwanted WriteEDIOrder on this till,
        // which is not online, would make the lists differ.
        EXPECT_EQ(recorder.take().filter(QRegularExpression("^(PrintReceipt|WriteEDIOrder)")),
                  QStringList{"PrintReceipt(" + saleNo + ",1,1)"});

        // The next sale has started.
        EXPECT_EQ(w().tbSalesID.text(), "<blank>");
        EXPECT_EQ(w().GridReceipt.rows(), 0);
        // pay adds to the figure it finds, so a paid total left over here would count towards the
        // next case's sale.
        EXPECT_EQ(openSale().paidTotal(), 0);
        EXPECT_EQ(gs().SaleTotal, 0);
        EXPECT_FALSE(gs().SaleClosed);
        EXPECT_EQ(w().tbProductID.text(), "");
    }
}

// The message comes when a line of type 13 stands together with one of type 10, 12, 16, 20 or 27.
// Types 14, 15 and 30 beside it bring none, nor do other tenders without a 13. ValidSale returns
// true in every case, since the box informs and refuses nothing.
TEST_F(SaleCloseTest, ACreditSaleMixedWithOtherTendersIsOnlyExplained)
{
    struct Case
    {
        std::vector<int> tenders;
        bool message;
    };
    const Case cases[] = {
        {{13}, false},     {{13, 10}, true},  {{13, 12}, true}, {{13, 20}, true},
        {{13, 27}, true},  {{13, 16}, true},  {{13, 14}, false}, {{13, 15}, false},
        {{13, 30}, false}, {{10, 12, 21}, false},
    };
    for (const Case &c : cases) {
        till.db().Execute("DELETE FROM SalesLines");
        qint64 lineNo = 0;
        for (int type : c.tenders)
            till.insert("SalesLines", {{"SalesID", 55}, {"LineNo", ++lineNo}, {"TransType", type}});
        // This line belongs to another sale. If ValidSale did not keep to sale 55, the type 10
        // here would join the lone 13 of the first case and bring a message that case does not
        // expect.
        till.insert("SalesLines", {{"SalesID", 56}, {"LineNo", 1}, {"TransType", 10}});
        if (c.message)
            script.expectMessage("Kombinasjonen kredittsalg og annet betalingsmiddel gjør\n"
                                 "at det blir laget en faktura på hele beløpet og en eller\n"
                                 "flere kredittposteringer på kundens konto.",
                                 MsgResult::OK)
                .withIcon(MsgIcon::Information)
                .withTitle("Kasse 1");
        EXPECT_TRUE(ValidSale(55));
        script.verify();
    }
}

TEST_F(SaleCloseTest, QuotesAndGoodsReceivedGetNoClosingLinesAndOneCopyInTheirMode)
{
    struct Case
    {
        SaleKind kind;
        int salesType;
        const char *print;
    };
    for (const Case &c : {Case{SaleKind::Quote, 3, "PrintReceipt(1000,1,2)"},
                          Case{SaleKind::GoodsReceived, 6, "PrintReceipt(1000,1,6)"}}) {
        // With the Sales rows gone and the counter set back, both rounds get number 1000, which
        // the expected print calls and the default id of salesValue rely on.
        till.db().Execute("DELETE FROM SalesLines");
        till.db().Execute("DELETE FROM Sales");
        till.setOption("NextReceiptNo", 1000);
        till.setOption("StockNo", 1);
        scan("P95");
        // The kind is set in the stored row and in the open sale alike. The close must then leave
        // the row's 3 or 6 in place instead of marking it completed as it does for a cash sale.
        till.db().Execute("UPDATE Sales SET SalesType = ?", {Value(c.salesType)});
        openSale().setKind(c.kind, true);
        recorder.take();
        CloseSale();
        EXPECT_EQ(storedLines(), QStringList{"P95|Vare|1|95|1"});
        EXPECT_EQ(salesValue("SalesType").toInteger(), c.salesType);
        EXPECT_TRUE(salesValue("CustomerName").isNull()) << "the Sales row is left as it was";
        EXPECT_EQ(recorder.take().filter("PrintReceipt"), QStringList{c.print});
        EXPECT_FALSE(openSale().is(c.kind)) << "the next sale has started";
    }
}

// The second argument of PrintReceipt is the number of copies. A credit sale takes it from the
// option Long3, where both null and 0 give 2 copies and 3 gives 3; the loan prints one.
TEST_F(SaleCloseTest, CreditSalesAndLoansKeepTheirTypeAndPrintTheirCopies)
{
    struct Case
    {
        const char *name;
        // A plain function pointer is enough because the lambdas capture nothing: they reach the
        // sale through the free functions gs() and openSale().
        void (*mark)(); // marks the open sale as what it is
        int salesType;
        Value long3;
        double paid;
        const char *print;
        const char *change; // the change row, "" for none
    };
    const auto creditSale = [] { gs().IsCreditSale = true; };
    const auto loan = [] { openSale().setKind(SaleKind::Loan, true); };
    const Case cases[] = {
        {"credit sale, no own copies", creditSale, 2, Value::null(), 95, "PrintReceipt(%1,2,0)", ""},
        {"credit sale, copies 0", creditSale, 2, Value(0), 95, "PrintReceipt(%1,2,0)", ""},
        {"credit sale, three copies", creditSale, 2, Value(3), 95, "PrintReceipt(%1,3,0)", ""},
        // A loan's products are not paid: nothing is given back, and no
        // change row books its total as cash taken.
        {"loan", loan, 4, Value::null(), 0, "PrintReceipt(%1,1,1)", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        till.db().Execute("DELETE FROM SalesLines");
        till.setOption("Long3", c.long3);
        scan("P95");
        const QString saleNo = w().tbSalesID.text();
        // The row gets its type by hand here, so the check after the close proves that CloseSale
        // did not overwrite it with the completed type.
        till.db().Execute("UPDATE Sales SET SalesType = ? WHERE ID = ?", {Value(c.salesType), Value(saleNo)});
        if (c.paid != 0)
            pay(c.paid, TransTypeCode::Credit, "Kreditt");
        c.mark();
        // The close copies these two fields to the Sales row. A cash sale without a customer gets
        // <KONTANTSALG> as the name instead.
        w().tbCustNo.setText("10");
        w().tbCustNm.setText("Hansen AS");
        recorder.take();
        CloseSale();
        EXPECT_EQ(salesValue("SalesType", saleNo.toLongLong()).toInteger(), c.salesType);
        EXPECT_EQ(salesValue("CustomerID", saleNo.toLongLong()).toInteger(), 10);
        EXPECT_EQ(salesValue("CustomerName", saleNo.toLongLong()).toText(), "Hansen AS");
        EXPECT_EQ(recorder.take().filter("PrintReceipt"), QStringList{QString::fromLatin1(c.print).arg(saleNo)});
        EXPECT_EQ(storedLines().filter("Tilbake|"), c.change[0] ? QStringList{c.change} : QStringList{});
    }
}

// A loan's deposit (an advance payment) paid with a larger note: the change
// row gives back what was handed over beyond the deposit, nothing more.
TEST_F(SaleCloseTest, ALoanGivesBackOnlyWhatWasPaidBeyondItsDeposit)
{
    scan("P95");
    const QString saleNo = w().tbSalesID.text();
    till.db().Execute("UPDATE Sales SET SalesType = 4 WHERE ID = ?", {Value(saleNo)});
    // The advance counts as negative paid money, so the total goes to -200 here and to 300 after
    // the note of 500. That 300 is the whole change; taking the unpaid product of 95 off as well
    // would give 205.
    openSale().setPaidTotal(openSale().paidTotal() - 200); // the advance payment of 200
    pay(500);
    openSale().setKind(SaleKind::Loan, true);
    w().tbCustNo.setText("10");
    w().tbCustNm.setText("Hansen AS");
    CloseSale();
    EXPECT_EQ(storedLines().filter("Tilbake|"), QStringList{"Tilbake|Tilbake|-1|300|11"});
}

// The same three products are sold twice, first with StockNo 0 and then with 1, so the final
// balances show that the first close took nothing.
TEST_F(SaleCloseTest, StockIsTakenOnlyForProductsTheTillKeepsStockOf)
{
    till.db().Execute("UPDATE Products SET StockBalance = 10, StockStatus = 0");
    till.db().Execute("UPDATE Products SET StockStatus = 1 WHERE ID = '2002'");
    for (const int stockNo : {0, 1}) {
        till.setOption("StockNo", stockNo);
        scan("1001");
        scan("2002");
        // The validation fills the entry line from the product, so the quantity of 3 has to be set
        // after it.
        w().tbProductID.setText("P95");
        bool cancel = false;
        tbProductID_Validate(cancel);
        w().tbQty.setText("3");
        AddSalesLine(0);
        pay(openSale().amountDue());
        CloseSale();
    }
    // One close counts: 10 - 1 = 9 here and 10 - 3 = 7 for P95. Had the round with StockNo 0
    // counted too, they would be 8 and 4. Product 2002 stays at 10 in both rounds because of its
    // StockStatus 1.
    EXPECT_DOUBLE_EQ(till.scalar("SELECT StockBalance FROM Products WHERE ID = '1001'").toDouble(), 9);
    EXPECT_DOUBLE_EQ(till.scalar("SELECT StockBalance FROM Products WHERE ID = '2002'").toDouble(), 10);
    EXPECT_DOUBLE_EQ(till.scalar("SELECT StockBalance FROM Products WHERE ID = 'P95'").toDouble(), 7);
}

TEST_F(SaleCloseTest, AnOnlineTillExportsTheSaleAndARetrievedRoomBillIsSettled)
{
    // Two open bills on room 12, of which the sale took over one, and one on room 14.
    for (const auto &[id, room] : {std::pair{7121, 12}, {7122, 12}, {7141, 14}})
        till.insert("Sales", {{"ID", id}, {"SalesType", 5}, {"RoomNumber", room}});
    scan("P95");
    const QString saleNo = w().tbSalesID.text();
    pay(95);
    gs().IsOnline = true;
    gs().RoomBillRetrieved = true;
    gs().CurrentRoomNumber = 12;
    // Bill 7122 is on the same room but not in this list, so its unchanged type shows that
    // settling goes by the bills taken over and not by the room number.
    gs().RetrievedRoomBills = {7121};
    // The real routine is put in place here because the test checks the Sales rows it changes.
    recorder.replace(routines::SettleRoomBills, &br::SettleRoomBills);
    recorder.take();
    CloseSale();
    // The list comparison also fixes the order: the receipt is printed before the order file is
    // written.
    EXPECT_EQ(recorder.take().filter(QRegularExpression("^(PrintReceipt|WriteEDIOrder)")),
              (QStringList{"PrintReceipt(" + saleNo + ",1,1)", "WriteEDIOrder(" + saleNo + ")"}));
    EXPECT_EQ(till.scalar("SELECT SalesType FROM Sales WHERE ID = 7121").toInteger(), 99);
    EXPECT_EQ(till.scalar("SELECT SalesType FROM Sales WHERE ID = 7122").toInteger(), 5) << "not taken over";
    EXPECT_EQ(till.scalar("SELECT SalesType FROM Sales WHERE ID = 7141").toInteger(), 5);
    EXPECT_FALSE(gs().RoomBillRetrieved);

    scan("P95");
    pay(95);
    gs().IsOnline = false;
    recorder.take();
    CloseSale();
    EXPECT_TRUE(recorder.take().filter("WriteEDIOrder").isEmpty());
}

TEST_F(SaleCloseTest, ThePoleDisplayShowsTotalAndChangeAndItsFailureDoesNotStopTheClose)
{
    // The pseudo terminal takes the place of the serial port: the variable below points port 3 at
    // its slave end, and what the display code writes can be read back from pty.
    test::PseudoTerminal pty;
    test::ScopedEnv port("BRASTELPOS_COM3", pty.slavePath().toLocal8Bit());
    std::unique_ptr<SerialPort> previous = replaceMSComm(1, makeQtSerialPort());
    till.setOption("MetoDisplayCommPort", 3);
    gs().Portsettings = QStringLiteral("9600,N,8,1");
    const auto saleWithDisplay = [&] {
        // The display is off while the sale is built and switched on just before the close, so the
        // product and tender lines are not sent to it.
        till.setOption("MetoDisplaySetup", 0);
        scan("P95");
        pay(100);
        till.setOption("MetoDisplaySetup", -1);
        setUpDisplayPort();
    };

    saleWithDisplay();
    CloseSale();
    const QByteArray sent = pty.readAll();
    // The sale is 95 paid with 100, hence a change of -5,00. In the literal, the hex escape ends
    // before Q, which is not a hex digit.
    EXPECT_TRUE(sent.endsWith(QByteArray("Totalt         95,00\r\x1bQBTilbake        -5,00\r"))) << sent.toStdString();
    EXPECT_TRUE(sent.contains("TOTAL")) << "the closing lines are shown as they are added";

    // A display that cannot be reached is reported once; the sale is closed all the same.
    saleWithDisplay();
    const QString saleNo = w().tbSalesID.text();
    // The port is changed after saleWithDisplay has set the display up, so the failure falls
    // within the close. Several lines are meant for the display, yet one message is expected.
    qputenv("BRASTELPOS_COM3", "/dev/no-such-port-here");
    script.expectMessage("Kan ikke åpne port 3", MsgResult::OK).withTitle("BrastelPOS");
    recorder.take();
    CloseSale();
    script.verify();
    EXPECT_EQ(salesValue("SalesType", saleNo.toLongLong()).toInteger(), code(SalesTypeCode::Completed));
    EXPECT_EQ(recorder.take().filter("PrintReceipt").size(), 1);
    EXPECT_EQ(w().tbSalesID.text(), "<blank>");
    // The earlier port object was moved out at the start of the test and is handed back here, so
    // later tests do not use this one.
    replaceMSComm(1, std::move(previous));
}

TEST_F(SaleCloseTest, F9AddsASubtotalOfTheUnroundedTotalEachTime)
{
    // F9 has to run the real routine here, since the test looks at the rows it stores.
    recorder.replace(routines::PrintSubTotal, &br::PrintSubTotal);
    till.setOption("RoundOff", 3);
    scan("R");
    w().typeKey(keyF(9));
    scan("1001");
    w().typeKey(keyF(9));
    // RoundOff is 3, yet the first subtotal is 99.70 and not 100. The second is 99.70 + 49.90 =
    // 149.60, so the first subtotal row is not itself counted.
    EXPECT_EQ(storedLines().filter("SUBTOTAL"), (QStringList{"SUBTOTAL|SUBTOTAL|1|99,7|0", "SUBTOTAL|SUBTOTAL|1|149,6|0"}));
    EXPECT_EQ(w().GridReceipt.rowTexts(3), (QStringList{"004", "", "SUBTOTAL", "   149,60", "  ="}));
}

// After a close the field shows the change; a sale begun by a subtotal owes
// nothing and shows that, not the last sale's change.
TEST_F(SaleCloseTest, ASaleBegunByASubtotalShowsNothingDue)
{
    recorder.replace(routines::PrintSubTotal, &br::PrintSubTotal);
    scan("1001");
    pay(100);
    CloseSale();
    // This makes sure the old change, 49.90 - 100 = -50.10, really is in the field. Without it,
    // the check for 0,00 below could pass with nothing having been replaced.
    ASSERT_EQ(w().tbTotalAmount.text(), "-50,10");
    w().typeKey(keyF(9));
    EXPECT_NE(w().tbSalesID.text(), "<blank>");
    EXPECT_EQ(w().tbTotalAmount.text(), "0,00");
}

TEST_F(SaleCloseTest, AFailedWriteLeavesTheSaleOpenAndSaysSo)
{
    till.db().Execute("UPDATE Products SET StockBalance = 10, StockStatus = 0");
    till.setOption("StockNo", 1);
    scan("1001");
    scan("P95");
    pay(200);
    // The last write of the close, the stock of P95, fails.
    sqlite3 *db = till.db().connection()->handle();
    // RAISE(ABORT) makes SQLite fail the update with this text. By then the close has written its
    // other rows, which must all be undone.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER FailStock BEFORE UPDATE ON Products WHEN OLD.ID = 'P95' "
                           "BEGIN SELECT RAISE(ABORT, 'lageret er sperret'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const QStringList before = stored();
    const QStringList grid = [&] {
        QStringList rows;
        for (int r = 0; r < w().GridReceipt.rows(); ++r)
            rows << w().GridReceipt.rowTexts(r).join('|');
        return rows;
    }();
    // CurrentLineNo is the number the next line will get. The failed close must put it back, and
    // the TOTAL row of the second close must take exactly this number.
    const qint32 lineNo = gs().CurrentLineNo;
    script.expectMessage("Salget kunne ikke avsluttes og er fortsatt åpent.", MsgResult::OK)
        .withIcon(MsgIcon::Critical)
        .withTitle("Kasse 1");
    recorder.take();
    CloseSale();
    script.verify();
    // The box has to carry the database's own error text as well as the general sentence.
    EXPECT_TRUE(script.asked().back().text.contains("lageret er sperret")) << script.asked().back().text.toStdString();

    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(recorder.take().filter("PrintReceipt").isEmpty()) << "no receipt for a sale not stored";
    EXPECT_EQ(w().tbSalesID.text(), "1000");
    EXPECT_EQ(gs().CurrentLineNo, lineNo);
    // The totals in memory are checked as well as the rows: 49.90 + 95 = 144.90 owed and 200 paid.
    // The second close works from these figures.
    EXPECT_DOUBLE_EQ(gs().SaleTotal, 144.90);
    EXPECT_DOUBLE_EQ(openSale().paidTotal(), 200);
    EXPECT_FALSE(gs().SaleClosed);
    QStringList gridAfter;
    for (int r = 0; r < w().GridReceipt.rows(); ++r)
        gridAfter << w().GridReceipt.rowTexts(r).join('|');
    EXPECT_EQ(gridAfter, grid);

    // Once the fault is gone the same sale closes whole, numbered on from where it stood.
    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER FailStock", nullptr, nullptr, nullptr), SQLITE_OK);
    CloseSale();
    // Two products and the tender come first, so the closing rows start at index 3. VAT is 20% of
    // 144.90, or 28.98, and the change is 200 - 144.90 = 55.10.
    EXPECT_EQ(storedLines().mid(3),
              (QStringList{"TOTAL|TOTAL|1|144,9|0", "Herav MVA|Herav MVA|1|28,98|0", "Tilbake|Tilbake|-1|55,1|11"}));
    EXPECT_EQ(till.scalar("SELECT LineNo FROM SalesLines WHERE ProductID = 'TOTAL'").toInteger(), lineNo);
    EXPECT_EQ(salesValue("SalesType").toInteger(), code(SalesTypeCode::Completed));
    // Two closes were tried but the stock fell by one, from 10 to 9.
    EXPECT_DOUBLE_EQ(till.scalar("SELECT StockBalance FROM Products WHERE ID = 'P95'").toDouble(), 9);
}

// The close runs in a child process that is killed at one write after
// another; the database then holds the sale as it was before the close, or
// closed whole.
TEST_F(SaleCloseTest, AKilledCloseLeavesTheSaleWholeOrNotAtAll)
{
    till.db().Execute("UPDATE Products SET StockBalance = 10, StockStatus = 0");
    till.setOption("StockNo", 1);
    till.setOption("RoundOff", 3);
    scan("R");
    scan("P95");
    pay(200);
    const QStringList before = stored();

    // The child is killed at the given write (1 the first); reaching the
    // receipt ends it with status 3.
    const auto closeInChild = [&](int killAtWrite) {
        // The child gets its own copy of the sale in memory but works on the same database. The
        // parent's sale therefore stays open and unchanged, and each new child starts from the
        // same point.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // SQLite takes a plain function pointer as the hook, so the lambda cannot capture. A
            // static variable can be used without capturing, and each child sets its own copy.
            static int remaining;
            remaining = killAtWrite;
            sqlite3_update_hook(
                till.db().connection()->handle(),
                [](void *, int, const char *, const char *, sqlite3_int64) {
                    // SQLite calls the hook for each row inserted, updated or deleted. SIGKILL
                    // cannot be caught, so no destructor and no rollback in the program gets to
                    // run.
                    if (--remaining == 0)
                        ::raise(SIGKILL);
                },
                nullptr);
            // Status 3 tells a close that got as far as the receipt from one that returned without
            // printing, which ends with 0. _exit leaves at once, without the cleanup a normal exit
            // would run in the copied process.
            recorder.replace(routines::PrintReceipt, [](qint32, qint32, qint32) { ::_exit(3); });
            CloseSale();
            ::_exit(0);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        return status;
    };

    int killAt = 1;
    int status = 0;
    // The kill point moves on by one write per child until a child ends without a signal. With 8
    // writes, children 1 to 8 are killed and the ninth reaches the receipt, so killAt ends at 9.
    for (;; ++killAt) {
        status = closeInChild(killAt);
        if (!WIFSIGNALED(status))
            break;
        ASSERT_EQ(WTERMSIG(status), SIGKILL) << killAt;
        EXPECT_EQ(stored(), before) << "killed at write " << killAt;
        // This bound ends the loop if children keep being killed, for instance because a close
        // never stops writing.
        ASSERT_LT(killAt, 100);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "the receipt follows the stored sale";
    // Rounding, TOTAL, VAT and change rows, the sale's row twice, two stock rows.
    EXPECT_EQ(killAt - 1, 8);
    // The parent reads what the last child stored before its receipt. The sale is 99.70 + 95 =
    // 194.70, rounded by 0.30 to 195, which leaves 5 of the 200 as change.
    const QStringList closed = stored();
    for (const char *row : {"Avrunding|Avrunding|1|0,3|0", "TOTAL|TOTAL|1|195|0", "Tilbake|Tilbake|-1|5|11",
                            "Sales 1000|1|0|<KONTANTSALG>", "Stock P95|9", "Stock R|9"})
        EXPECT_TRUE(closed.contains(row)) << row;
}

} // namespace
} // namespace br
