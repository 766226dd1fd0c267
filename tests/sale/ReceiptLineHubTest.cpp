/*
 * Drives AddReceiptLine and checks each place a receipt line reaches: the Sales header, the
 * SalesLines row, the grid on the main form and the pole display. Product lines take their figures
 * from the form's entry fields and the current product row, so tests fill these first. A
 * CurrentLineNo of 0 makes the next line open a new sale. The line is stored first, then shown and
 * counted, and sent to the display last, which decides what remains after a failure. Form, gs()
 * and serial port are global, so the fixture resets or restores them around each test.
 */
#include "devices/CustomerDisplay.h"
#include "sale/FrmMain.h"
#include "PseudoTerminal.h"
#include "salemodel/ReceiptLineHub.h"
#include "salemodel/SaleModel.h"
#include "ScriptedPrompt.h"
#include "devices/SerialPort.h"
#include "TestClock.h"
#include "TillDatabase.h"

#include <gtest/gtest.h>

namespace br {
namespace {

// A till with receipt counter 1000, product 1001 at 25 % VAT and the pole
// display switched on behind an in-process port.
class ReceiptLineHubTest : public ::testing::Test
{
protected:
    // The clock stands at 09:05:30 on 15 March 2024; the expected values 20240315 and 905 come
    // from it.
    ReceiptLineHubTest() : clock(QDateTime(QDate(2024, 3, 15), QTime(9, 5, 30))), prompts(script)
    {
        resetFrmMain();
        // The port's ownership passes to replaceMSComm, so a plain pointer is kept for reading
        // what was sent. It is valid only as long as this port stays installed.
        auto owned = std::make_unique<MemorySerialPort>();
        port = owned.get();
        previousPort = replaceMSComm(1, std::move(owned));
        till.setOption("NextReceiptNo", 1000);
        till.setOption("MetoDisplaySetup", -1);
        till.setOption("MetoDisplayCommPort", 1);
        till.insert("Tax", {{"TaxCode", 3}, {"Rate", 25.0}});
        till.insert("Products", {{"ID", "1001"}, {"Description", "Kaffe"}, {"VATCode", 3}, {"SalesAccount", 3000},
                                 {"DebitCostAccount", 4000}, {"CreditCostAccount", 4300}});
        // Leaves the shared product recordset on 1001, the row whose VAT code and accounts the
        // product lines are expected to carry.
        gs().rsProducts->Seek("=", {Value("1001")});
    }
    ~ReceiptLineHubTest() override
    {
        // Puts the earlier port back for the next test. The in-process port handed back is dropped
        // here and destroyed, so port must not be used afterwards.
        replaceMSComm(1, std::move(previousPort));
        resetFrmMain();
    }

    FrmMain &w() { return frmMain(); }

    // Sets the fields as given and works nothing out: amount need not agree with quantity, price
    // and discount. Note that amount comes before discount. The cost price is 4,00 throughout.
    void entry(const char *factor, const char *qty, const char *price, const char *amount, const char *discount = "0")
    {
        w().tbFactor.setText(factor);
        w().tbQty.setText(qty);
        w().tbPrice.setText(price);
        w().tbAmount.setText(amount);
        w().tbDiscount.setText(discount);
        w().tbCostPrice.setText("4,00");
    }

    std::unique_ptr<Recordset> lines()
    {
        return till.db().OpenRecordset("SELECT * FROM SalesLines ORDER BY ID", std::vector<Value>{}, dbOpenSnapshot);
    }
    // Call it only after a line has been stored. The highest ID is taken as the newest line.
    std::unique_ptr<Recordset> lastLine()
    {
        auto rs = lines();
        rs->MoveLast();
        return rs;
    }
    // Reads the shared options recordset, so it also shows that the counter was advanced there.
    Value option(const char *name) { return gs().rsOptions->value(name); }

