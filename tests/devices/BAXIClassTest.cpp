/*
 * Runs card payments through the terminal client against a simulated module and checks what the
 * module was sent, what the window showed and which text came back. The fixture resets the shared
 * global state and lends the program an in-memory serial port. Its pay() queues the expected
 * window, makes a client and returns when the payment has ended, so a test that must act midway
 * does so from the window's onText hook. Tests set terminal.settings before pay(), because the
 * answers are scripted there, and read the journal and the texts afterwards. The last test does
 * without the fixture and covers how the settings choose and configure the module.
 */
#include "devices/BAXIClass.h"
#include "devices/FrmBAXI.h"
#include "core/GlobalState.h"
#include "ScriptedPrompt.h"
#include "devices/SerialPort.h"
#include "TerminalScript.h"
#include "TestClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

#include <gtest/gtest.h>

namespace br {
namespace {

// One payment of the client against the simulator, its window and questions
// scripted; the terminal's port is an in-memory one.
class BAXIClassTest : public ::testing::Test
{
protected:
    // The prompts take the script by reference, so script must stay declared before prompts:
    // members are built in the order of declaration and destroyed in reverse.
    BAXIClassTest() : prompts(script)
    {
        // The reset comes before the title is set, since the message tests expect "Kasse 1" as the
        // title of their boxes.
        resetGlobalState();
        gs().AppTitle = QStringLiteral("Kasse 1");
        auto owned = std::make_unique<MemorySerialPort>();
        // The raw pointer is taken before the move, after which `owned` is empty. The tests look
        // at the port through it while the port belongs to the program's own set.
        port = owned.get();
        previousPort = replaceMSComm(3, std::move(owned));
    }
    ~BAXIClassTest() override
    {
        // Port 3 gets back what stood there before the test, so a later test does not meet this
        // one's port. From here on `port` must not be used.
        replaceMSComm(3, std::move(previousPort));
        resetGlobalState();
    }

    // The questions the payment asks after showing its window are queued by `thenAsk`.
    QString pay(double amount, qint32 transType = 1, const std::function<void()> &thenAsk = {})
    {
        window.expectIn(script);
        if (thenAsk)
            thenAsk();
        auto client = std::make_shared<BAXIClass>();
        // The client is also held in the global state, so it outlives this function and a test can
        // still ask it TimedOut() after the payment.
        gs().BAXIClient = client;
        const QString result = client->BAXITransaction(amount, transType);
        // Both checks run after every payment made through here, whatever its outcome, so a test
        // need not repeat them.
        EXPECT_FALSE(client->bbs) << "the module is released";
        EXPECT_TRUE(Form::loadedForms(QStringLiteral("frmBAXI")).empty()) << "the window is gone";
        return result;
    }

