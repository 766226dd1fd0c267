#include "CupsServer.h"
#include "sale/FrmMain.h"
#include "print/PrintSystem.h"
#include "PseudoTerminal.h"
#include "devices/Printer.h"
#include "tender/ReceiptPrint.h"
#include "report/ReportControl.h"
#include "ScriptedPrompt.h"
#include "devices/SerialPort.h"
#include "TestClock.h"
#include "TestHelpers.h"
#include "TillDatabase.h"
#include "base/Windows1252.h"
#include "salemodel/SaleModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>

namespace br {
namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

// Receipt lines as the printers lay them out, written out here so a change of layout shows.
QByteArray plain(const QByteArray &text)
{
    return text.leftJustified(40);
}
QByteArray lr(const QByteArray &left, const QByteArray &right = QByteArray())
{
    return left.leftJustified(40).left(41 - right.size()) + " " + right;
}
QByteArray centred(const QByteArray &text)
{
    const QByteArray t = text.trimmed();
    const QByteArray pad((40 - t.size()) / 2 + 1, ' ');
    return pad + t + pad;
}

using Row = test::Fields;

// A till with its receipt texts and sale 57: two coffees, a total, a cash
// tender of 100 and the change.
class ReceiptPrinting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetFrmMain();
        auto port = std::make_unique<MemorySerialPort>();
        serial = port.get();
        previousPort = replaceMSComm(1, std::move(port));
        auto drawerPort = std::make_unique<MemorySerialPort>();
        drawer = drawerPort.get();
        previousDrawer = replaceMSComm(2, std::move(drawerPort));
        auto system = std::make_unique<RecordingPrintSystem>();
        printers = system.get();
        printers->printers = {{"Kontor", false}, {"EPSON_TM_T88", true}};
        previousSystem = replacePrintSystem(std::move(system));
        resetPrinter();
        setPrompt(&script);

        till.setOption("MetoDisplayCommPort", 1);
        till.setOption("TopText1", "Butikken AS");
        till.setOption("TopText2", "Storgata 1");
        till.setOption("TopText3", " ");
        till.setOption("TopText4", "Org.nr 999 888 777");
        till.setOption("TotalText1", "Takk for handelen");
        for (int i = 2; i <= 7; ++i)
            till.setOption(QStringLiteral("TotalText%1").arg(i), i == 5 ? "Velkommen igjen" : " ");
        frmMain().tbSelBuyNm.setText("Kari Nordmann");
        sale(57, "<KONTANTSALG>", 1);
        line(57, 1, "1001", "Kaffe", 2, 25, 0, 50, 1);
        line(57, 2, "x", "Merk: malt", 0, 0, 0, 0, 0);
        line(57, 3, " ", "TOTAL", 0, 0, 0, 50, 0);
        line(57, 4, " ", "Herav MVA", 0, 0, 0, 10, 0);
        line(57, 5, " ", "Kontant", -1, 100, 0, -100, 10);
        line(57, 6, " ", "Tilbake", -1, -50, 0, 50, 11);
        gs().SaleTotal = 50;
        openSale().setPaidTotal(100);
    }
    void TearDown() override
    {
        setPrompt(nullptr);
        replaceMSComm(1, std::move(previousPort));
        replaceMSComm(2, std::move(previousDrawer));
        replacePrintSystem(std::move(previousSystem));
        resetPrinter();
        resetFrmMain();
    }

    void sale(int id, const QString &customer, int salesType, const Value &pointID = "Kasse1")
    {
        till.insert("Sales", {{"ID", id}, {"CustomerName", customer}, {"PointID", pointID}, {"SalesType", salesType}});
    }
    void line(int salesID, int lineNo, const QString &product, const QString &description, double qty, double price,
              double discount, double amount, int transType)
    {
        till.insert("SalesLines", {{"SalesID", salesID}, {"LineNo", lineNo}, {"ProductID", product},
                                   {"Description", description}, {"Qty", qty}, {"Price", price},
                                   {"Discount", discount}, {"Amount", amount}, {"TransType", transType}});
    }

    // What went to the serial printer, each transmission's printer selector and LF taken off.
    std::vector<QByteArray> printed() const
    {
        std::vector<QByteArray> out;
        for (const QByteArray &t : serial->transmissions()) {
            if (t.startsWith(bytes({27, 61, 1, 10})))
                out.push_back(t.mid(4));
            else
                out.push_back("<" + t.toHex(' ') + ">");
        }
        return out;
    }

    // The receipt of sale 57 as both text printers print it.
    // Plain lines are padded to 40 on the serial printer only.
    std::vector<QByteArray> receipt57(bool serialLayout) const
    {
        auto plain = [serialLayout](const QByteArray &text) { return serialLayout ? text.leftJustified(40) : text; };
        std::vector<QByteArray> r{plain(""),         centred("Butikken AS"), centred("Storgata 1"),
                                  centred("Org.nr 999 888 777"), plain(""), lr("03.02.2024", "14:05")};
        if (serialLayout) {
            r.push_back(lr("Kvittering #57"));
            r.push_back(lr("Op.: Kari Nordmann"));
        } else {
            r.push_back(lr("Kvitt.nr. 57", "Op.: Kari Nordmann"));
        }
        for (const QByteArray &l : {lr("Kasse: Kasse1"), lr(""), plain(""), lr("1001 x 2,00 x 25,00 kr. "),
                                    lr("Kaffe", "50,00"), plain(""), lr("TOTAL", "50,00"), lr("Herav MVA", "10,00"),
                                    lr("Kontant", "-100,00"), lr("Tilbake", "50,00"), plain(""),
                                    centred("Takk for handelen"), centred(""), centred(""), centred(""),
                                    centred("Velkommen igjen")})
            r.push_back(l);
        return r;
    }

    test::TillDatabase till;
    TestClock clock;
    ScriptedPrompt script;
    MemorySerialPort *serial = nullptr;
    MemorySerialPort *drawer = nullptr;
    RecordingPrintSystem *printers = nullptr;
    std::unique_ptr<SerialPort> previousPort;
    std::unique_ptr<SerialPort> previousDrawer;
    std::unique_ptr<PrintSystem> previousSystem;
};

