/*
 * Checks receipt printing along both of its routes, the serial port and the print queue. Serial
 * output is read as bytes from pseudo-terminals and as events from in-process ports; queue output
 * is read as recorded jobs and as bytes delivered by a real CUPS scheduler. Ports, print system,
 * current printer and prompt are reached through free functions and outlive a test, so whatever a
 * test swaps in has to be swapped out again. The layout tests call CenterText and leftRightLine
 * directly and measure after ConvertNordicChars, where one byte is one printed column.
 */
#include "CupsServer.h"
#include "devices/CustomerDisplay.h"
#include "print/PrintSystem.h"
#include "devices/Printer.h"
#include "devices/PrinterCheck.h"
#include "PseudoTerminal.h"
#include "devices/ReceiptPrinter.h"
#include "ScriptedPrompt.h"
#include "devices/SerialPort.h"
#include "print/EscPos.h"
#include "TestClock.h"
#include "TillDatabase.h"

#include <gtest/gtest.h>

namespace br {
namespace {

// The list form keeps zero bytes, at which a C string would end; commands such as 27, 112, 0
// depend on that.
QByteArray printerBytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

// Opens the transmissions to the printer and to the drawer port alike; the display's selector
// differs in its last byte, 2.
const QByteArray Select = printerBytes({27, 61, 1});

// The serial printer on port 3 and a drawer on port 4, each a pseudo-terminal.
class SerialPrinterOnPty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("BRASTELPOS_COM3", printerPty.slavePath().toLocal8Bit());
        qputenv("BRASTELPOS_COM4", drawerPty.slavePath().toLocal8Bit());
        previous1 = replaceMSComm(1, makeQtSerialPort());
        previous2 = replaceMSComm(2, makeQtSerialPort());
        till.setOption("MetoDisplayCommPort", 3);
        till.setOption("MetoPrinterSetup", -1);
        // The drawer's port number. It must differ from the printer's, because SendSerialLine
        // touches no port when the two are equal.
        till.setOption("Long2", 4);
        gs().Portsettings = QStringLiteral("9600,N,8,1");
        // Printing opens the port without setting its number, as the events on the memory ports
        // show, so the number has to be in place beforehand.
        MSComm(1).setCommPort(3);
    }
    void TearDown() override
    {
        // The print calls leave the port open between lines, so it is closed here before it is
        // swapped out.
        MSComm(1).setPortOpen(false);
        replaceMSComm(1, std::move(previous1));
        replaceMSComm(2, std::move(previous2));
        qunsetenv("BRASTELPOS_COM3");
        qunsetenv("BRASTELPOS_COM4");
    }

    test::TillDatabase till;
    TestClock clock;
    test::PseudoTerminal printerPty;
    test::PseudoTerminal drawerPty;
    std::unique_ptr<SerialPort> previous1;
    std::unique_ptr<SerialPort> previous2;
};

TEST_F(SerialPrinterOnPty, LinesGoOutOneTransmissionEachInTheNordicCodePage)
{
    PrintSerialLine("abc");
    // The line feed comes before the text, not after it, and the text is padded to 40 columns: 3
    // letters and 37 blanks.
    EXPECT_EQ(printerPty.readAll(), Select + "\n" + "abc" + QByteArray(37, ' '));
    EXPECT_TRUE(MSComm(1).portOpen());

    PrintSerialLeftRight("Kvittering #", "", "", "");
    EXPECT_EQ(printerPty.readAll(), Select + "\n" + QByteArray("Kvittering #").leftJustified(40) + " ");

    // The right text takes 5 columns, so the left is cut to 41 - 5 = 36, ending in "glas". With
    // the blank and "12,50" the line is 42 wide.
    PrintSerialLeftRight(QString::fromUtf8("Blåbær og syltetøy fra Ås, 1 kg glass i eske"), " ", "12,50", "");
    EXPECT_EQ(printerPty.readAll(),
              Select + "\n" + "Bl" + printerBytes({134}) + "b" + printerBytes({145}) + "r og syltet" + printerBytes({155})
                  + "y fra " + printerBytes({143}) + "s, 1 kg glas" + " 12,50");

    PrintSerialCommand(DeviceCommand::OpenDrawerCmd);
    // On the printer's port a command travels like a line of text: its 3 bytes are padded with 37
    // blanks to 40.
    EXPECT_EQ(printerPty.readAll(), Select + "\n" + printerBytes({27, 112, 0}) + QByteArray(37, ' '));
}