    test::TillDatabase till;
    TestClock clock;
    // Has to stand before prompts, which is built from it; members are initialised in the order
    // they are declared.
    ScriptedPrompt script;
    ScopedPrompt prompts;
    MemorySerialPort *port = nullptr;
    std::unique_ptr<SerialPort> previousPort;
};

TEST_F(ReceiptLineHubTest, FirstSaleTakesTheCounterOfOptionsAndLaterSalesContinueAfterIt)
{
    AddReceiptLine(ReceiptLine::Text, "", "SUBTOTAL", "0,00", "=");
    EXPECT_EQ(w().tbSalesID.text(), "1000");
    EXPECT_EQ(option("NextReceiptNo").toInteger(), 1001);
    EXPECT_EQ(till.scalar("SELECT ID FROM Sales").toInteger(), 1000);
    // Cells are padded to fixed widths: the line number with zeros to three digits, the amount
    // with blanks to nine characters, the mark to three.
    EXPECT_EQ(w().GridReceipt.rowTexts(0), (QStringList{"001", "", "SUBTOTAL", "     0,00", "  ="}));
    // CurrentLineNo is the number the next line will get, not that of the last one.
    EXPECT_EQ(gs().CurrentLineNo, 2);
    // The first sale does not initialise the display; the line is shown.
    ASSERT_EQ(port->transmissions().size(), 1u);
    EXPECT_TRUE(port->transmissions()[0].startsWith(DeviceCommand::SelectDisplayCmd + DeviceCommand::DisplayLine1Cmd));

    for (qint64 expected : {1001, 1002}) {
        // Zero ends the sale as far as the hub is concerned: the next line takes a new receipt
        // number and empties the grid.
        gs().CurrentLineNo = 0;
        port->clearEvents();
        AddReceiptLine(ReceiptLine::Tender, "", "Kontant", "50,00", "-");
        EXPECT_EQ(w().tbSalesID.text(), QString::number(expected));
        EXPECT_EQ(option("NextReceiptNo").toInteger(), expected + 1);
        EXPECT_EQ(w().GridReceipt.rows(), 1) << "the grid starts again";
        EXPECT_EQ(w().GridReceipt.textMatrix(0, 0), "001");
        // The display is initialised before the line is shown.
        const auto sent = port->transmissions();
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0], DeviceCommand::SelectDisplayCmd + DeviceCommand::DisplayInitCmd + '\n');
        EXPECT_TRUE(sent[2].startsWith(DeviceCommand::SelectDisplayCmd + DeviceCommand::DisplayLine1Cmd));
    }
    // The two later sales hold nothing but a tender, which makes no SalesLines row; the header is
    // written all the same.
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM Sales").toInteger(), 3);
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM Sales WHERE ID = RevID").toInteger(), 3);
    EXPECT_TRUE(script.asked().empty());
}

TEST_F(ReceiptLineHubTest, TheFirstSaleEverShowsItsLinesOnTheConfiguredPort)
{
    // The display on port 3 behind a pseudo-terminal; port 1 is no device.
    test::PseudoTerminal pty;
    // The variable points COM3 at the pseudo-terminal. COM1 leads to a path that does not exist,
    // so output to the wrong port cannot pass unnoticed.
    test::ScopedEnv com3("BRASTELPOS_COM3", pty.slavePath().toLocal8Bit());
    test::ScopedEnv com1("BRASTELPOS_COM1", "/dev/no-such-port-here");
    replaceMSComm(1, makeQtSerialPort());
    // The call above destroyed the in-process port, so the pointer must not be left dangling.
    port = nullptr;
    till.setOption("MetoDisplayCommPort", 3);
    gs().Portsettings = QStringLiteral("9600,N,8,1");

    AddReceiptLine(ReceiptLine::Text, "", "SUBTOTAL", "0,00", "=");
    EXPECT_EQ(w().tbSalesID.text(), "1000");
    // Both display lines are 20 characters wide: the text padded with blanks, then the line's
    // amount at the left and the total at the right.
    EXPECT_EQ(pty.readAll(), DeviceCommand::SelectDisplayCmd + DeviceCommand::DisplayLine1Cmd
                                 + QByteArray("SUBTOTAL").leftJustified(20) + '\r' + DeviceCommand::DisplayLine2Cmd
                                 + QByteArray("0,00            0,00") + '\r');
    // The 1 is the index of the port object; the port number it opens comes from the option. The
    // port is closed again after the line.
    EXPECT_EQ(MSComm(1).commPort(), 3);
    EXPECT_FALSE(MSComm(1).portOpen());
}