TEST_F(ReceiptPrinting, SerialReceiptOfACashSaleWithChangeThenDrawerCutAndDisplay)
{
    till.setOption("MetoPrinterSetup", -1);
    till.setOption("MetoDisplaySetup", -1);
    till.setOption("MetoDrawerSetup", -1);
    till.setOption("Long2", 0);
    PrintReceipt(57, 1, 1);

    std::vector<QByteArray> expected{"<1b 3d 01 0c 20>"}; // the display's reset selects the printer
    for (const QByteArray &l : receipt57(true))
        expected.push_back(l);
    for (int i = 0; i < 5; ++i)
        expected.push_back(plain(" "));
    expected.push_back(bytes({27, 112, 0}) + QByteArray(37, ' '));
    expected.push_back(bytes({27, 105, 0, 0}));
    expected.push_back("<1b 3d 01 1b 40>");
    // The display: "Totalt" with the sale's total, "Tilbake" with total less paid.
    expected.push_back("<" + (bytes({27, 61, 2, 27, 81, 65}) + "Totalt" + QByteArray(9, ' ') + "50,00" + bytes({13, 27, 81, 66})
                              + "Tilbake" + QByteArray(7, ' ') + "-50,00" + bytes({13}))
                                 .toHex(' ')
                       + ">");
    const std::vector<QByteArray> got = printed();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << "transmission " << i;
    EXPECT_FALSE(serial->portOpen());
    EXPECT_EQ(gs().rsSales->value("ID").toInteger(), 57);
    EXPECT_TRUE(printers->jobs.empty());
}

// The receipt's date and time are one reading of the clock: on a clock that
// moves a day and a minute at each reading, they are still one moment's.
TEST_F(ReceiptPrinting, TheReceiptsDateAndTimeAreOneMoment)
{
    till.setOption("MetoPrinterSetup", -1);
    till.setOption("MetoDisplaySetup", -1);
    till.setOption("MetoDrawerSetup", -1);
    const QDateTime first(QDate(2024, 2, 3), QTime(14, 5));
    TickingClock ticking(first, 24 * 3600 + 60);
    PrintReceipt(57, 1, 1);
    const std::vector<QByteArray> got = printed();
    const auto dated = std::find_if(got.begin(), got.end(), [](const QByteArray &l) { return l.contains(".20"); });
    ASSERT_NE(dated, got.end());
    const QList<QByteArray> parts = dated->simplified().split(' ');
    ASSERT_EQ(parts.size(), 2) << dated->toStdString();
    const QDateTime printedAt(QDate::fromString(QString::fromLatin1(parts[0]), QStringLiteral("dd.MM.yyyy")),
                              QTime::fromString(QString::fromLatin1(parts[1]), QStringLiteral("HH:mm")));
    ASSERT_TRUE(printedAt.isValid()) << dated->toStdString();
    const qint64 readings = first.daysTo(printedAt);
    EXPECT_EQ(printedAt, first.addSecs(readings * (24 * 3600 + 60))) << dated->toStdString();
}

TEST_F(ReceiptPrinting, ACreditSaleOnTheSerialPrinterOpensNoDrawer)
{
    till.setOption("MetoPrinterSetup", -1);
    till.setOption("MetoDrawerSetup", -1);
    till.setOption("Long2", 0);
    PrintReceipt(57, 1, 0);
    std::vector<QByteArray> expected = receipt57(true);
    for (int i = 0; i < 5; ++i)
        expected.push_back(plain(" "));
    expected.push_back(bytes({27, 105, 0, 0}));
    expected.push_back("<1b 3d 01 1b 40>");
    EXPECT_EQ(printed(), expected);
    EXPECT_TRUE(drawer->events().empty());
    EXPECT_TRUE(printers->jobs.empty());
}

TEST_F(ReceiptPrinting, ThreeCopiesAreCutBeforeTheSecondAndThirdAndByTheReset)
{
    till.setOption("MetoPrinterSetup", -1);
    PrintReceipt(57, 3, 1);
    const std::vector<QByteArray> out = printed();
    const QByteArray cut = bytes({27, 105, 0}) + QByteArray(37, ' ');
    std::vector<size_t> cuts;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == cut)
            cuts.push_back(i);
    }
    const size_t copy = receipt57(true).size() + 5;
    EXPECT_EQ(cuts, (std::vector<size_t>{copy, 1 + 2 * copy}));
    EXPECT_EQ(out[2 + 3 * copy], bytes({27, 105, 0, 0}));
    // Mode 1 without a drawer set up: no drawer command; the display is off.
    EXPECT_EQ(out.size(), 3 * copy + 4);
}