// A product's text holding device commands (the drawer kick ESC p, the cut GS
// V) or line breaks prints them as blanks on the printer and the drawer port:
// only the program's own commands, sent apart, reach the devices.
TEST_F(SerialPrinterOnPty, ControlCharactersInTextPrintAsBlanks)
{
    const QString text = QStringLiteral("Kaffe") + QString::fromLatin1("\x1bp\x01\x19" "\x1dV\x42\x01" "\t\n\r", 11);
    const QByteArray printed = "Kaffe p   VB    ";
    PrintSerialLine(text);
    EXPECT_EQ(printerPty.readAll(), Select + "\n" + printed + QByteArray(40 - printed.size(), ' '));
    PrintSerialLeftRight(text, "", QStringLiteral("12,50\x1b"), "");
    // 41 - 5 - 16 = 20 blanks fill the left part. The ESC after "12,50" turns into a blank and is
    // trimmed off, so the amount still ends the line.
    EXPECT_EQ(printerPty.readAll(), Select + "\n" + printed + QByteArray(41 - 5 - printed.size(), ' ') + " 12,50");
    SendSerialLine(text);
    // Unlike the printer's lines, text for the drawer port is not padded, and its line feed comes
    // last.
    EXPECT_EQ(drawerPty.readAll(), Select + printed + "\n");
}

TEST_F(SerialPrinterOnPty, ResetCutsResetsAndClosesThePort)
{
    // Opens the port, which then stays open until ResetSerialPrinter closes it.
    PrintSerialLine("x");
    printerPty.readAll();
    const QDateTime before = clock.now();
    ResetSerialPrinter();
    // Two transmissions, each with its own selector: the cut after a line feed, then the reset 27,
    // 64.
    EXPECT_EQ(printerPty.readAll(), Select + "\n" + printerBytes({27, 105, 0, 0}) + Select + printerBytes({27, 64}));
    EXPECT_FALSE(MSComm(1).portOpen());
    EXPECT_EQ(before.msecsTo(clock.now()), 20);
}

TEST_F(SerialPrinterOnPty, TheDrawerOnItsOwnPortGetsTheCommandAndLF)
{
    SendSerialCommand(DeviceCommand::OpenDrawerCmd);
    // The same three command bytes as on the printer's port, but followed by a line feed instead
    // of blanks.
    EXPECT_EQ(drawerPty.readAll(), Select + printerBytes({27, 112, 0, 10}));
    EXPECT_FALSE(MSComm(2).portOpen());
    EXPECT_EQ(MSComm(2).commPort(), 4);
    EXPECT_TRUE(printerPty.readAll().isEmpty());
}

// With the in-process ports: what the operations do to the ports.
class SerialPrinterOnMemoryPorts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto p1 = std::make_unique<MemorySerialPort>();
        auto p2 = std::make_unique<MemorySerialPort>();
        // Plain pointers taken before ownership passes to MSComm; they are good until TearDown
        // puts the earlier ports back.
        printer = p1.get();
        drawer = p2.get();
        previous1 = replaceMSComm(1, std::move(p1));
        previous2 = replaceMSComm(2, std::move(p2));
        till.setOption("MetoDisplayCommPort", 1);
    }
    void TearDown() override
    {
        replaceMSComm(1, std::move(previous1));
        replaceMSComm(2, std::move(previous2));
    }

    test::TillDatabase till;
    TestClock clock;
    MemorySerialPort *printer = nullptr;
    MemorySerialPort *drawer = nullptr;
    std::unique_ptr<SerialPort> previous1;
    std::unique_ptr<SerialPort> previous2;
};

using Kind = MemorySerialPort::Event::Kind;

TEST_F(SerialPrinterOnMemoryPorts, SwitchedOffThePortOpensAndClosesButNothingIsWritten)
{
    for (const Value &off : {Value(0), Value::null(), Value(1)}) {
        till.setOption("MetoPrinterSetup", off);
        printer->clearEvents();
        PrintSerialLine("abc");
        PrintSerialLeftRight("a", "", "b", "");
        ResetSerialPrinter();
        std::vector<Kind> kinds;
        for (const auto &e : printer->events())
            kinds.push_back(e.kind);
        // One Open for two print calls, since the second finds the port already open; the Close
        // comes from ResetSerialPrinter.
        EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Open, Kind::Close}));
    }
}