TEST_F(ReceiptLineHubTest, TheHeaderTakesClockOperatorAndRoom)
{
    w().tbSelBuy.setText("7");
    w().tbSelBuyNm.setText("  Kari");
    gs().CurrentRoomNumber = 214;
    AddReceiptLine(ReceiptLine::Text, "", "SUBTOTAL", "", "=");
    Recordset &sale = *gs().rsSales;
    EXPECT_EQ(sale.value("ID").toInteger(), 1000);
    EXPECT_EQ(sale.value("DateTime").toDateTime(), QDateTime(QDate(2024, 3, 15), QTime(9, 5, 30)));
    EXPECT_EQ(sale.value("SalesDate").toInteger(), 20240315);
    // The time is hour * 100 + minute without seconds, so 09:05:30 gives 905.
    EXPECT_EQ(sale.value("SalesTime").toInteger(), 905);
    EXPECT_EQ(sale.value("PointID").toText(), " ");
    EXPECT_EQ(sale.value("SelBuy").toInteger(), 7);
    EXPECT_EQ(sale.value("SelBuyNm").toText(), "Kari");
    EXPECT_EQ(sale.value("RoomNumber").toDouble(), 214);
    // In progress and not settled.
    for (const char *code : {"SalesType", "SalesStatus"}) {
        // Null is ruled out separately, so that a Null read as 0 cannot pass for a stored 0.
        EXPECT_FALSE(sale.value(code).isNull()) << code;
        EXPECT_EQ(sale.value(code).toInteger(), 0) << code;
    }

    // Lines read the clock again and take the room of the open sale's header.
    clock.set(QDateTime(QDate(2024, 3, 16), QTime(0, 1, 2)));
    // With 0 here, a line that took the current room would not store 214.
    gs().CurrentRoomNumber = 0;
    entry("1", "1", "10,00", "10,00");
    AddReceiptLine(ReceiptLine::Product, "1001", "Kaffe", "10,00", "+");
    auto row = lastLine();
    EXPECT_EQ(row->value("DateTime").toDateTime(), QDateTime(QDate(2024, 3, 16), QTime(0, 1, 2)));
    EXPECT_EQ(row->value("SalesDate").toInteger(), 20240316);
    // 00:01:02 becomes 0 * 100 + 1 = 1; leading zeros are lost in the number.
    EXPECT_EQ(row->value("SalesTime").toInteger(), 1);
    EXPECT_DOUBLE_EQ(row->value("RoomNumber").toDouble(), 214);
    EXPECT_EQ(row->value("LineNo").toInteger(), 2);
}

// The sale's header and its lines each read the clock once: on a clock that
// moves a day and a minute at each reading, a date and a time stored
// together are still one moment's.
TEST_F(ReceiptLineHubTest, AHeaderAndALineTakeTheirDateAndTimeFromOneReadingOfTheClock)
{
    // The step is 86460 seconds: 23:59 on the 15th is followed by 00:00 on the 17th. A date from
    // one reading and a time from the next would not fit together.
    TickingClock ticking(QDateTime(QDate(2024, 3, 15), QTime(23, 59, 0)), 24 * 3600 + 60);
    entry("1", "1", "10,00", "10,00");
    AddReceiptLine(ReceiptLine::Product, "1001", "Kaffe", "10,00", "+");
    auto line = lastLine();
    Recordset *sale = &*gs().rsSales;
    for (Recordset *stored : {sale, line.get()}) {
        const QDateTime at = stored->value("DateTime").toDateTime();
        // The expected numbers come from the row's own DateTime, so the test does not depend on
        // how often the clock was read before.
        EXPECT_EQ(stored->value("SalesDate").toInteger(), at.date().year() * 10000 + at.date().month() * 100 + at.date().day()) << at.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(stored->value("SalesTime").toInteger(), at.time().hour() * 100 + at.time().minute())
            << at.toString(Qt::ISODate).toStdString();
    }
}

// One call and its outcome: str1 to str3 are passed to AddReceiptLine, and the last three fields
// are what the stored row must hold. The label becomes part of the test's name, so it has to be
// unique and made of letters and digits.
struct TextLineCase
{
    const char *label;
    QString str1;
    const char *str2;
    const char *str3;
    QString productID;
    QString description;
    double amount;
};

class TextLines : public ReceiptLineHubTest, public ::testing::WithParamInterface<TextLineCase> {};

TEST_P(TextLines, AreStoredWithTheirLabelAndAmount)
{
    const TextLineCase &c = GetParam();
    AddReceiptLine(ReceiptLine::Text, "", c.str1, c.str2, c.str3);
    auto row = lastLine();
    EXPECT_EQ(row->value("ProductID").toText(), c.productID);
    EXPECT_EQ(row->value("Description").toText(), c.description);
    EXPECT_DOUBLE_EQ(row->value("Amount").toDouble(), c.amount);
    // A text line has no quantity of its own: it is stored as 1 at the full amount, which keeps
    // quantity times price equal to the amount.
    EXPECT_DOUBLE_EQ(row->value("Price").toDouble(), c.amount);
    EXPECT_DOUBLE_EQ(row->value("Qty").toDouble(), 1);
    EXPECT_DOUBLE_EQ(row->value("Discount").toDouble(), 0);
    EXPECT_EQ(row->value("TransType").toInteger(), 0);
    EXPECT_EQ(row->value("SalesID").toInteger(), 1000);
    EXPECT_EQ(row->value("LineNo").toInteger(), 1);
    EXPECT_EQ(row->value("CUR").toText(), "NOK");
    EXPECT_EQ(row->value("CheckSum").toInteger(), 0);
}