TEST_F(ReceiptPrinting, DiscountDetailLinesNordicLettersAndAnIOUNote)
{
    till.setOption("MetoPrinterSetup", -1);
    sale(58, QString::fromUtf8("Ærlige Øyvind Ås"), 1, Value::null());
    line(58, 1, "2002", QString::fromUtf8("Blåbærsyltetøy"), 1, 0, 0, 0, 1);
    line(58, 2, "2003", "Brus", 0, 0, 0, 0, 1);
    line(58, 3, "2004", "Jakke", 1, 500, 20, 400, 1);
    line(58, 4, "x", "  str. L", 0, 0, 0, 0, 0);
    line(58, 5, "2005", "Retur", 1, 0, 0, -100, 2);
    line(58, 6, " ", "Tilgodelapp", -1, 0, 0, 50, 16);
    PrintReceipt(58, 1, 0);
    const std::vector<QByteArray> out = printed();
    auto has = [&out](const QByteArray &l) { return std::find(out.begin(), out.end(), l) != out.end(); };
    EXPECT_TRUE(has(lr("Kunde: " + bytes({146}) + "rlige " + bytes({157}) + "yvind " + bytes({143}) + "s")));
    EXPECT_TRUE(has(lr("2002 x 1,00 ")));
    EXPECT_TRUE(has(lr("Bl" + bytes({134}) + "b" + bytes({145}) + "rsyltet" + bytes({155}) + "y")));
    EXPECT_TRUE(has(lr("2003 ")));
    EXPECT_TRUE(has(lr("2004 x 1,00 x 500,00 kr. -20% rab.")));
    EXPECT_TRUE(has(lr("Jakke", "400,00")));
    EXPECT_TRUE(has(lr("Retur", "-100,00")));
    EXPECT_FALSE(has(lr("2005 x 1,00 ")));
    EXPECT_FALSE(has(lr("str. L")));
    // No PointID: a blank line where "Kasse: " would be.
    const auto number = std::find(out.begin(), out.end(), lr("Kvittering #58"));
    ASSERT_NE(number, out.end());
    EXPECT_EQ(*(number + 2), lr(""));
    // The IOU note: emphasis on, title, four blank lines, the signature rule, emphasis off.
    const auto title = std::find(out.begin(), out.end(), centred(" *** TILGODELAPP *** "));
    ASSERT_NE(title, out.end());
    EXPECT_EQ(*(title - 1), bytes({27, 69, 1}) + QByteArray(37, ' '));
    EXPECT_EQ(std::vector<QByteArray>(title + 1, title + 8),
              (std::vector<QByteArray>{plain(""), plain(""), plain(""), plain(""), centred(QByteArray(25, '-')),
                                       centred("Signatur/Stempel"), bytes({27, 69, 0}) + QByteArray(37, ' ')}));
}

// With several tills on one print server, each till's receipts go to the
// receipt printer chosen in its settings, never to the last Epson queue
// found; only where none is chosen is an Epson TM queue looked for.
TEST_F(ReceiptPrinting, TheReceiptPrinterChosenInTheSettingsIsUsed)
{
    struct Case
    {
        const char *chosen;
        const char *used;
    };
    const Case cases[] = {
        {"EPSON_TM_T88", "EPSON_TM_T88"},
        {"KASSE_1", "KASSE_1"},
        {"", "EPSON_TM_T20"},
    };
    printers->printers = {{"Kontor", false}, {"EPSON_TM_T88", true}, {"KASSE_1", true}, {"EPSON_TM_T20", true}};
    till.setOption("Epson", -1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        till.setOption("ReceiptPrinterName", c.chosen);
        printers->jobs.clear();
        PrintReceipt(57, 1, 1);
        ASSERT_FALSE(printers->jobs.empty());
        for (const auto &job : printers->jobs)
            EXPECT_EQ(job.printer, QString::fromLatin1(c.used));
    }
}

TEST_F(ReceiptPrinting, WindowsReceiptIsOneEscPosJobPerCopyThenTheCutAndTheDrawer)
{
    till.setOption("Epson", -1);
    PrintReceipt(57, 2, 1);
    QByteArray copy;
    for (const QByteArray &l : receipt57(false))
        copy += l + "\n";
    const QByteArray start = bytes({27, 64, 27, 116, 5, 27, 77, 1, 29, 33, 0});
    ASSERT_EQ(printers->jobs.size(), 4u);
    for (const auto &job : printers->jobs) {
        EXPECT_EQ(job.printer, "EPSON_TM_T88");
        EXPECT_EQ(job.format, DocumentFormat::Raw);
    }
    // The first copy ends with the cut between copies; the second with the job's end.
    EXPECT_EQ(printers->jobs[0].document, start + copy + bytes({29, 86, 66, 0}));
    EXPECT_EQ(printers->jobs[1].document, start + copy);
    EXPECT_EQ(printers->jobs[2].document, bytes({27, 64, 29, 86, 66, 0}));
    EXPECT_EQ(printers->jobs[3].document, bytes({27, 64, 27, 112, 0, 25, 250}));
    EXPECT_TRUE(serial->transmissions().empty());
}