    TestClock clock;
    ScriptedPrompt script;
    ScopedPrompt prompts;
    test::TerminalScript terminal;
    test::TerminalWindow window;
    // Not owned; valid from the constructor until the destructor puts the previous port back.
    MemorySerialPort *port = nullptr;
    std::unique_ptr<SerialPort> previousPort;
};

TEST_F(BAXIClassTest, ApprovedPaymentSendsTheAmountOnceInOreAndNamesTheCard)
{
    terminal.settings.commPort = 5;
    // Opened beforehand so that the check for a closed port below proves that the payment closed
    // it.
    port->setPortOpen(true);

    EXPECT_EQ(pay(250.50), "03 Visa, 123456000789");
    EXPECT_EQ(terminal.journal(),
              (QStringList{"Open", "TransferAmount_V2(0000,48,25050,48,0,48,0,,)", "Close"}));
    // The whole list is compared, so a text that is missing, repeated or out of order fails. The
    // amount is shown in kroner with a decimal comma, while the module gets it in øre: 250.50
    // becomes 25050.
    EXPECT_EQ(window.texts,
              (QStringList{"STARTER TERMINAL", "KLAR", "KJØP 250,50", "SETT INN KORT", "TAST PIN", "GODKJENT"}));
    // The terminal's port is handed over: the till's control closed and pointed at it.
    EXPECT_FALSE(port->portOpen());
    EXPECT_EQ(port->commPort(), 5);
}

struct AmountCase
{
    double amount;
    // Decides along with the amount what is sent: 100 with type 9 gives an Administration call and
    // no amount, with type 2 nothing at all.
    qint32 transType;
    QStringList sent; // between Open and Close
};

class AmountSent : public BAXIClassTest, public ::testing::WithParamInterface<AmountCase>
{
};

// The amount goes unanswered, so the wait ends at its bound and the same
// Administration(12594,0000) follows that a press of Cancel sends. Where no amount is sent, that
// call is not expected either.
TEST_P(AmountSent, AsWholeOreHalfToEvenOrNotAtAll)
{
    const AmountCase &c = GetParam();
    terminal.settings.answer = BaxiSimulatorSettings::Answer::None; // an amount sent stays unanswered...
    gs().BAXITimeout = QStringLiteral("3");                          // ...until the bound
    pay(c.amount, c.transType);
    QStringList expected{"Open"};
    expected << c.sent << "Close";
    EXPECT_EQ(terminal.journal(), expected);
}

// The two half øre tell the roundings apart: 0.125 is 12.5 øre and goes to the even 12, where
// rounding half up would give 13; 0.135 is 13.5 øre and goes to the even 14, where cutting off
// would give 13. A negative amount is sent without its sign, -99.99 as 9999, with 49 in place of
// 48 in the second argument. Zero is not sent, nor is 30000000, whose 3000000000 øre exceed the
// 2147483647 that a signed 32-bit number holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, AmountSent,
    ::testing::Values(
        AmountCase{-99.99, 1, {"TransferAmount_V2(0000,49,9999,48,0,48,0,,)", "Administration(12594,0000)"}},
        AmountCase{0.125, 1, {"TransferAmount_V2(0000,48,12,48,0,48,0,,)", "Administration(12594,0000)"}},
        AmountCase{0.135, 1, {"TransferAmount_V2(0000,48,14,48,0,48,0,,)", "Administration(12594,0000)"}},
        AmountCase{0, 1, {}},
        AmountCase{100, 9, {"Administration(12592,0000)"}},
        AmountCase{100, 2, {}},
        AmountCase{30000000, 1, {}}));

TEST_F(BAXIClassTest, OutcomesOtherThanApprovalGiveNoText)
{
    // The case that does not open must stay last: the journal is read once after the loop and is
    // expected to hold that payment alone.
    struct Case
    {
        const char *name;
        BaxiSimulatorSettings::Answer answer;
        qint32 openResult;
        const char *message; // "" for none
    } cases[] = {
        {"declined", BaxiSimulatorSettings::Answer::Declined, 1, ""},
        {"not a payment card", BaxiSimulatorSettings::Answer::NotPaymentCard, 1, "Kortet er ikke et betalingskort."},
        {"module not open", BaxiSimulatorSettings::Answer::Approved, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        terminal.settings.answer = c.answer;
        terminal.settings.openResult = c.openResult;
        // The message is queued only where the case names one. The empty string is told by its
        // first character, which is then the terminating zero.
        EXPECT_EQ(pay(100, 1,
                      [&] {
                          if (*c.message)
                              script.expectMessage(c.message, MsgResult::OK)
                                  .withIcon(MsgIcon::Exclamation)
                                  .withTitle("Kasse 1");
                      }),
                  "");
        // Verified within the loop, so that a question left over is reported under the name of its
        // own case.
        script.verify();
    }
    EXPECT_EQ(terminal.journal(), (QStringList{"Open", "Close"})) << "a module that does not open gets no amount";
}

// The reminder does not change the outcome: the payment still returns its text once the box is
// answered. Issuer 16 has no name of its own, so its number goes before the common "Annet kort".
TEST_F(BAXIClassTest, SignatureIsAskedForAndOtherIssuersAreNamedByNumber)
{
    terminal.settings.verificationMethod = 1;
    terminal.settings.issuer = 16;
    EXPECT_EQ(pay(10, 1,
                  [&] {
                      script.expectMessage("Husk å få signatur fra kunde på kvitteringen.", MsgResult::OK)
                          .withIcon(MsgIcon::Exclamation)
                          .withTitle("Kasse 1");
                  }),
              "16 Annet kort, 123456000789");
}

TEST_F(BAXIClassTest, TerminalErrorsAreListedAndDoNotEndTheWait)
{
    // The error comes on top of the simulator's approval, so the usual text as the result shows
    // that the wait went on past it.
    terminal.settings.errorNumber = 42;
    EXPECT_EQ(pay(10), "03 Visa, 123456000789");
    EXPECT_TRUE(window.texts.contains("FEIL: 42")) << window.texts.join('|').toStdString();
}

TEST_F(BAXIClassTest, CancelIsEnabledWhileTheTerminalWorksAndEndsInItsReport)
{
    // With no answer to the amount, only the cancel or the time limit can end the payment;
    // TimedOut() being false at the end shows that it was the cancel.
    terminal.settings.answer = BaxiSimulatorSettings::Answer::None;
    bool enabledWhileWorking = false;
    // pay() returns only when the payment is over, so the button is pressed from this hook, at the
    // text that asks for the card. The flag is checked afterwards, which also fails the test if
    // that text never came.
    window.onText = [&](FrmBAXI &w, const QString &text) {
        if (text == QLatin1String("SETT INN KORT")) {
            enabledWhileWorking = w.CancelButton.enabled();
            EXPECT_TRUE(w.CancelButton.press());
        }
    };
    EXPECT_EQ(pay(10), "");
    EXPECT_TRUE(enabledWhileWorking);
    EXPECT_EQ(terminal.journal(), (QStringList{"Open", "TransferAmount_V2(0000,48,1000,48,0,48,0,,)",
                                               "Administration(12594,0000)", "Close"}));
    EXPECT_FALSE(gs().BAXIClient->TimedOut());
}

// However the operator leaves the terminal window while the terminal works
// (Cancel, Escape, the frame's close or Alt+F4), the terminal is asked to
// cancel, once, and the window stays up and the Cancel button greyed until
// the terminal reports: the payment ends with that report, a cancel or an
// approval that came first, and never runs on unseen.
TEST_F(BAXIClassTest, LeavingTheWindowCancelsAtTheTerminalAndTheWindowStaysUntilItReports)
{
    struct Case
    {
        const char *name;
        std::function<void(FrmBAXI &)> leave;
        // Also picks the simulator's answer to the amount: when true the amount stays unanswered
        // and the cancel is reported, when false the cancel is ignored and the approval comes
        // instead.
        bool answersCancel;
        const char *result;
        const char *report; // the terminal's last text
    };
    const auto closeByFrame = [](FrmBAXI &w) { w.closeByFrame(); };
    const Case cases[] = {
        {"Cancel", [](FrmBAXI &w) { w.CancelButton.press(); }, true, "", "AVBRUTT"},
        {"Escape", [](FrmBAXI &w) { w.typeKey(vbKeyEscape, 0, QChar(vbKeyEscape)); }, true, "", "AVBRUTT"},
        {"closed by its frame", closeByFrame, true, "", "AVBRUTT"},
        {"closed twice",
         [](FrmBAXI &w) {
             w.closeByFrame();
             w.closeByFrame();
         },
         true, "", "AVBRUTT"},
        {"closed, the cancel ignored and the card approved", closeByFrame, false, "03 Visa, 123456000789", "GODKJENT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        terminal.settings.answer =
            c.answersCancel ? BaxiSimulatorSettings::Answer::None : BaxiSimulatorSettings::Answer::Approved;
        terminal.settings.answerCancel = c.answersCancel;
        // The texts pile up over payments, so they are cleared for each case.
        window.texts.clear();
        bool left = false;
        bool goneEarly = false;
        // The hook refers to this round's locals and is set anew in each round, before pay() can
        // call it.
        window.onText = [&](FrmBAXI &w, const QString &text) {
            if (text == QLatin1String("SETT INN KORT")) {
                c.leave(w);
                left = true;
                EXPECT_FALSE(w.CancelButton.enabled()) << "a cancel asked is not offered again";
            }
            // Looked at on the text where the window is left and on each one after it, the
            // terminal's last report included, so the window must still be up when that report is
            // shown.
            if (left && (w.isUnloaded() || !w.isVisible()))
                goneEarly = true;
        };
        EXPECT_EQ(pay(10), c.result);
        EXPECT_TRUE(left);
        EXPECT_FALSE(goneEarly) << "the window went before the terminal reported";
        EXPECT_EQ(window.texts.last(), c.report);
        // The same journal holds for all the cases: closing twice still gives a single
        // Administration call, and an ignored cancel has been sent all the same.
        EXPECT_EQ(terminal.journal(), (QStringList{"Open", "TransferAmount_V2(0000,48,1000,48,0,48,0,,)",
                                                   "Administration(12594,0000)", "Close"}));
        EXPECT_FALSE(gs().BAXIClient->TimedOut());
    }

    // With no payment running the window closes as any other.
    FrmBAXI idle;
    idle.closeByFrame();
    EXPECT_TRUE(idle.isUnloaded());
}

// The number is padded to two digits, 1 to "01", and never cut, so 123 stays whole. Numbers on
// either side of the named ones, 0 and 16, fall back to "Annet kort".
TEST_F(BAXIClassTest, CardTypeNames)
{
    EXPECT_EQ(BAXIClass::CardTypeName(1), "01 Norske bankkort");
    EXPECT_EQ(BAXIClass::CardTypeName(5), "05 American Express");
    EXPECT_EQ(BAXIClass::CardTypeName(15), "15 Lindexkortet");
    EXPECT_EQ(BAXIClass::CardTypeName(0), "00 Annet kort");
    EXPECT_EQ(BAXIClass::CardTypeName(16), "16 Annet kort");
    EXPECT_EQ(BAXIClass::CardTypeName(123), "123 Annet kort");
}

TEST_F(BAXIClassTest, TheBoundComesFromTheSettings)
{
    // Empty, unreadable, zero and negative settings all give the default of 120 seconds. A
    // fraction reads with a comma as well as with a point.
    for (const auto &[setting, seconds] : std::vector<std::pair<QString, double>>{
             {"", 120}, {"abc", 120}, {"0", 120}, {"-5", 120}, {"45", 45}, {"7,5", 7.5}, {"7.5", 7.5}}) {
        gs().BAXITimeout = setting;
        EXPECT_EQ(terminalWaitLimit(), seconds) << setting.toStdString();
    }
}

// The module comes from the settings: the simulator only where they name it,
// with its answers from baxi.ini in the data folder.
TEST(CardTerminalModuleTest, TheSimulatorRunsOnlyWhereTheSettingsNameItAndReadsTheDataFolder)
{
    // There is no fixture here, so the test resets the global state itself, at its start and at
    // its end.
    resetGlobalState();
    QTemporaryDir data;
    QTemporaryDir programFolder;
    // A failed ASSERT_TRUE leaves only this lambda, not the test. The file is closed when `file`
    // goes out of scope, so its content is written out before anything reads it.
    const auto writeFile = [](const QString &path, const QByteArray &content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    // The name is in capitals to show that the file is found whatever its case. The content mixes
    // what the reader must cope with: a foreign section first, a comment line, both decimal signs,
    // a delay that is no number and a quoted value.
    writeFile(data.filePath("BAXI.INI"), "[Host]\r\nAddress=10.0.0.1\r\n"
                                         "[Simulator]\r\n"
                                         "; the terminal declines after two and a half seconds\r\n"
                                         "Answer=declined\r\n"
                                         "AnswerDelay=2,5\r\n"
                                         "ReadyDelay=0.2\r\n"
                                         "CancelDelay=abc\r\n"
                                         "Issuer=14\r\n"
                                         "Signature=1\r\n"
                                         "Reference=\"REF 1\"\r\n"
                                         "AnswerCancel=0\r\n"
                                         "Open=0\r\n"
                                         "CommPort=4\r\n"
                                         "Error=17\r\n");
    // A file beside the program is not the simulator's.
    writeFile(programFolder.filePath("baxi.ini"), "[Simulator]\r\nAnswer=Approved\r\nIssuer=3\r\n");
    const QString before = QDir::currentPath();
    // Working in the folder of the other file makes a lookup by bare name find the wrong one. The
    // two differ in answer and issuer, Declined and 14 against Approved and 3, so the checks below
    // tell which was read.
    QDir::setCurrent(programFolder.path());
    gs().Datapath = data.path();

    struct Case
    {
        const char *setting;
        CardTerminalModule module;
        const char *refusal; // part of the operator's message; "" for none
    } cases[] = {
        {"", CardTerminalModule::None, "Ingen betalingsterminal er satt opp på denne kassen"},
        {"   ", CardTerminalModule::None, "Ingen betalingsterminal er satt opp på denne kassen"},
        {" Nets ", CardTerminalModule::NotAvailable, "Betalingsterminalen 'Nets' som er satt opp"},
        {" simulator ", CardTerminalModule::Simulator, ""},
    };
    // The simulator case must stay last: its setting is still in force when the module is made
    // after the loop. The blanks around the names show that they are trimmed, and blanks alone
    // count as no terminal.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        gs().CardTerminal = QString::fromUtf8(c.setting);
        EXPECT_EQ(configuredCardTerminal(), c.module);
        const QString refusal = cardTerminalRefusal();
        if (*c.refusal) {
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refusal))) << refusal.toStdString();
            EXPECT_TRUE(refusal.contains("ingenting er bokført")) << refusal.toStdString();
            EXPECT_THROW(createBaxiCtrl(), std::runtime_error) << "no module is made in its place";
        } else {
            EXPECT_EQ(refusal, "");
        }
    }

