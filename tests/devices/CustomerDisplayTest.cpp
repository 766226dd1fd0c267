/*
 * Checks byte for byte what the customer display operations send over a serial port, and the state
 * they leave that port in. One fixture puts a Qt serial port wired to a pseudo-terminal behind
 * MSComm(1), so a test reads what a device would receive. The other puts in a memory port whose
 * recorded events show the order of setting up, opening, writing and closing. Both set the till's
 * options before the operation runs and hand the earlier port back in TearDown. The layout of a
 * line and the parsing of the settings text are tested directly, without a port.
 */
#include "devices/CustomerDisplay.h"
#include "PseudoTerminal.h"
#include "devices/SerialPort.h"
#include "TestClock.h"
#include "TillDatabase.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace br {
namespace {

// Narrowing to char makes one byte of each value, so codes above 127, such as 146 for Æ, can be
// listed as plain numbers.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

// The display on port 3, reached through a pseudo-terminal by the Qt port.
class DisplayOnPty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The number in the variable's name must match MetoDisplayCommPort below: port 3 opens the
        // device path held here.
        qputenv("BRASTELPOS_COM3", pty.slavePath().toLocal8Bit());
        previous = replaceMSComm(1, makeQtSerialPort());
        till.setOption("MetoDisplayCommPort", 3);
        // -1 switches writing on; with 0, Null or 1 the memory port tests see no output at all.
        till.setOption("MetoDisplaySetup", -1);
        gs().Portsettings = QStringLiteral("9600,N,8,1");
    }
    void TearDown() override
    {
        // The Qt port handed back by this call is dropped and so destroyed here, while the
        // pseudo-terminal it used still exists.
        replaceMSComm(1, std::move(previous));
        qunsetenv("BRASTELPOS_COM3");
    }

    test::TillDatabase till;
    // Waits show up on this clock, which is why the tests can demand exact figures such as 10 or
    // 100 ms.
    TestClock clock;
    test::PseudoTerminal pty;
    std::unique_ptr<SerialPort> previous;
};

TEST_F(DisplayOnPty, InitDisplaySelectsInitialisesAndGreets)
{
    const QDateTime before = clock.now();
    InitDisplay();
    // Two transmissions follow each other, each opening with the selector 27, 61, 2: first the
    // set-up commands, then the greeting with its line feed.
    EXPECT_EQ(pty.readAll(), bytes({27, 61, 2, 12, 27, 64, 27, 102, 78, 27, 99, 65, 10}) + bytes({27, 61, 2})
                                 + QByteArray("BrastelPOS") + bytes({10}));
    EXPECT_FALSE(MSComm(1).portOpen());
    EXPECT_EQ(MSComm(1).commPort(), 3);
    EXPECT_EQ(before.msecsTo(clock.now()), 10);
}

TEST_F(DisplayOnPty, ResetDisplaySendsThePrinterSelectorAFormFeedAndABlank)
{
    ResetDisplay();
    EXPECT_EQ(pty.readAll(), bytes({27, 61, 1, 12, 32}));
    EXPECT_FALSE(MSComm(1).portOpen());
}

TEST_F(DisplayOnPty, ShowOnDisplaySendsBothLinesInTheDisplaysLetters)
{
    InitDisplay();
    // Drains the bytes of InitDisplay, so that the next read holds those of ShowOnDisplay alone.
    pty.readAll();
    const QDateTime before = clock.now();
    ShowOnDisplay(QString::fromUtf8("ÆRØ ÅS blåbærsyltetøy"), " ", "123,45", "1 999,00");
    // The text has 21 characters and the right part is blank. One column stays reserved for the
    // separating blank, so 19 characters are kept, up to "syltet", and the blank is the 20th.
    const QByteArray line1 = bytes({146, 'R', 157, ' ', 143, 'S', ' ', 'b', 'l', 134, 'b', 145}) + "rsyltet ";
    const QByteArray line2 = QByteArray("123,45      1 999,00");
    ASSERT_EQ(line1.size(), 20);
    // The selector is sent once for both lines; 27, 81, 65 and 27, 81, 66 open the first and
    // second line, and 13 closes each.
    EXPECT_EQ(pty.readAll(), bytes({27, 61, 2, 27, 81, 65}) + line1 + bytes({13, 27, 81, 66}) + line2 + bytes({13}));
    EXPECT_EQ(before.msecsTo(clock.now()), 100);
    EXPECT_FALSE(MSComm(1).portOpen());
}