TEST_F(ReceiptPrinting, BothTextPrintersPrintAndTheWindowsIOUNoteHasNoEmphasis)
{
    till.setOption("MetoPrinterSetup", -1);
    till.setOption("Epson", -1);
    line(57, 7, " ", "Tilgodelapp", -1, 0, 0, 25, 16);
    PrintReceipt(57, 1, 1);
    const std::vector<QByteArray> out = printed();
    EXPECT_NE(std::find(out.begin(), out.end(), centred(" *** TILGODELAPP *** ")), out.end());
    ASSERT_EQ(printers->jobs.size(), 3u);
    const QByteArray job = printers->jobs[0].document;
    EXPECT_TRUE(job.contains("\n" + centred(" *** TILGODELAPP *** ") + "\n\n\n" + centred(QByteArray(25, '-')) + "\n"
                             + centred("Signatur/Stempel") + "\n\n\n"));
    EXPECT_FALSE(job.contains(bytes({27, 69})));
}

// A product's description holding the drawer kick (ESC p), the cut (GS V) and
// line breaks, and a receipt text from the settings holding a command: each
// control character prints as a blank on both printers, and a line stays one
// line; only the receipt's own commands reach the printers.
TEST_F(ReceiptPrinting, ControlCharactersFromDataPrintAsBlanks)
{
    till.setOption("MetoPrinterSetup", -1);
    till.setOption("Epson", -1);
    const QString hostile = QStringLiteral("Kaffe") + QString::fromLatin1("\x1bp\x01\x19" "\x1dV\x42\x01" "\t\n\r", 11);
    line(57, 7, "1002", hostile, 1, 10, 0, 10, 1);
    till.setOption("TopText3", QString::fromLatin1("Butikk\x1bp\x01\x19" "AS", 12));
    PrintReceipt(57, 1, 1);

    const QByteArray printedText = "Kaffe p   VB    ";
    const std::vector<QByteArray> out = printed();
    EXPECT_NE(std::find(out.begin(), out.end(), lr(printedText, "10,00")), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), centred("Butikk p  AS")), out.end());
    const QByteArray drawerLine = bytes({27, 112, 0}) + QByteArray(37, ' ');
    const QByteArray cutLine = bytes({27, 105, 0, 0});
    for (const QByteArray &l : out) {
        if (l == drawerLine || l == cutLine || l.startsWith('<'))
            continue;
        for (const char c : l)
            EXPECT_GE(static_cast<unsigned char>(c), 0x20) << l.toHex(' ').toStdString();
    }

    ASSERT_FALSE(printers->jobs.empty());
    const QByteArray job = printers->jobs[0].document;
    EXPECT_TRUE(job.contains("\n" + lr(printedText, "10,00") + "\n"));
    EXPECT_FALSE(job.contains(QByteArray("\x1bp\x01", 3)));
    EXPECT_FALSE(job.contains(QByteArray("\x1bp\x01\x19" "AS", 6)));
    EXPECT_FALSE(job.contains(QByteArray("\x1dV\x42\x01", 4)));
}

// Every line of the receipt is as wide as its layout gives it on paper,
// whatever marks, invisible, direction characters or emoji its texts hold:
// the amounts end in column 42.
TEST_F(ReceiptPrinting, EveryLineIsAsWideAsItPrintsWhateverTheTextHolds)
{
    till.setOption("MetoPrinterSetup", -1);
    const char *texts[] = {
        "Cafe\u0301\u0301\u0301\u0301",
        "Kaf\u00adfe\u200d\u200b",
        "\u202eKaffe\u202c",
        "Te 👨\u200d👩\u200d👧",
        "Is 🍦\ufe0f med strø",
    };
    int lineNo = 10;
    for (const char *text : texts)
        line(57, lineNo++, " ", QString::fromUtf8(text), 0, 0, 0, 1, 0);
    till.setOption("TopText3", QString::fromUtf8("Cafe\u0301 \u200b"));
    PrintReceipt(57, 1, 1);
    int amounts = 0;
    for (const QByteArray &l : printed()) {
        if (l.startsWith('<') || l == bytes({27, 105, 0, 0}))
            continue;
        SCOPED_TRACE(l.toStdString());
        EXPECT_GE(l.size(), 40);
        EXPECT_LE(l.size(), 42);
        if (l.endsWith(" 1,00")) {
            ++amounts;
            EXPECT_EQ(l.size(), 42);
        }
    }
    EXPECT_EQ(amounts, int(std::size(texts)));
    const std::vector<QByteArray> out = printed();
    EXPECT_NE(std::find(out.begin(), out.end(), centred("Caf" + QByteArray(1, char(0x82)))), out.end());
}