TEST_F(SerialPrinterOnMemoryPorts, TheDrawerOnThePrintersPortTouchesNoPort)
{
    // The same number as MetoDisplayCommPort in SetUp, which is what makes SendSerialLine leave
    // both ports alone.
    till.setOption("Long2", 1);
    SendSerialLine("x");
    EXPECT_TRUE(drawer->events().empty());
    EXPECT_TRUE(printer->events().empty());
}

TEST_F(SerialPrinterOnMemoryPorts, AFailingDrawerPortIsAnErrorAndIsLeftClosed)
{
    till.setOption("Long2", 7);
    drawer->portExists = [](int) { return false; };
    EXPECT_THROW(SendSerialLine("x"), SerialPortError);
    till.setOption("Long2", Value::null());
    // Lets ports exist again, so that the second error can come from the Null port number alone.
    drawer->portExists = [](int) { return true; };
    EXPECT_THROW(SendSerialLine("x"), SerialPortError);
    EXPECT_FALSE(drawer->portOpen());
}

// blanks is the count expected on each side of the trimmed text, not the total.
struct CenterCase
{
    const char *text;
    int width;
    int blanks;
};

class CenterTextLayout : public ::testing::TestWithParam<CenterCase> {};

TEST_P(CenterTextLayout, PutsTheTrimmedTextBetweenEqualBlanks)
{
    const CenterCase c = GetParam();
    const QString trimmed = QString::fromUtf8(c.text).trimmed();
    const QString pad(c.blanks, QLatin1Char(' '));
    EXPECT_EQ(CenterText(QString::fromUtf8(c.text), c.width), pad + trimmed + pad);
}

// The counts follow (width + 2 - length) / 2, with the fraction dropped. At width 40, 10
// characters give 16 and so do 9, an empty text gives 21, and 43 characters give -1/2, which is 0.
INSTANTIATE_TEST_SUITE_P(Texts, CenterTextLayout,
                         ::testing::Values(CenterCase{"1234567890", 40, 16}, CenterCase{"123456789", 40, 16},
                                           CenterCase{"  Butikken AS  ", 40, 15}, CenterCase{"", 40, 21},
                                           CenterCase{"123456789012345678901234567890123456789012", 40, 0},
                                           CenterCase{"1234567890123456789012345678901234567890123", 40, 0}));

// Marks, invisible and direction characters and emoji take the columns they
// print in, not the ones they are stored in: every line keeps its width.
TEST(ReceiptLayout, LinesAreAsWideAsTheyPrintWhateverTheTextHolds)
{
    // In most of these texts the stored length differs from the printed one, so padding or cutting
    // by QString::size() would give lines of the wrong width.
    const char *texts[] = {
        "Cafe\u0301\u0301\u0301\u0301",
        "Kaf\u00adfe\u200d\u200b",
        "\u202eKaffe\u202c",
        "Te 👨\u200d👩\u200d👧",
        "Kaffe\u0307 ☺ 漢字 q\u0323\u0307",
        "Rabatt\t10 %\r\n",
        "Blåbærsyltetøy",
    };
    for (const char *utf8 : texts) {
        const QString text = QString::fromUtf8(utf8);
        SCOPED_TRACE(utf8);
        EXPECT_EQ(ConvertNordicChars(leftRightLine(text, QStringLiteral("123,45"))).size(), 42);
        EXPECT_EQ(ConvertNordicChars(leftRightLine(text, QString())).size(), 41);
        // Eight copies make the left text too long, so this covers the cut, which must also count
        // printed columns.
        EXPECT_EQ(ConvertNordicChars(leftRightLine(text.repeated(8), QStringLiteral("1,00"))).size(), 42);
        EXPECT_EQ(ConvertNordicChars(leftRightLine(QStringLiteral("Kontant"), text)).size(), 42);
        // A centred text of even printed length fills 42 columns, of odd length 41.
        const qsizetype printed = ConvertNordicChars(text.trimmed()).size();
        EXPECT_EQ(ConvertNordicChars(CenterText(text, ReceiptTextWidth)).size(), printed % 2 == 0 ? 42 : 41);
    }
}

TEST(CenterText, ATextLongerThanWidthPlusThreeIsAnError)
{
    // 44 is the first length to fail at width 40: (42 - 44) / 2 gives -1 blanks, where 43 still
    // rounds to 0.
    EXPECT_THROW(CenterText(QString(44, QLatin1Char('x')), 40), std::exception);
}