// A product text holding the drawer kick (ESC p), the cut (GS V), TAB, LF and
// CR shows them as blanks, and marks, invisible and direction characters and
// emoji move no column: each line is 20 characters, and the only bytes below
// 0x20 are the display's own commands.
TEST_F(DisplayOnPty, TextFromDataCarriesNoCommandAndMovesNoColumn)
{
    InitDisplay();
    pty.readAll();
    ShowOnDisplay(QString::fromLatin1("Kaffe\x1bp\x01\x19\x1dV\x42\x01\t\n\r", 16), "12,50",
                  QString::fromUtf8("Cafe\u0301\u0301\u200b \U0001F468\u200d\U0001F469\u200d\U0001F467 \u202eTe\u202c"),
                  "1 999,00");
    // "12,50" leaves 20 - 1 - 5 = 14 columns for the left text. Its 16 characters, controls
    // already blanked, lose the last two, and the separating blank follows.
    const QByteArray line1 = QByteArray("Kaffe p   VB   12,50");
    // The e and its first accent become the single byte 0x82 and the second accent is dropped.
    // Joiners and direction marks vanish, and each of the three emoji gives one question mark.
    // That makes 11 columns, just what "1 999,00" leaves.
    const QByteArray line2 = QByteArray("Caf") + char(0x82) + QByteArray(" ??? Te 1 999,00");
    ASSERT_EQ(line1.size(), 20);
    ASSERT_EQ(line2.size(), 20);
    EXPECT_EQ(pty.readAll(), bytes({27, 61, 2, 27, 81, 65}) + line1 + bytes({13, 27, 81, 66}) + line2 + bytes({13}));
}

TEST_F(DisplayOnPty, AMissingDeviceIsAnErrorAndLeavesThePortClosed)
{
    // The port object is already installed, yet the new path counts: it is looked up no earlier
    // than InitDisplay.
    qputenv("BRASTELPOS_COM3", "/dev/no-such-port-here");
    try {
        InitDisplay();
        FAIL() << "no error";
    } catch (const SerialPortError &e) {
        EXPECT_EQ(e.number(), SerialPortError::DeviceNotOpen);
    }
    EXPECT_FALSE(MSComm(1).portOpen());
}

struct LineCase
{
    const char *left;
    const char *right;
    const char *line;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a failing case as its two
// texts instead of raw bytes.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << '"' << c.left << "\" + \"" << c.right << '"';
}

class DisplayLineLayout : public ::testing::TestWithParam<LineCase> {};

TEST_P(DisplayLineLayout, IsTwentyCharactersOfLeftBlankRight)
{
    const QByteArray line = displayLine(QByteArray(GetParam().left), QByteArray(GetParam().right));
    EXPECT_EQ(line, QByteArray(GetParam().line));
}

// The left text gets 19 columns less the trimmed right text. With a right text of 19 characters
// nothing of "X" remains, but the blank does. Leading blanks on the left are kept, as the
// INNRYKKET case shows.
INSTANTIATE_TEST_SUITE_P(
    Lines, DisplayLineLayout,
    ::testing::Values(LineCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "123.45", "ABCDEFGHIJKLM 123.45"},
                      LineCase{"KAFFE", " ", "KAFFE               "}, LineCase{"KAFFE", "  ", "KAFFE               "},
                      LineCase{"  INNRYKKET", "  9,90  ", "  INNRYKKET     9,90"},
                      LineCase{"X", "1234567890123456789", " 1234567890123456789"},
                      LineCase{"", "", "                    "},
                      // no room for the left text: the right text takes the line
                      LineCase{"X", "123456789012345678901234", "12345678901234567890"}));

// With the in-process port: what the operations do to the port.
class DisplayOnMemoryPort : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<MemorySerialPort>();
        // Taken before the move, since MSComm(1) owns the port afterwards; the pointer is good
        // until TearDown swaps the port out.
        port = owned.get();
        previous = replaceMSComm(1, std::move(owned));
        till.setOption("MetoDisplayCommPort", 2);
    }
    void TearDown() override { replaceMSComm(1, std::move(previous)); }

    std::vector<MemorySerialPort::Event::Kind> kinds() const
    {
        std::vector<MemorySerialPort::Event::Kind> out;
        for (const auto &e : port->events())
            out.push_back(e.kind);
        return out;
    }

    test::TillDatabase till;
    TestClock clock;
    MemorySerialPort *port = nullptr;
    std::unique_ptr<SerialPort> previous;
};