// Longer than both limits checked with it: ProductID keeps 20 characters and Description 128.
const QString Long150 = QString(150, QLatin1Char('a'));

// The text itself serves as ProductID, except for the mark "x", which is stored in its place.
// Comma and point are both read as the decimal sign, and an empty amount is stored as 0.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TextLines,
    ::testing::Values(TextLineCase{"Total", "TOTAL", "12,50", "*", "TOTAL", "TOTAL", 12.5},
                      TextLineCase{"DecimalPoint", "TOTAL", "12.50", "*", "TOTAL", "TOTAL", 12.5},
                      TextLineCase{"Rounding", "Avrunding", "-0,20", " ", "Avrunding", "Avrunding", -0.2},
                      TextLineCase{"Detail", "3 x 1 x 10,00", "", "x", "x", "3 x 1 x 10,00", 0},
                      TextLineCase{"LongText", Long150, "", " ", Long150.left(20), Long150.left(128), 0}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(ReceiptLineHubTest, AProductLineComesFromTheEntryFieldsAndTheProduct)
{
    // 3 x 10,00 less 10 % is 27,00, with a factor of 0 that has to count as 1.
    entry("0", "3", "10,00", "27,00", "10");
    gs().EntrySerialNo = "SN-1";
    gs().CurrencyCode = "EUR";
    AddReceiptLine(ReceiptLine::Product, "1001", "  Kaffe", "27,00", "+");
    auto row = lastLine();
    EXPECT_EQ(row->value("ProductID").toText(), "1001");
    EXPECT_EQ(row->value("Description").toText(), "Kaffe");
    EXPECT_DOUBLE_EQ(row->value("Factor").toDouble(), 0);
    EXPECT_DOUBLE_EQ(row->value("Qty").toDouble(), 3);
    EXPECT_DOUBLE_EQ(row->value("Discount").toDouble(), 10);
    EXPECT_DOUBLE_EQ(row->value("Price").toDouble(), 10);
    EXPECT_DOUBLE_EQ(row->value("CostPrice").toDouble(), 4);
    EXPECT_DOUBLE_EQ(row->value("DiscountAmount").toDouble(), 3); // factor 0 taken as 1
    // MatrixPrice has not been set in this test, so the entered price is stored as the original
    // one.
    EXPECT_DOUBLE_EQ(row->value("OriginalPrice").toDouble(), 10);
    EXPECT_DOUBLE_EQ(row->value("Amount").toDouble(), 27);
    EXPECT_EQ(row->value("TransType").toInteger(), 1);
    EXPECT_EQ(row->value("SerialNumber").toText(), "SN-1");
    EXPECT_EQ(row->value("VATCode").toInteger(), 3);
    // The amount includes VAT: 27 * 25 / 125 = 5,40.
    EXPECT_DOUBLE_EQ(row->value("VATAmount").toDouble(), 5.4);
    EXPECT_EQ(row->value("SalesAccount").toInteger(), 3000);
    EXPECT_EQ(row->value("DebitCostAccount").toInteger(), 4000);
    EXPECT_EQ(row->value("CreditCostAccount").toInteger(), 4300);
    EXPECT_TRUE(row->value("Long4").isNull());
    EXPECT_EQ(row->value("CUR").toText(), "EUR");
    EXPECT_DOUBLE_EQ(row->value("RoomNumber").toDouble(), 0);

    // A price changed by hand keeps the price search's as the original.
    gs().MatrixPrice = 49.5;
    gs().ReturnToStock = true;
    // This line differs from the first in its negative amount, the mark "s" and ReturnToStock;
    // together they give 2 in both TransType and Long4.
    entry("2", "1", "45,00", "-90,00");
    AddReceiptLine(ReceiptLine::Product, "1001", "Kaffe", "-90,00", "s");
    row = lastLine();
    EXPECT_DOUBLE_EQ(row->value("OriginalPrice").toDouble(), 49.5);
    // The discount is factor x quantity x price less the amount: 2 x 1 x 45 - (-90) = 180.
    EXPECT_DOUBLE_EQ(row->value("DiscountAmount").toDouble(), 180);
    EXPECT_EQ(row->value("TransType").toInteger(), 2);
    EXPECT_EQ(row->value("Long4").toInteger(), 2);
    EXPECT_EQ(row->value("LineNo").toInteger(), 2);
}

TEST_F(ReceiptLineHubTest, VatIsHalfToEvenAndTheCheckValueTakesTheAmountsSize)
{
    const struct
    {
        const char *amount;
        double vat;
        // The check value is the character code of the product number's first character plus the
        // whole part of the amount without its sign: 49 + 125 = 174 for both 125,00 and -125,00,
        // and 49 + 10 = 59 for 10,05.
        qint64 checkSum;
    } cases[] = {{"125,00", 25, '1' + 125}, {"-125,00", -25, '1' + 125}, {"0,00", 0, '1'}, {"10,05", 2.01, '1' + 10}};
    for (const auto &c : cases) {
        entry("1", "1", c.amount, c.amount);
        AddReceiptLine(ReceiptLine::Product, "1001", "Kaffe", c.amount, "+");
        auto row = lastLine();
        EXPECT_NEAR(row->value("VATAmount").toDouble(), c.vat, 1e-9) << c.amount;
        EXPECT_EQ(row->value("CheckSum").toInteger(), c.checkSum) << c.amount;
    }
    // An empty product number gives 0 whatever the amount, which matches the 0 stored on text
    // lines.
    EXPECT_EQ(lineCheckSum("", 100), 0);
    EXPECT_EQ(lineCheckSum(QString::fromUtf8("Ærfugl"), 2), 198 + 2);
    EXPECT_EQ(lineCheckSum("9", MaxLineAmount), 57 + qint64(MaxLineAmount));
    // The code of ÿ is 255, the highest in Latin-1. Even with the largest amount the sum has to
    // fit a signed 32-bit number, whose limit is 2147483647.
    EXPECT_LE(lineCheckSum(QString::fromUtf8("ÿ"), -MaxLineAmount), 2147483647);
}

TEST_F(ReceiptLineHubTest, AnAmountTooLargeForTheLineIsRefusedBeforeAnythingChanges)
{
    // Three thousand million is above the signed 32-bit limit of 2147483647.
    entry("1", "1", "3000000000", "3000000000");
    try {
        AddReceiptLine(ReceiptLine::Product, "1001", "Kaffe", "3000000000,00", "+");
        FAIL() << "no error";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbErr::NumericOverflow);
    }
    // This would have been the first line of a sale, so the amount has to be checked before the
    // header is written; otherwise an empty sale would be left behind.
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM Sales").toInteger(), 0);
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM SalesLines").toInteger(), 0);
    EXPECT_EQ(gs().CurrentLineNo, 0);
    EXPECT_EQ(w().GridReceipt.rows(), 0);
}