TEST_F(ReceiptPrinting, CreditSaleAndQuoteLeaveTheSerialPrinterForTheWindowsPrinter)
{
    till.setOption("MetoPrinterSetup", -1);
    till.setOption("CreditToWinPrinter", -1);
    till.setOption("Epson", -1);
    // A quote: the serial printer is left, the Windows receipt prints, no drawer.
    PrintReceipt(57, 1, 2);
    EXPECT_TRUE(serial->transmissions().empty());
    ASSERT_EQ(printers->jobs.size(), 2u);
    EXPECT_TRUE(printers->jobs[0].document.contains("Kvitt.nr. 57"));
    // Goods received with only the serial printer: nothing at all.
    till.setOption("Epson", 0);
    till.setOption("CreditToWinPrinter", 0);
    printers->jobs.clear();
    PrintReceipt(57, 1, 6);
    EXPECT_TRUE(serial->transmissions().empty());
    EXPECT_TRUE(printers->jobs.empty());
}

TEST_F(ReceiptPrinting, NoSaleNumberOrNoCopiesPrintsNothing)
{
    till.setOption("MetoPrinterSetup", -1);
    till.setOption("Epson", -1);
    PrintReceipt(0, 1, 1);
    PrintReceipt(57, 0, 1);
    EXPECT_TRUE(serial->events().empty());
    EXPECT_TRUE(printers->jobs.empty());
}

TEST_F(ReceiptPrinting, ASaleWithoutLinesStillOpensTheDrawerResetsAndShowsTheTotals)
{
    till.setOption("MetoPrinterSetup", -1);
    till.setOption("MetoDisplaySetup", -1);
    till.setOption("MetoDrawerSetup", -1);
    till.setOption("Long2", 2);
    PrintReceipt(999, 2, 1);
    const std::vector<QByteArray> out = printed();
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1], bytes({27, 105, 0, 0}));
    EXPECT_TRUE(out[3].startsWith("<1b 3d 02"));
    ASSERT_EQ(drawer->transmissions().size(), 1u);
    EXPECT_EQ(drawer->transmissions()[0], bytes({27, 61, 1, 27, 112, 0, 10}));
}

TEST_F(ReceiptPrinting, APortThatCannotBeOpenedPrintsNothingAndIsToldOnceAtTheEnd)
{
    till.setOption("MetoPrinterSetup", -1);
    till.setOption("MetoDisplayCommPort", 5);
    serial->portExists = [](int) { return false; };
    script
        .expectMessage("Kvitteringen for bong nr. 57 ble ikke skrevet ut helt. Dette feilet:\n\n"
                       "Kundedisplayet: 8012 - Kan ikke åpne port 5.\n"
                       "Seriell kvitteringsskriver: 8012 - Kan ikke åpne port 5.\n\n"
                       "Salget er lagret.",
                       MsgResult::OK)
        .withButtons(MsgButtons::OK)
        .withIcon(MsgIcon::Exclamation)
        .withTitle("Kasse 1");
    PrintReceipt(57, 1, 1);
    script.verify();
    EXPECT_EQ(script.messageTexts().size(), 1);
    EXPECT_TRUE(serial->transmissions().empty());
    EXPECT_TRUE(frmMain().tbProductID.hasFocus());
}

TEST_F(ReceiptPrinting, ARefusingReceiptPrinterIsNamedWithEachCopyTheCutAndTheDrawer)
{
    till.setOption("Epson", -1);
    printers->refusing = {"EPSON_TM_T88"};
    const QString refused = "Skriveren 'EPSON_TM_T88' tok ikke imot utskriften.";
    script.expectMessage("Kvitteringen for bong nr. 57 ble ikke skrevet ut helt. Dette feilet:\n\n"
                         "Kvitteringsskriveren EPSON_TM_T88, kopi 1 av 2: " + refused + "\n"
                         "Kvitteringsskriveren EPSON_TM_T88, kopi 2 av 2: " + refused + "\n"
                         "Kvitteringsskriveren EPSON_TM_T88: " + refused + "\n"
                         "Kassaskuffen: " + refused + "\n\n",
                         MsgResult::OK);
    PrintReceipt(57, 2, 1);
    script.verify();
    EXPECT_TRUE(printers->jobs.empty());

    // A line with a Null field is left out by the layout: not a failure.
    printers->refusing.clear();
    till.insert("SalesLines", {{"SalesID", 57}, {"LineNo", 7}, {"ProductID", " "}, {"Description", Value::null()},
                               {"Amount", 5}, {"TransType", 0}});
    PrintReceipt(57, 1, 1);
    EXPECT_EQ(printers->jobs.size(), 3u);
    EXPECT_EQ(script.messageTexts().size(), 1);
}

// Neither text printer: every mode goes to the receipt report.
class ReceiptReportPrinting : public ReceiptPrinting
{
protected:
    void SetUp() override
    {
        ReceiptPrinting::SetUp();
        previousFolder = QDir::currentPath();
        QDir::setCurrent(QStringLiteral(BR_BUILD_POS_DIR));
        gs().ReceiptReportFileName = QStringLiteral("receipt.rpt");
        gs().ReceiptReportFileName2 = QStringLiteral("receipt2.rpt");
        gs().QuoteReportFileName = QStringLiteral("tilbud.rpt");
    }
    void TearDown() override
    {
        QDir::setCurrent(previousFolder);
        ReceiptPrinting::TearDown();
    }
    QString previousFolder;
};