using Kind = MemorySerialPort::Event::Kind;

TEST_F(DisplayOnMemoryPort, SwitchedOffStillSetsUpOpensWaitsAndClosesButWritesNothing)
{
    // 1 counts as off too, so the option must not be treated as true for any nonzero value.
    for (const Value &off : {Value(0), Value::null(), Value(1)}) {
        till.setOption("MetoDisplaySetup", off);
        port->clearEvents();
        const QDateTime before = clock.now();
        InitDisplay();
        ShowOnDisplay("A", "B", "C", "D");
        ResetDisplay();
        // InitDisplay and ResetDisplay each give Port, Open, Close; ShowOnDisplay between them
        // gives Open, Close without setting a port number.
        EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::Port, Kind::Open, Kind::Close, Kind::Open, Kind::Close, Kind::Port,
                                              Kind::Open, Kind::Close}));
        // The waits are kept although nothing is written: 10 ms for InitDisplay, 100 for
        // ShowOnDisplay and 10 for ResetDisplay.
        EXPECT_EQ(before.msecsTo(clock.now()), 120);
    }
}

TEST_F(DisplayOnMemoryPort, PortSettingsApplyOnlyWhenNotBlank)
{
    till.setOption("MetoDisplaySetup", -1);
    gs().Portsettings = QStringLiteral("   ");
    InitDisplay();
    EXPECT_EQ(port->settings(), "9600,N,8,1");
    // A Settings event would come before Port, so Port in front shows that the blank text was
    // never applied.
    EXPECT_EQ(port->events().front().kind, Kind::Port);

    gs().Portsettings = QStringLiteral("4800,E,7,2");
    port->clearEvents();
    ResetDisplay();
    EXPECT_EQ(port->events().front().kind, Kind::Settings);
    EXPECT_EQ(port->settings(), "4800,E,7,2");
    EXPECT_EQ(port->events().at(1).text, "2");
}

TEST_F(DisplayOnMemoryPort, ShowOnDisplayKeepsThePortNumberOfTheLastSetUp)
{
    till.setOption("MetoDisplaySetup", -1);
    InitDisplay();
    // ShowOnDisplay does not read this option, so the new number waits for the next InitDisplay or
    // ResetDisplay.
    till.setOption("MetoDisplayCommPort", 5);
    port->clearEvents();
    ShowOnDisplay("A", "", "B", "");
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::Open, Kind::Output, Kind::Close}));
    EXPECT_EQ(port->commPort(), 2);
}

TEST_F(DisplayOnMemoryPort, ABadPortNumberOrSettingsTextIsAnError)
{
    till.setOption("MetoDisplayCommPort", Value::null());
    EXPECT_THROW(InitDisplay(), SerialPortError);
    till.setOption("MetoDisplayCommPort", 0);
    EXPECT_THROW(ResetDisplay(), SerialPortError);
    till.setOption("MetoDisplayCommPort", 70000);
    EXPECT_THROW(ResetDisplay(), SerialPortError);
    // A valid port number again, so that the settings text alone can cause the last error.
    till.setOption("MetoDisplayCommPort", 2);
    gs().Portsettings = QStringLiteral("fast");
    EXPECT_THROW(InitDisplay(), SerialPortError);
    EXPECT_FALSE(port->portOpen());
}

TEST(SerialSettingsText, ParsesTheFourParts)
{
    // The lower-case parity letter comes back as a capital, and stop bits are held in tenths so
    // that 1.5 fits an integer: 15.
    const auto s = parseSerialSettings("19200,e,7,1.5");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->baudRate, 19200);
    EXPECT_EQ(s->parity, 'E');
    EXPECT_EQ(s->dataBits, 7);
    EXPECT_EQ(s->stopBitsTimesTen, 15);
    for (const char *bad : {"", "9600", "9600,N,8", "9600,X,8,1", "9600,N,9,1", "9600,N,8,3", "abc,N,8,1"})
        EXPECT_FALSE(parseSerialSettings(bad)) << bad;
}

} // namespace
} // namespace br