TEST(LeftRightLine, LeftIsPaddedToFortyAndCutToLeaveRoomForTheRight)
{
    EXPECT_EQ(leftRightLine("Kvittering #1", ""), QString("Kvittering #1").leftJustified(40) + " ");
    // The right text and its blank are never shortened for the left: 41 - 5 leaves 36 of the 50
    // letters.
    EXPECT_EQ(leftRightLine(QString(50, 'L'), "12345"), QString(36, 'L') + " 12345");
    EXPECT_EQ(leftRightLine("Kaffe", "  -200,00 "), QString("Kaffe").leftJustified(34) + " -200,00");
    EXPECT_EQ(leftRightLine("", QString(41, 'R')), " " + QString(41, 'R'));
    // No room at all for the left part: the right part goes out whole.
    EXPECT_EQ(leftRightLine("L", QString(45, 'R')), " " + QString(45, 'R'));
}

// The print system's printers, recorded.
class PrintersRecorded : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<RecordingPrintSystem>();
        system = owned.get();
        previous = replacePrintSystem(std::move(owned));
        // Comes after the swap, so that no printer made current under the earlier print system
        // carries over into the test.
        resetPrinter();
        setPrompt(&script);
    }
    void TearDown() override
    {
        // The prompt is held by address and script is a member of this fixture, so it must be let
        // go before the fixture is destroyed.
        setPrompt(nullptr);
        replacePrintSystem(std::move(previous));
        resetPrinter();
    }

    test::TillDatabase till;
    ScriptedPrompt script;
    RecordingPrintSystem *system = nullptr;
    std::unique_ptr<PrintSystem> previous;
};

TEST_F(PrintersRecorded, TheChecksMakeTheNamedPrinterCurrentOrSayItIsMissing)
{
    system->printers = {{"Kontor", false}, {"Kvittering", true}};
    till.setOption("DefaultPrinterName", "Kontor");
    till.setOption("ReceiptPrinterName", "Kvittering");
    CheckDefaultPrinter();
    EXPECT_EQ(Printer().DeviceName(), "Kontor");
    CheckReceiptPrinter();
    EXPECT_EQ(Printer().DeviceName(), "Kvittering");

    // Case counts; the current printer stays.
    till.setOption("DefaultPrinterName", "kontor");
    // The answer has to be scripted before the check that asks for it; verify() below then
    // confirms that both messages were shown.
    script.expectMessage("Fant ikke standardskriveren. Sjekk Instillinger.", MsgResult::OK)
        .withIcon(MsgIcon::Information)
        .withTitle("Kasse 1");
    CheckDefaultPrinter();
    till.setOption("ReceiptPrinterName", "Borte");
    script.expectMessage("Fant ikke kvitteringsskriveren. Sjekk Innstillinger.", MsgResult::OK)
        .withIcon(MsgIcon::Information)
        .withTitle("Kasse 1");
    CheckReceiptPrinter();
    script.verify();
    EXPECT_EQ(Printer().DeviceName(), "Kvittering");

    // A name of one character, or none, is no setting.
    for (const Value &none : {Value("K"), Value(""), Value::null()}) {
        till.setOption("ReceiptPrinterName", none);
        CheckReceiptPrinter();
    }
    EXPECT_EQ(Printer().DeviceName(), "Kvittering");
}

TEST_F(PrintersRecorded, SetEpsonFontTakesTheLastEpsonReceiptPrinter)
{
    // Case and the character between EPSON and TM make no difference, but one must be there:
    // "EPSONTM" comes last and is still passed over, which leaves the second Epson as the last
    // match.
    system->printers = {{"Epson TM-T20", true}, {"Kontor", false}, {"EPSON_tm_T88", true}, {"EPSONTM", true}};
    SetEpsonFont();
    EXPECT_EQ(Printer().DeviceName(), "EPSON_tm_T88");
    EXPECT_EQ(Printer().FontName(), "FontB11");

    system->printers = {{"Kontor", false}};
    resetPrinter();
    Printer().setCurrent("Kontor");
    // With no Epson in the list the current printer stays, but the font is set all the same.
    SetEpsonFont();
    EXPECT_EQ(Printer().DeviceName(), "Kontor");
    EXPECT_EQ(Printer().FontName(), "FontB11");
}