TEST_F(ReceiptLineHubTest, ALineIsShownOnlyWhenStoredAndADisplayFailureLeavesItStoredAndShown)
{
    entry("1", "1", "10,00", "10,00");
    AddReceiptLine(ReceiptLine::Product, "1001", "Kaffe", "10,00", "+");
    // The counter is compared with this starting value, so the test does not rely on it beginning
    // at zero.
    const quint64 stored = storedReceiptLines();

    // A serial number longer than its column: the row is refused, and nothing is shown.
    gs().EntrySerialNo = QString(300, QLatin1Char('9'));
    port->clearEvents();
    EXPECT_THROW(AddReceiptLine(ReceiptLine::Product, "1001", "Kaffe", "10,00", "+"), DbError);
    EXPECT_EQ(storedReceiptLines(), stored);
    EXPECT_EQ(w().GridReceipt.rows(), 1);
    EXPECT_EQ(gs().CurrentLineNo, 2);
    EXPECT_TRUE(port->transmissions().empty());
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM SalesLines").toInteger(), 1);

    // The display's port is gone: the line stands stored, shown and counted.
    gs().EntrySerialNo.clear();
    // Makes the in-process port answer that no such port exists, so the display fails after the
    // line has been stored.
    port->portExists = [](int) { return false; };
    // An error from AddReceiptLine does not mean that the line is missing. A caller that simply
    // tried again here would store it twice; storedReceiptLines() tells the two cases apart.
    EXPECT_ANY_THROW(AddReceiptLine(ReceiptLine::Product, "1001", "Kaffe", "10,00", "+"));
    EXPECT_EQ(storedReceiptLines(), stored + 1);
    EXPECT_EQ(w().GridReceipt.rows(), 2);
    EXPECT_EQ(w().GridReceipt.textMatrix(1, 0), "002");
    EXPECT_EQ(gs().CurrentLineNo, 3);
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM SalesLines").toInteger(), 2);
}