    auto module = createBaxiCtrl();
    // Put back before the checks, since a failing ASSERT_NE ends the test at once and would leave
    // later tests in a folder that is then removed.
    QDir::setCurrent(before);
    EXPECT_EQ(QFileInfo(baxiSettingsFile(gs().Datapath)).fileName(), "BAXI.INI");
    // Points into `module`, which keeps ownership and must outlive the settings reference taken
    // from it.
    auto *simulator = dynamic_cast<BaxiSimulator *>(module.get());
    ASSERT_NE(simulator, nullptr);
    const BaxiSimulatorSettings &s = simulator->settings();
    EXPECT_EQ(s.answer, BaxiSimulatorSettings::Answer::Declined);
    EXPECT_EQ(s.answerDelay, 2.5);
    EXPECT_EQ(s.readyDelay, 0.2);
    EXPECT_EQ(s.cancelDelay, BaxiSimulatorSettings{}.cancelDelay) << "a value that does not read keeps the default";
    EXPECT_EQ(s.issuer, 14);
    EXPECT_EQ(s.verificationMethod, 1);
    EXPECT_EQ(s.reference, "REF 1");
    EXPECT_FALSE(s.answerCancel);
    EXPECT_EQ(s.openResult, 0);
    EXPECT_EQ(s.commPort, 4);
    EXPECT_EQ(s.errorNumber, 17);

    // A configured simulator without its file approves Visa cards.
    const BaxiSimulatorSettings none = readBaxiSimulatorSettings(data.filePath("missing.ini"));
    EXPECT_EQ(none.answer, BaxiSimulatorSettings::Answer::Approved);
    EXPECT_EQ(none.openResult, 1);
    EXPECT_EQ(none.issuer, 3);
    resetGlobalState();
}

} // namespace
} // namespace br