TEST_F(ReceiptReportPrinting, DestinationTwoWritesTheReceiptTextFileWithOneCopyAndNoDrawer)
{
    till.setOption("ReceiptDestination", 2);
    till.setOption("MetoDrawerSetup", -1);
    till.setOption("Long2", 2);
    till.db().Execute("UPDATE Sales SET SelBuyNm = 'Kari' WHERE ID = 57");
    PrintReceipt(57, 3, 1);
    QFile file(gs().Datapath + "/57.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const QByteArray expected = centred("Butikken AS").trimmed().prepend(QByteArray(15, ' ')) + "\r\n";
    EXPECT_TRUE(text.startsWith(expected)) << text.toStdString();
    for (const QByteArray &l : {QByteArray("Kvittering #57\r\n"), QByteArray("Op.: Kari\r\n"),
                                QByteArray("Kasse: Kasse1\r\n"), QByteArray("1001 x 2,00 x 25,00 kr.\r\n"),
                                QByteArray("Kaffe").leftJustified(31) + " " + QByteArray("50,00").rightJustified(10)
                                    + "\r\n",
                                QByteArray("Kontant").leftJustified(31) + " " + QByteArray("-100,00").rightJustified(10)
                                    + "\r\n"})
        EXPECT_TRUE(text.contains(l)) << l.toStdString();
    EXPECT_FALSE(text.contains("Kunde:"));
    EXPECT_FALSE(text.contains("Merk: malt"));
    EXPECT_EQ(text.count("Kaffe"), 1);
    EXPECT_TRUE(drawer->transmissions().empty());
    EXPECT_EQ(CrystalReport().CopiesToPrinter, 1);
    EXPECT_EQ(CrystalReport().SelectionFormula, "({Sales.ID} = 57)");
}

// A receipt file that cannot be written is told by its cause in Norwegian,
// the system's words below it; the sale stands.
TEST_F(ReceiptReportPrinting, AReceiptFileThatCannotBeWrittenIsToldByItsCause)
{
    till.setOption("ReceiptDestination", 2);
    const QByteArray folder = QFile::encodeName(gs().Datapath);
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct Case
    {
        const char *name;
        std::function<void()> arrange, undo;
        const char *cause;
        int error;
    };
    const Case cases[] = {
        {"a file too large for the disk",
         [&] {
             struct rlimit small = saved;
             small.rlim_cur = 16;
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] { ::setrlimit(RLIMIT_FSIZE, &saved); }, "Disken er full", EFBIG},
        {"a read-only folder", [&] { ::chmod(folder.constData(), 0555); },
         [&] { ::chmod(folder.constData(), 0755); }, "Programmet kan ikke skrive til filen eller mappen", EACCES},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        script.expectMessage("Kvitteringen for bong nr. 57 ble ikke skrevet ut helt. Dette feilet:\n\nKvitteringsrapporten: ",
                             MsgResult::OK);
        c.arrange();
        if (c.error == EACCES) {
            test::AsOrdinaryUser user; // root writes anywhere
            PrintReceipt(57, 1, 1);
        } else {
            PrintReceipt(57, 1, 1);
        }
        c.undo();
        script.verify();
        const QString told = script.messageTexts().last();
        const qsizetype cause = told.indexOf(QString::fromUtf8(c.cause));
        const qsizetype words = told.indexOf(QString::fromLocal8Bit(std::strerror(c.error)));
        EXPECT_GE(cause, 0) << told.toStdString();
        EXPECT_GT(words, cause) << told.toStdString();
        EXPECT_TRUE(told.endsWith("Salget er lagret.")) << told.toStdString();
        EXPECT_FALSE(QFile::exists(gs().Datapath + "/57.txt"));
    }
    std::signal(SIGXFSZ, savedHandler);
}

TEST_F(ReceiptReportPrinting, ACreditSaleLeavesTheSerialPrinterForTheReportWhenSoSet)
{
    till.setOption("MetoPrinterSetup", -1);
    till.setOption("CreditToWinPrinter", -1);
    till.setOption("ReceiptDestination", 2);
    PrintReceipt(57, 1, 0);
    EXPECT_TRUE(serial->transmissions().empty());
    EXPECT_TRUE(QFile::exists(gs().Datapath + "/57.txt"));
    // A completed sale still goes to the serial printer, and not to the report.
    QFile::remove(gs().Datapath + "/57.txt");
    PrintReceipt(57, 1, 1);
    EXPECT_FALSE(serial->transmissions().empty());
    EXPECT_FALSE(QFile::exists(gs().Datapath + "/57.txt"));
}

TEST_F(ReceiptReportPrinting, AFileWithoutANameIsAskedForAndCancellingIsTold)
{
    // A credit sale whose destination is the file, which this job names not.
    till.setOption("Long4", 2);
    till.setOption("ReceiptDestination", 1);
    script.expectInput("Filnavn for rapporten:", std::nullopt);
    script.expectMessage("Rapporten ble avbrutt av bruker.", MsgResult::OK)
        .withIcon(MsgIcon::Exclamation)
        .withTitle("Kasse 1");
    PrintReceipt(57, 1, 0);
    script.verify();
    EXPECT_EQ(CrystalReport().Status(), ReportControl::Cancelled);
}

TEST_F(ReceiptReportPrinting, AMissingReportFileIsToldAndTheDrawerStepStillFollows)
{
    till.setOption("ReceiptDestination", 1);
    till.setOption("ReceiptPrinterName", "EPSON_TM_T88");
    till.setOption("MetoDrawerSetup", -1);
    till.setOption("Long2", 2);
    gs().ReceiptReportFileName = QStringLiteral("finnes-ikke.rpt");
    script.expectMessage("Mangler en rapportfil. Rutinen fortsetter.\n\n20507:", MsgResult::OK)
        .withIcon(MsgIcon::Exclamation)
        .withTitle("BrastelPOS");
    PrintReceipt(57, 1, 1);
    script.verify();
    EXPECT_EQ(CrystalReport().Status(), ReportControl::Failed);
    ASSERT_EQ(drawer->transmissions().size(), 1u);
    EXPECT_TRUE(printers->jobs.empty());
}

TEST_F(ReceiptReportPrinting, AReportFormulaNestedTooDeepIsToldAtTheEndAndTheDrawerStillOpens)
{
    QTemporaryDir reports;
    const QString path = reports.path() + "/dyp.rpt";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Data]\nFrom=Sales\n[Detail]\nSalg {" + QByteArray(100000, '(') + "Sales.ID" + QByteArray(100000, ')')
               + "}\n");
    file.close();
    gs().ReceiptReportFileName = path;
    till.setOption("ReceiptDestination", 1);
    till.setOption("ReceiptPrinterName", "EPSON_TM_T88");
    till.setOption("MetoDrawerSetup", -1);
    till.setOption("Long2", 2);
    script.expectMessage("Kvitteringen for bong nr. 57 ble ikke skrevet ut helt. Dette feilet:\n\nKvitteringsrapporten: 20515 - Linje 4 i "
                         "rapportfilen '" + path + "': Formelen er nestet dypere enn 64 nivåer: '((((",
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    PrintReceipt(57, 1, 1);
    script.verify();
    EXPECT_EQ(CrystalReport().Status(), ReportControl::Failed);
    EXPECT_TRUE(printers->jobs.empty());
    ASSERT_EQ(drawer->transmissions().size(), 1u);
}

TEST_F(ReceiptReportPrinting, TheReceiptPrinterGetsTheReportAsEscPosCopiesCutApart)
{
    till.setOption("ReceiptDestination", 1);
    till.setOption("ReceiptPrinterName", "EPSON_TM_T88");
    PrintReceipt(57, 2, 1);
    ASSERT_EQ(printers->jobs.size(), 1u);
    const QByteArray job = printers->jobs[0].document;
    EXPECT_EQ(printers->jobs[0].printer, "EPSON_TM_T88");
    EXPECT_EQ(job.count(bytes({29, 86, 66, 0})), 2);
    EXPECT_EQ(job.count("Kvittering #57\n"), 2);
    EXPECT_EQ(CrystalReport().Status(), ReportControl::Completed);
}

// The receipt report on the receipt printer's raw queue: a product text's
// drawer kick, cut, TAB, LF and CR and a receipt text's drawer kick print as
// blanks, so only the job's own commands reach the printer; and a product line
// is 42 columns on paper whatever marks, invisible or direction characters or
// emoji its text holds, its amount ending the line.
TEST_F(ReceiptReportPrinting, OnTheRawQueueTextFromDataIsNoCommandAndEveryAmountEndsTheLine)
{
    till.setOption("ReceiptDestination", 1);
    till.setOption("ReceiptPrinterName", "EPSON_TM_T88");
    till.setOption("TopText3", QString::fromLatin1("Butikk\x1bp\x01\x19" "AS", 12));
    line(57, 7, " ", "Kaffe" + QString::fromLatin1("\x1bp\x01\x19" "\x1dV\x42\x01" "\t\n\r", 11), 0, 0, 0, 1, 0);
    const char *texts[] = {
        "Cafe\u0301\u0301\u0301\u0301",
        "Kaf\u00adfe\u200d\u200b",
        "\u202eKaffe\u202c",
        "Te \U0001F468\u200d\U0001F469\u200d\U0001F467",
        "Is \U0001F366\ufe0f med str\u00f8",
    };
    int lineNo = 10;
    for (const char *text : texts)
        line(57, lineNo++, " ", QString::fromUtf8(text), 0, 0, 0, 1, 0);
    PrintReceipt(57, 1, 1);

    ASSERT_EQ(printers->jobs.size(), 1u);
    const QByteArray head = bytes({27, 64, 27, 116, 5});
    const QByteArray cut = bytes({29, 86, 66, 0});
    QByteArray job = printers->jobs[0].document;
    ASSERT_TRUE(job.startsWith(head));
    ASSERT_TRUE(job.endsWith(cut));
    job = job.mid(head.size(), job.size() - head.size() - cut.size());
    const QList<QByteArray> lines = job.split('\n');
    EXPECT_TRUE(lines.contains(QByteArray("Kaffe p   VB    ").leftJustified(31) + " " + QByteArray("1,00").rightJustified(10)));
    EXPECT_TRUE(lines.contains(QByteArray(15, ' ') + "Butikk p  AS"));
    int amounts = 0;
    for (const QByteArray &l : lines) {
        SCOPED_TRACE(l.toHex(' ').toStdString());
        for (const char c : l)
            EXPECT_GE(static_cast<unsigned char>(c), 0x20);
        EXPECT_LE(l.size(), 42);
        if (l.endsWith(" 1,00")) {
            ++amounts;
            EXPECT_EQ(l.size(), 42);
        }
    }
    EXPECT_EQ(amounts, int(std::size(texts)) + 1);
}

TEST_F(ReceiptReportPrinting, ACreditSaleToTheGeneralPrinterUsesTheSecondReportAfterThePrinterCheck)
{
    till.setOption("Long4", 4);
    till.setOption("DefaultPrinterName", "Borte");
    till.setOption("DefaultPrinterPort", " ");
    till.setOption("DefaultPrinterDriver", "pdf");
    script.expectMessage("Fant ikke standardskriveren.", MsgResult::OK);
    // The general printer is not there: the report fails, and the end says so.
    script.expectMessage("Kvitteringen for bong nr. 57 ble ikke skrevet ut helt. Dette feilet:\n\n"
                         "Kvitteringsrapporten: 20536 - Skriveren 'Borte' finnes ikke.",
                         MsgResult::OK);
    PrintReceipt(57, 2, 0);
    script.verify();
    ReportControl &r = CrystalReport();
    EXPECT_EQ(r.ReportFileName, "receipt2.rpt");
    EXPECT_EQ(r.Destination, 1);
    EXPECT_EQ(r.CopiesToPrinter, 2);
    EXPECT_EQ(r.PrinterName, "Borte");
    EXPECT_EQ(r.PrinterPort, "");
    EXPECT_EQ(r.PrinterDriver, "pdf");
}

TEST_F(ReceiptReportPrinting, AReprintChoosesItsReportByThePrintedSalesOwnType)
{
    till.setOption("ReceiptDestination", 2);
    sale(60, "Kunde AS", 3);
    line(60, 1, " ", "Tilbudstekst", 0, 0, 0, 0, 0);
    // A quote is open on the screen; the reprinted sale 57 is an ordinary sale.
    openSale().setKind(SaleKind::Quote, true);
    PrintReceipt(57, 1, 1);
    EXPECT_EQ(CrystalReport().ReportFileName, "receipt.rpt");
    openSale().setKind(SaleKind::Quote, false);
    PrintReceipt(60, 1, 1);
    EXPECT_EQ(CrystalReport().ReportFileName, "tilbud.rpt");
}

TEST_F(ReceiptReportPrinting, ARoomChargeWithHotelReportZeroSetsTheJobUpButDoesNotRunIt)
{
    till.setOption("ReceiptDestination", 2);
    gs().HotelReceiptReportFileName = QStringLiteral("0");
    sale(61, "Gjest", 5);
    line(61, 1, " ", "Rom 12", 0, 0, 0, 0, 0);
    PrintReceipt(61, 1, 1);
    EXPECT_EQ(CrystalReport().Status(), ReportControl::NotStarted);
    EXPECT_EQ(CrystalReport().SelectionFormula, "({Sales.ID} = 61)");
    EXPECT_FALSE(QFile::exists(gs().Datapath + "/61.txt"));
}

// The serial receipt on a real port: a pseudo-terminal stands for the printer.
TEST_F(ReceiptPrinting, TheSerialReceiptReachesThePortByteForByte)
{
    test::PseudoTerminal pty;
    qputenv("BRASTELPOS_COM3", pty.slavePath().toLocal8Bit());
    auto memory = replaceMSComm(1, makeQtSerialPort());
    till.setOption("MetoDisplayCommPort", 3);
    till.setOption("MetoPrinterSetup", -1);
    gs().Portsettings = QStringLiteral("9600,N,8,1");
    PrintReceipt(57, 1, 1);
    QByteArray expected;
    for (const QByteArray &l : receipt57(true))
        expected += bytes({27, 61, 1, 10}) + l;
    for (int i = 0; i < 5; ++i)
        expected += bytes({27, 61, 1, 10}) + plain(" ");
    expected += bytes({27, 61, 1, 10, 27, 105, 0, 0, 27, 61, 1, 27, 64});
    EXPECT_EQ(pty.readAll(), expected);
    replaceMSComm(1, std::move(memory));
    qunsetenv("BRASTELPOS_COM3");
}

// The whole road: a closed sale's receipt through the test's own CUPS
// scheduler to a socket printer.
TEST_F(ReceiptPrinting, TheWindowsReceiptReachesARealReceiptPrinterThroughCups)
{
    test::CupsServer cups;
    test::SocketPrinter device;
    cups.addRawQueue("EPSON_TM_T88", device.uri());
    replacePrintSystem(makeCupsPrintSystem(cups.server()));
    resetPrinter();
    till.setOption("Epson", -1);
    PrintReceipt(57, 1, 1);
    QByteArray copy;
    for (const QByteArray &l : receipt57(false))
        copy += l + "\n";
    EXPECT_EQ(device.nextJob(), bytes({27, 64, 27, 116, 5, 27, 77, 1, 29, 33, 0}) + copy);
    EXPECT_EQ(device.nextJob(), bytes({27, 64, 29, 86, 66, 0}));
    EXPECT_EQ(device.nextJob(), bytes({27, 64, 27, 112, 0, 25, 250}));
}

} // namespace
} // namespace br