TEST_F(ReceiptLineHubTest, GridRowsNotesAndTheExtraRow)
{
    AddReceiptLine(ReceiptLine::Tender, "", "Kreditt", "1234567,50", "-", "10001 Kunde AS");
    AddReceiptLine(ReceiptLine::Note, "", "", "", "");
    AddReceiptLine(ReceiptLine::Note, "", QString::fromUtf8("SLUTT PÅ SALG... OG MER TEKST"), "", "");
    FlexGrid &grid = w().GridReceipt;
    // Three calls make four rows, as the tender's last argument gets a row of its own beneath it.
    ASSERT_EQ(grid.rows(), 4);
    // The amount has ten characters, one more than the column's padding, and is shown uncut.
    EXPECT_EQ(grid.rowTexts(0), (QStringList{"001", "", "Kreditt", "1234567,50", "  -"}));
    EXPECT_EQ(grid.rowTexts(1), (QStringList{"    ", " ", "10001 Kunde AS", "         ", "   "}));
    EXPECT_EQ(grid.rowTexts(2), (QStringList{"     ", " ", QString(20, ' '), "         ", "   "}));
    // A note is cut at 20 characters, here just after the blank that follows OG, and an empty one
    // is padded to the same width.
    EXPECT_EQ(grid.rowTexts(3), (QStringList{"     ", " ", QString::fromUtf8("SLUTT PÅ SALG... OG "), "         ", "   "}));
    // The extra row takes no number: three lines leave the counter at 4.
    EXPECT_EQ(gs().CurrentLineNo, 4) << "notes advance the counter too";
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM SalesLines").toInteger(), 0) << "tenders and notes are not stored";
    EXPECT_EQ(port->transmissions().size(), 1u) << "notes are not shown on the display";
}

// However many rows the grid's window shows, the view brings the last one
// into sight: the line's extra row when it has one.
TEST_F(ReceiptLineHubTest, TheNewestRowIsBroughtIntoSight)
{
    const FlexGrid &grid = w().GridReceipt;
    for (int i = 0; i < 8; ++i)
        AddReceiptLine(ReceiptLine::Tender, "", "Linje", "1,00", "-");
    EXPECT_EQ(grid.scrollRequest().kind, FlexGrid::ScrollRequest::Kind::ShowRow);
    EXPECT_EQ(grid.scrollRequest().row, 7);
    AddReceiptLine(ReceiptLine::Tender, "", "Kreditt", "1,00", "-", "10001 Kunde AS");
    // The ninth line is row 8 and its extra text row 9, so the request must name the later of the
    // two.
    EXPECT_EQ(grid.scrollRequest().row, 9);
    EXPECT_EQ(grid.textMatrix(9, 2), "10001 Kunde AS");
}

TEST_F(ReceiptLineHubTest, TheDisplayShowsTheLineInCapitalsAndTheTotal)
{
    // The total is set by hand, both as the amount due and in the form, before the line is added.
    openSale().addToDue(27);
    w().tbTotalAmount.setText("27");
    entry("1", "3", "9,00", "27,00");
    AddReceiptLine(ReceiptLine::Product, "1001", QString::fromUtf8("Blåbær"), "27,00", "+");
    // Capitals and padding to 20 characters come before ConvertNordicChars, which turns the
    // letters into the display's own bytes.
    const QByteArray expected = DeviceCommand::SelectDisplayCmd + DeviceCommand::DisplayLine1Cmd
                                + ConvertNordicChars(QString::fromUtf8("BLÅBÆR              ")) + '\r'
                                + DeviceCommand::DisplayLine2Cmd + QByteArray("27,00          27,00") + '\r';
    ASSERT_EQ(port->transmissions().size(), 1u);
    EXPECT_EQ(port->transmissions()[0], expected);

    // Zero switches the display off, and the change holds from the very next line.
    till.setOption("MetoDisplaySetup", 0);
    port->clearEvents();
    AddReceiptLine(ReceiptLine::Text, "", "TOTAL", "27,00", "*");
    EXPECT_TRUE(port->transmissions().empty());
}

} // namespace
} // namespace br