TEST_F(PrintersRecorded, TheReceiptJobIsEscPosWithTheControlLettersAsCommands)
{
    system->printers = {{"EPSON TM-T88V", true}};
    // Has to come before the first line, since it chooses both the printer and the font that the
    // job is built with.
    SetEpsonFont();
    PrintLine(QString::fromUtf8("Blåbær"));
    PrintLines("Sum", "", "12,50", "");
    EndPrint();
    CutPaper();
    OpenCashDrawer();
    // Lines gather in one job until EndPrint sends it, while CutPaper and OpenCashDrawer each send
    // a job of their own. The assertion also guards the indexing below.
    ASSERT_EQ(system->jobs.size(), 3u);
    EXPECT_EQ(system->jobs[0].format, DocumentFormat::Raw);
    // Set-up bytes come first, then the lines, each ended by a line feed. "Blåbær" is not padded
    // as on the serial route, while "Sum" is padded to 41 - 5 = 36 before the amount.
    EXPECT_EQ(system->jobs[0].document, printerBytes({27, 64, 27, 116, 5, 27, 77, 1, 29, 33, 0}) + "Bl" + printerBytes({134}) + "b"
                                            + printerBytes({145}) + "r\n" + QByteArray("Sum").leftJustified(36) + " 12,50\n");
    EXPECT_EQ(system->jobs[1].document, printerBytes({27, 64, 29, 86, 66, 0}));
    EXPECT_EQ(system->jobs[2].document, printerBytes({27, 64, 27, 112, 0, 25, 250}));
    // The cut and the drawer leave the receipt font current for the next copy.
    EXPECT_EQ(Printer().FontName(), "FontB11");
}

TEST_F(PrintersRecorded, WithoutACurrentPrinterOrWithARefusingQueueTheJobFailsAndIsDropped)
{
    PrintLine("x");
    // PrintLine only collects, so a missing printer comes to light here. The failed job is
    // dropped, or the next PrintLine would add to it.
    EXPECT_THROW(EndPrint(), PrintError);
    EXPECT_FALSE(Printer().jobOpen());
    // Until a printer is made current, the print system's default prints.
    system->printers = {{"Standard", true}};
    system->defaultName = "Standard";
    PrintLine("x");
    EndPrint();
    ASSERT_EQ(system->jobs.size(), 1u);
    EXPECT_EQ(system->jobs[0].printer, "Standard");
    // Emptied so that the last check can show that the refused cut left no job behind.
    system->jobs.clear();

    system->printers = {{"Kvittering", true}};
    system->refusing = {"Kvittering"};
    Printer().setCurrent("Kvittering");
    EXPECT_THROW(CutPaper(), PrintError);
    EXPECT_FALSE(Printer().jobOpen());
    EXPECT_TRUE(system->jobs.empty());
}

// The real print system: the test's own CUPS scheduler and a raw queue whose
// device is a socket printer on loopback.
TEST(ReceiptPrinterThroughCups, ARawQueueDeliversTheEscPosBytesUnchanged)
{
    test::CupsServer cups;
    test::SocketPrinter device;
    cups.addRawQueue("EPSON_TM_T88", device.uri());
    // A second queue whose name does not match, so that SetEpsonFont has a choice to make; nothing
    // is printed to it.
    cups.addRawQueue("Kontor", "socket://127.0.0.1:9");
    auto previous = replacePrintSystem(makeCupsPrintSystem(cups.server()));
    resetPrinter();

    EXPECT_EQ(Printers(), QStringList({"EPSON_TM_T88", "Kontor"}));
    EXPECT_TRUE(printSystem().isRawQueue("EPSON_TM_T88"));
    EXPECT_EQ(printSystem().queueDetails("Kontor").deviceUri, "socket://127.0.0.1:9");
    EXPECT_TRUE(printSystem().queueDetails("Kontor").makeAndModel.contains("Raw", Qt::CaseInsensitive));
    SetEpsonFont();
    EXPECT_EQ(Printer().DeviceName(), "EPSON_TM_T88");
    PrintLine(QString::fromUtf8("Æ Ø Å"));
    EndPrint();
    // The zero that ends the set-up bytes must survive the queue. After it come Æ, Ø and Å as 146,
    // 157 and 143 with blanks between, then the line feed.
    EXPECT_EQ(device.nextJob(), printerBytes({27, 64, 27, 116, 5, 27, 77, 1, 29, 33, 0, 146, 32, 157, 32, 143, 10}));
    CutPaper();
    EXPECT_EQ(device.nextJob(), printerBytes({27, 64, 29, 86, 66, 0}));

    EXPECT_THROW(printSystem().submit("Finnes_ikke", "x", "x", DocumentFormat::Raw, 1), PrintError);
    // Done by hand, as there is no fixture here. The scheduler ends with this test, so neither the
    // print system that talks to it nor its current printer may remain.
    replacePrintSystem(std::move(previous));
    resetPrinter();
}

} // namespace
} // namespace br
