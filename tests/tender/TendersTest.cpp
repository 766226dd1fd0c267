/*
 * Runs the tenders of the till (cash, bank card, named card keys and IOU) against a test database
 * and checks what each one leaves on the sale. A test opens a sale, queues the boxes and messages
 * it expects in ScriptedPrompt, calls the tender, and then compares the grid line, the stored
 * SalesLines row, the amount due and the recorded CloseSale calls. Prompts have to be queued
 * before the tender runs and in the order they will appear. The card tests add a scripted terminal
 * and its window, and also follow the CardPayments record that exists between sending an amount
 * and booking it.
 */
#include "devices/BAXIClass.h"
#include "sales/Codes.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "sale/MainWindowRoutines.h"
#include "base/NumberText.h"
#include "tender/PaymentMenu.h"
#include "salemodel/OpenSale.h"
#include "salemodel/ReceiptLineHub.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "tender/Tenders.h"
#include "TerminalScript.h"
#include "TestClock.h"
#include "TillDatabase.h"
#include "salemodel/SaleModel.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

namespace br {
namespace {

// The stored row of a tender line, as far as a tender writes it.
struct TenderRow
{
    QString productID;
    QString description;
    // Price keeps the sign of the amount typed and Amount has the opposite sign, because Qty is
    // -1: 500 in cash is stored as Price 500 and Amount -500.
    double price;
    double amount;
    int transType;
    // The default lets the expected rows of kroner tenders leave the currency out; only foreign
    // cash and the stray-code test name one.
    QString cur = QStringLiteral("NOK");
};

// An open sale on a fresh till: one stored line (number 1) and an amount
// due; the sale screen's routines are recorded (CloseSale among them), the
// currency buttons run the tenders' own handler.
class TendersTest : public ::testing::Test
{
protected:
    TendersTest() : prompts(script)
    {
        // The main form is global and outlives a test, so it is reset here and again in the
        // destructor to keep one test's sale out of the next.
        resetFrmMain();
        recorder.replace(routines::OptionCur_Click, [](qint16 index) { OptionCur_Click(index); });
    }
    // The destructor body runs before the members are destroyed, so the form is reset while the
    // database, the prompts and the recorder still exist.
    ~TendersTest() override { resetFrmMain(); }

    FrmMain &w() { return frmMain(); }

    // The line text, SaleTotal and the amount due are set separately and must agree; the line
    // itself carries the amount only as formatted text. Rows the tests add afterwards start at
    // line number 2.
    void openSale(double due)
    {
        AddReceiptLine(ReceiptLine::Text, QString(), QStringLiteral("Kaffe"), formatFixed(due, 2), QStringLiteral(" "));
        gs().SaleTotal = due;
        // The br:: is needed because this method hides the namespace function of the same name.
        br::openSale().setAmountDue(due);
    }

    // An answer of nullopt stands for Escape, while "0" is a real amount. The default text is
    // checked too, since it shows what the tender believes is due.
    void expectAmount(const char *prompt, const char *title, const char *defaultText, std::optional<QString> answer)
    {
        script.expectInput(prompt, std::move(answer)).withTitle(title).withDefault(defaultText);
    }

    // The tender rows of the sale, in order.
    std::vector<TenderRow> tenderRows()
    {
        std::vector<TenderRow> rows;
        // Qty = -1 is what tells a tender row from a goods row, and the order by LineNo lets
        // expectRows compare by position.
        auto rs = till.db().OpenRecordset("SELECT * FROM SalesLines WHERE Qty = -1 ORDER BY LineNo",
                                          std::vector<Value>{}, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            // These checks hold for every tender row whatever the test, so they sit here and not
            // in TenderRow.
            EXPECT_EQ(rs->value("SalesID").toText(), w().tbSalesID.text());
            EXPECT_EQ(rs->value("Qty").toDouble(), -1);
            EXPECT_EQ(rs->value("Discount").toDouble(), 0);
            EXPECT_EQ(rs->value("SalesDate").toInteger(), 20240203);
            rows.push_back({rs->value("ProductID").toText(), rs->value("Description").toText(),
                            rs->value("Price").toDouble(), rs->value("Amount").toDouble(),
                            int(rs->value("TransType").toInteger()), rs->value("CUR").toText()});
        }
        return rows;
    }

    void expectRows(const std::vector<TenderRow> &expected)
    {
        const std::vector<TenderRow> rows = tenderRows();
        // ASSERT leaves only this helper, which keeps the loop below from indexing past the
        // shorter list; the calling test goes on after the failure.
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].productID, expected[i].productID);
            EXPECT_EQ(rows[i].description, expected[i].description);
            EXPECT_DOUBLE_EQ(rows[i].price, expected[i].price);
            EXPECT_DOUBLE_EQ(rows[i].amount, expected[i].amount);
            EXPECT_EQ(rows[i].transType, expected[i].transType);
            EXPECT_EQ(rows[i].cur, expected[i].cur);
        }
    }

    // The grid row of the last line: text, amount, marker.
    QStringList lastGridRow()
    {
        const QStringList cells = w().GridReceipt.rowTexts(w().GridReceipt.rows() - 1);
        // The first two cells are dropped, so callers compare just the three that a tender sets.
        return cells.mid(2);
    }

    // CloseSale is recorded and not run in this fixture, so after a full payment the sale is still
    // on the screen and its due, paid total and rows can be read.
    qsizetype closes() const { return recorder.calls.count("CloseSale"); }

    // There is no WHERE, so this relies on the test having a single row in Sales.
    qint64 salesType() { return till.scalar("SELECT SalesType FROM Sales").toInteger(); }

    test::TillDatabase till;
    TestClock clock;
    // Members are built in this order and destroyed in reverse. ScopedPrompt is given the script,
    // so the script must stay declared before it.
    ScriptedPrompt script;
    ScopedPrompt prompts;
    test::RoutineRecorder recorder;
};

// 420 less 500 leaves -80 due, the change to hand back, and anything at or below zero due asks for
// the close. The goods line is number 1, so the tender row gets number 2.
TEST_F(TendersTest, CashInKronerShowsAndStoresTheTenderAndClosesWhenPaid)
{
    openSale(420);
    expectAmount("Kontanter (NOK):", "BETALING", "420,00", "500");
    EditCash();

    EXPECT_EQ(lastGridRow(), (QStringList{"Kontanter (NOK 500)", "   500,00", "  -"}));
    EXPECT_EQ(br::openSale().paidTotal(), 500);
    EXPECT_EQ(br::openSale().amountDue(), -80);
    EXPECT_EQ(w().tbTotalAmount.text(), "-80,00");
    expectRows({{"Kontant", "Kontant", 500, -500, 10}});
    EXPECT_EQ(till.scalar("SELECT LineNo FROM SalesLines WHERE TransType = 10").toInteger(), 2)
        << "the row carries the number its grid row shows";
    EXPECT_EQ(closes(), 1);
}

TEST_F(TendersTest, CashPromptOffersTheDueAmountUnlessNoCashTotalIsOne)
{
    // No goods line is needed here, since the box takes its default from the amount due. Each
    // round is answered with Escape, so the 420 still stands for the next setting.
    br::openSale().setAmountDue(420);
    for (const auto &[setting, offered] : std::vector<std::pair<const char *, const char *>>{
             {"1", "0,00"}, {"", "420,00"}, {"2", "420,00"}, {"ja", "420,00"}}) {
        gs().NoCashTotal = setting;
        expectAmount("Kontanter (NOK):", "BETALING", offered, std::nullopt);
        EditCash();
        script.verify();
    }
}

// Escape in any amount box leaves the sale as it was: no line, no row, no close.
TEST_F(TendersTest, EscapeInAnAmountBoxStoresNothing)
{
    // A named key without a name in the options does nothing, so without this the last case would
    // show no box to escape from.
    till.setOption("Card1Name", QStringLiteral("Gavekort"));
    struct Case
    {
        const char *prompt;
        void (*tender)();
        bool terminal;
    } cases[] = {
        {"Kontanter (NOK):", EditCash, false},
        {"Belast bankkort med:", EditBank, false},
        {"Belast bankkort med:", EditBank, true},
        {"Belast Gavekort med:", EditCard1, false},
    };
    openSale(420);
    const int rows = w().GridReceipt.rows();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prompt);
        gs().BAXIEnabled = c.terminal;
        // Title and default are left out because the named keys use another title than cash and
        // bank. The box for Card1 also goes on with a sign hint after this text.
        script.expectInput(c.prompt, std::nullopt);
        c.tender();
        script.verify();
        EXPECT_EQ(w().GridReceipt.rows(), rows);
        EXPECT_EQ(br::openSale().amountDue(), 420);
        EXPECT_EQ(br::openSale().paidTotal(), 0);
    }
    expectRows({});
    // Escape comes before the card payment is recorded, so even the case with the terminal
    // switched on leaves no record.
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM CardPayments").toInteger(), 0);
    EXPECT_EQ(closes(), 0);
}

// With a rate of 10, the 1000 due is shown as 100 EUR, and the 100 typed is turned back into 1000
// kroner for the grid, Price and Amount. The foreign amount survives only in the texts and the
// currency code.
TEST_F(TendersTest, ForeignCashIsConvertedWhenTakenAndTheTillReturnsToKroner)
{
    till.setOption("RateEUR", 10.0);
    openSale(1000);
    // Setting the option runs OptionCur_Click through the recorder's replacement. Index 0 is NOK,
    // 1 is EUR and 2 is USD.
    w().OptionCur[1].setValue(true);
    EXPECT_EQ(gs().CurrencyCode, "EUR");
    EXPECT_EQ(w().tbTotalAmount.text(), "100,00");

    expectAmount("Kontanter (EUR):", "BETALING", "100,00", "100");
    EditCash();
    EXPECT_EQ(lastGridRow(), (QStringList{"Kontanter (EUR 100)", "  1000,00", "  -"}));
    expectRows({{"Kontant", "Kontant (EUR 100)", 1000, -1000, 10, "EUR"}});
    // The next tender must start in kroner, so taking the cash has to move both the button and the
    // currency code back.
    EXPECT_TRUE(w().OptionCur[0].value());
    EXPECT_EQ(gs().CurrencyCode, "NOK");
    EXPECT_EQ(closes(), 1);
}

// At rate 1 the amount goes through unchanged, and the stored description stays plain "Kontant"
// without the foreign amount; only the grid text and the CUR column say USD. 100 less 40,50 leaves
// 59,50, so nothing closes.
TEST_F(TendersTest, ARateOfOneConvertsNothingButNamesTheCurrency)
{
    till.setOption("RateUSD", 1.0);
    openSale(100);
    w().OptionCur[2].setValue(true);
    expectAmount("Kontanter (USD):", "BETALING", "100,00", "40,5");
    EditCash();
    EXPECT_EQ(lastGridRow(), (QStringList{"Kontanter (USD 40,5)", "    40,50", "  -"}));
    expectRows({{"Kontant", "Kontant", 40.5, -40.5, 10, "USD"}});
    EXPECT_EQ(closes(), 0);
}

TEST_F(TendersTest, ForeignCashWithoutAUsableRateIsRefused)
{
    for (double rate : {0.0, -2.0}) {
        // The currency is picked while its rate is valid and the rate is spoiled afterwards, so
        // the refusal must come from EditCash reading the rate again when the cash is taken. No
        // amount box is queued, because the refusal comes before it.
        till.setOption("RateEUR", 5.0);
        w().OptionCur[1].setValue(true);
        till.setOption("RateEUR", rate);
        script.expectMessage("Kursen for EUR mangler eller er ugyldig. Kontant i EUR kan ikke tas imot.", MsgResult::OK)
            .withIcon(MsgIcon::Exclamation)
            .withTitle("Kasse 1");
        EditCash();
        script.verify();
        // Going back to kroner after the refusal keeps the till from being stuck in a currency it
        // cannot take, and gives the second round the same start.
        EXPECT_EQ(gs().CurrencyCode, "NOK");
        EXPECT_TRUE(w().OptionCur[0].value());
    }
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM SalesLines").toInteger(), 0);
}

// 10 less 9,996 leaves 0,004, which is under 0,005 and closes the sale; 10 less 9,994 leaves 0,006
// and keeps it open.
TEST_F(TendersTest, LessThanHalfAnOreLeftCountsAsPaid)
{
    for (const auto &[paid, closed] : std::vector<std::pair<const char *, bool>>{{"9,996", true}, {"9,994", false}}) {
        // This empties the recorded calls, so that closes() counts the current round alone.
        recorder.take();
        br::openSale().setAmountDue(10);
        expectAmount("Kontanter (NOK):", "BETALING", "10,00", paid);
        EditCash();
        EXPECT_EQ(closes(), closed ? 1 : 0) << paid;
    }
}

// The till rounds cash to whole kroner. A part payment settles the rounding
// of what was due then; a line added after it is due as the close settles
// the sale (the rounded total less what is paid), not on top of the earlier
// rounding.
TEST_F(TendersTest, ALineAfterAPartPaymentIsDueAsTheCloseSettlesIt)
{
    // With this setting 1007,50 is offered as 1008, and after 1000 is paid 8 remains.
    till.setOption(QStringLiteral("RoundOff"), 3);
    openSale(1007.50);
    expectAmount("Kontanter (NOK):", "BETALING", "1008,00", "1000");
    EditCash();
    EXPECT_EQ(w().tbTotalAmount.text(), "8,00");
    EXPECT_EQ(closes(), 0);

    // The total and the due are raised by the same amount. 1007,50 + 49,90 = 1057,40, rounded to
    // 1057, less 1000 gives 57. Adding the line to the 8 already rounded would give 57,90 and
    // charge the earlier rounding twice.
    gs().SaleTotal += 49.90;
    br::openSale().addToDue(49.90);
    EXPECT_DOUBLE_EQ(br::openSale().amountDue(), 57) << "1057,40 rounds to 1057, of which 1000 is paid";
    expectAmount("Kontanter (NOK):", "BETALING", "57,00", "57");
    EditCash();
    EXPECT_EQ(w().tbTotalAmount.text(), "0,00");
    EXPECT_EQ(closes(), 1);
}

TEST_F(TendersTest, ATenderOnAnEmptySaleOpensItAndClosesItAtOnce)
{
    expectAmount("Kontanter (NOK):", "BETALING", "0,00", QStringLiteral("0"));
    EditCash();
    EXPECT_NE(w().tbSalesID.text(), "<new>");
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM Sales").toInteger(), 1);
    EXPECT_EQ(till.scalar("SELECT LineNo FROM SalesLines").toInteger(), 1);
    EXPECT_EQ(closes(), 1);
}

TEST_F(TendersTest, BankCardWithoutTheTerminalIsBookedAsBankCard)
{
    openSale(500);
    // Two ways around the terminal: it is switched off, or it is on but the amount is 0, which
    // leaves nothing to charge. Both are booked as type 12.
    for (const auto &[enabled, typed] : std::vector<std::pair<bool, const char *>>{{false, "250,50"}, {true, "0"}}) {
        gs().BAXIEnabled = enabled;
        // The first round leaves 249,50 due, so the due is put back to make the box offer 500,00
        // again.
        br::openSale().setAmountDue(500);
        expectAmount("Belast bankkort med:", "BETALING", "500,00", typed);
        EditBank(); // no terminal window is expected
        script.verify();
    }
    expectRows({{"Bankkort", "Bankkort", 250.5, -250.5, 12}, {"Bankkort", "Bankkort", 0, 0, 12}});
    EXPECT_EQ(closes(), 0);
}

// A bank card through the terminal simulator.
class BankCardTest : public TendersTest
{
protected:
    // Members are built before this body runs, so the scripted terminal is in place before a
    // payment can start. The goods line added here is the one grid row that expectNothingBooked
    // allows.
    BankCardTest()
    {
        gs().BAXIEnabled = true;
        gs().CardTerminal = QStringLiteral("Simulator");
        openSale(500);
    }

    // The amount box and the terminal window; what the test queues next comes after them.
    void expectPayment(const char *typed)
    {
        // The amount box has to be queued before the window, since the terminal is started only
        // once an amount is accepted.
        expectAmount("Belast bankkort med:", "BETALING", "500,00", typed);
        window.expectIn(script);
    }

    // A payment the terminal turned down still leaves a trace on the sale: a zero line of type 0
    // that changes neither the due nor the sale type. Compare expectNothingBooked, where not even
    // that line is written.
    void expectNoTransaction()
    {
        EXPECT_EQ(lastGridRow(), (QStringList{"Ingen transaksjon", "     0,00", "  -"}));
        expectRows({{"Bankkort", "Ingen transaksjon", 0, 0, 0}});
        EXPECT_EQ(br::openSale().amountDue(), 500);
        EXPECT_EQ(salesType(), 0);
        EXPECT_EQ(closes(), 0);
        EXPECT_EQ(cardPayments(), QStringList()) << "no record is left of a payment not approved";
    }

    // The records of card payments not yet booked: state, amount, sale, type, card, reference.
    QStringList cardPayments()
    {
        // Each record comes back as one string with its columns joined by "|" and nulls shown as
        // <null>, so an empty list means no record is left.
        return till.rows("SELECT State, Amount, SalesID, TransType, Card, Reference FROM CardPayments");
    }

    // For payments that end without any line: a terminal that stayed silent, or a till with no
    // usable terminal module. The single grid row is the goods line.
    void expectNothingBooked()
    {
        EXPECT_TRUE(tenderRows().empty());
        EXPECT_EQ(cardPayments(), QStringList());
        EXPECT_EQ(w().GridReceipt.rows(), 1);
        EXPECT_EQ(br::openSale().amountDue(), 500);
        EXPECT_EQ(br::openSale().paidTotal(), 0);
        EXPECT_EQ(closes(), 0);
    }

    void expectNoTransactionMessage()
    {
        script.expectMessage("Ingen transaksjon på kort.", MsgResult::OK)
            .withIcon(MsgIcon::Exclamation)
            .withTitle("Kasse 1");
    }

    void expectTimeOutMessage()
    {
        script.expectMessage("Betalingsterminalen svarte ikke i tide.", MsgResult::OK)
            .withIcon(MsgIcon::Exclamation)
            .withTitle("Kasse 1");
    }

    test::TerminalScript terminal;
    test::TerminalWindow window;
};

struct IssuerCase
{
    qint32 issuer;
    int transType;
    const char *cardName;
};

class Issuer : public BankCardTest, public ::testing::WithParamInterface<IssuerCase>
{
};

// An approval is booked with the type and name of the card's issuer, followed by the reference.
// The sale is marked completed as soon as money has been taken, even in part, while the close
// still waits until nothing is due.
TEST_P(Issuer, AnApprovalNamesTheCardAndMarksTheSaleCompletedAtOnce)
{
    terminal.settings.issuer = GetParam().issuer;
    expectPayment("250,50");
    EditBank();

    const QString text = QString::fromUtf8(GetParam().cardName) + ", 123456000789";
    EXPECT_EQ(lastGridRow(), (QStringList{text, "   250,50", "  -"}));
    expectRows({{"Bankkort", text, 250.5, -250.5, GetParam().transType}});
    // The terminal gets the amount in whole øre, so 250,50 is sent as 25050, and it must be sent
    // exactly once.
    EXPECT_EQ(terminal.journal().count("TransferAmount_V2(0000,48,25050,48,0,48,0,,)"), 1);
    EXPECT_EQ(salesType(), code(SalesTypeCode::Completed)) << "completed although 249,50 is still due";
    EXPECT_EQ(br::openSale().amountDue(), 249.5);
    EXPECT_EQ(closes(), 0);
    EXPECT_TRUE(gs().BAXIClient) << "the client is kept until the next payment";
    EXPECT_EQ(cardPayments(), QStringList()) << "the booking takes the payment's record with it";
}

// The type follows the issuer, and several issuers share one: 14, 4 and 9 all give 23, while 1 and
// 16 give 12, the same type as a bank card booked without the terminal. The card name starts with
// the issuer in two digits.
INSTANTIATE_TEST_SUITE_P(Cases, Issuer,
                         ::testing::Values(IssuerCase{3, 22, "03 Visa"}, IssuerCase{14, 23, "14 Maestro"},
                                           IssuerCase{4, 23, "04 Eurocard"}, IssuerCase{9, 23, "09 GE Kapital"},
                                           IssuerCase{6, 24, "06 Diners Club"},
                                           IssuerCase{5, 25, "05 American Express"},
                                           IssuerCase{1, 12, "01 Norske bankkort"},
                                           IssuerCase{16, 12, "16 Annet kort"}));

TEST_F(BankCardTest, AnApprovalOfTheWholeAmountClosesTheSale)
{
    expectPayment("500");
    EditBank();
    EXPECT_EQ(br::openSale().amountDue(), 0);
    EXPECT_EQ(closes(), 1);
}

TEST_F(BankCardTest, ADeclinedCardBooksNoTransaction)
{
    terminal.settings.answer = BaxiSimulatorSettings::Answer::Declined;
    expectPayment("500");
    expectNoTransactionMessage();
    EditBank();
    expectNoTransaction();
}

// The specific reason is told first and the general message follows, so the two must be queued in
// this order.
TEST_F(BankCardTest, ACardThatIsNoPaymentCardIsSaidSoAndBooksNoTransaction)
{
    terminal.settings.answer = BaxiSimulatorSettings::Answer::NotPaymentCard;
    expectPayment("500");
    script.expectMessage("Kortet er ikke et betalingskort.", MsgResult::OK);
    expectNoTransactionMessage();
    EditBank();
    expectNoTransaction();
}

// The operator leaves the terminal window while the terminal waits for the
// PIN: by Cancel, or by closing the window (its frame, Alt+F4). Either asks
// the terminal to cancel, and its report books no transaction at once; the
// payment never waits on unseen until the bound.
class LeavingTheTerminalWindow : public BankCardTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(LeavingTheTerminalWindow, CancelsAtTheTerminalAndBooksNoTransaction)
{
    const bool byFrame = GetParam();
    // The terminal gives no answer of its own, so the payment can end early only through the
    // operator leaving the window.
    terminal.settings.answer = BaxiSimulatorSettings::Answer::None;
    window.onText = [byFrame](FrmBAXI &w, const QString &text) {
        // The callback runs for each text the window shows; acting only on the PIN text makes the
        // cancel come when the terminal is already at work.
        if (text != QLatin1String("TAST PIN"))
            return;
        if (byFrame)
            w.closeByFrame();
        else
            w.CancelButton.press();
    };
    const QDateTime start = clock.now();
    expectPayment("500");
    expectNoTransactionMessage();
    EditBank();
    // Both ways out must send the same single cancel request, after which the terminal's own
    // report ends the payment.
    EXPECT_EQ(terminal.journal().count("Administration(12594,0000)"), 1);
    expectNoTransaction();
    // Ten seconds is far below the default bound of 120, so a payment that merely ran into the
    // bound would fail here.
    EXPECT_LT(start.msecsTo(clock.now()), 10000) << "the payment ended with the terminal's report";
}

INSTANTIATE_TEST_SUITE_P(Cases, LeavingTheTerminalWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "ClosedByItsFrame" : "CancelButton";
                         });

TEST_F(BankCardTest, ATerminalThatDoesNotAnswerIsCancelledOnTheBoundAndNothingIsBooked)
{
    // Silent after the amount; one terminal answers the cancel, one not even that.
    for (bool answersCancel : {true, false}) {
        SCOPED_TRACE(answersCancel);
        terminal.settings.answer = BaxiSimulatorSettings::Answer::None;
        terminal.settings.answerCancel = answersCancel;
        // Time is measured on the test clock. A terminal that answers the cancel ends the wait
        // within about two seconds of the bound; a silent one is given TerminalCancelGrace on top
        // before the till gives up.
        const QDateTime start = clock.now();
        expectPayment("500");
        expectTimeOutMessage();
        EditBank();
        script.verify();

        const double waited = start.msecsTo(clock.now()) / 1000.0;
        EXPECT_GE(waited, 120.0) << "the default bound";
        EXPECT_LE(waited, answersCancel ? 122.0 : 120.0 + TerminalCancelGrace + 2.0);
        EXPECT_EQ(terminal.journal().count("Administration(12594,0000)"), 1);
        // The module has to be closed even when the terminal never reported, or it would be left
        // open for the next payment.
        EXPECT_EQ(terminal.journal().last(), "Close");
        expectNothingBooked();
    }
}

TEST_F(BankCardTest, AnApprovalThatComesAfterTheCancelOnTheBoundIsBooked)
{
    // The bound passes at 5 seconds and the cancel goes unanswered, then the approval comes at
    // about 8, still within the grace time. The card has been charged by then, so the payment must
    // be booked in spite of the cancel.
    gs().BAXITimeout = QStringLiteral("5");
    terminal.settings.answerCancel = false;
    terminal.settings.answerDelay = 8;
    expectPayment("500");
    EditBank();
    expectRows({{"Bankkort", "03 Visa, 123456000789", 500, -500, 22}});
    EXPECT_EQ(closes(), 1);
}

TEST_F(BankCardTest, AModuleThatDoesNotOpenBooksNoTransaction)
{
    terminal.settings.openResult = 0;
    expectPayment("500");
    expectNoTransactionMessage();
    EditBank();
    // No transfer is sent after the failed open, but the module is still closed.
    EXPECT_EQ(terminal.journal(), (QStringList{"Open", "Close"}));
    expectNoTransaction();
}

TEST_F(BankCardTest, ATillWithoutItsTerminalModuleRefusesTheCardAndBooksNothing)
{
    const QString sale = w().tbSalesID.text();
    // An empty setting and a name the till has no module for get different messages, and both are
    // refused after the amount box and before the terminal window.
    for (const auto &[setting, said] : std::vector<std::pair<const char *, const char *>>{
             {"", "Ingen betalingsterminal er satt opp på denne kassen"},
             {"Nets", "Betalingsterminalen 'Nets' som er satt opp på denne kassen"}}) {
        SCOPED_TRACE(setting);
        gs().CardTerminal = QString::fromUtf8(setting);
        expectAmount("Belast bankkort med:", "BETALING", "500,00", "500");
        script.expectMessage(QString::fromUtf8(said), MsgResult::OK).withIcon(MsgIcon::Exclamation).withTitle("Kasse 1");
        EditBank(); // no terminal window is expected
        script.verify();
        EXPECT_TRUE(terminal.made.empty()) << "no module is made, not even the simulator";
        expectNothingBooked();
        EXPECT_EQ(salesType(), 0);
        EXPECT_EQ(w().tbSalesID.text(), sale) << "the sale stays open";
    }
}

// Before the amount goes to the terminal the payment is recorded with its
// sale and what the sale owes, so that a stop while the terminal works is
// told at the next start and an approval is held against that due.
TEST_F(BankCardTest, ThePaymentStandsRecordedWhileTheTerminalWorks)
{
    // The record is gone once EditBank returns, so it has to be copied from inside the window's
    // callback while the terminal waits for the PIN.
    QStringList whileWorking;
    Value dueWhileWorking;
    window.onText = [&](FrmBAXI &, const QString &text) {
        if (text == QLatin1String("TAST PIN")) {
            whileWorking = cardPayments();
            dueWhileWorking = till.scalar("SELECT Due FROM CardPayments");
        }
    };
    expectPayment("300");
    EditBank();
    // State 0 means sent and not yet answered, so type, card and reference are still null. State
    // 1, with all three filled in, is seen in the test of an approval that cannot be stored.
    EXPECT_EQ(whileWorking, QStringList{"0|300|" + w().tbSalesID.text() + "|<null>|<null>|<null>"});
    EXPECT_EQ(dueWhileWorking, Value(500.0)) << "what the sale owed, not what was sent";
    EXPECT_EQ(cardPayments(), QStringList());
}

// A payment the till cannot record is never sent: no money is taken that
// the till could lose track of.
TEST_F(BankCardTest, APaymentThatCannotBeRecordedIsNotSentToTheTerminal)
{
    // Without the table the insert fails, which must stop the payment before a terminal module is
    // made.
    till.db().DeleteTable("CardPayments");
    expectAmount("Belast bankkort med:", "BETALING", "500,00", "500");
    script.expectMessage("Kortbetalingen kan ikke startes: kassen får ikke lagret den.\nFeil nr. 3078", MsgResult::OK)
        .withIcon(MsgIcon::Critical)
        .withTitle("Kasse 1");
    EditBank(); // no terminal window is expected
    script.verify();
    EXPECT_TRUE(terminal.made.empty());
    // expectNothingBooked cannot be used here because it reads the table that was just dropped.
    EXPECT_TRUE(tenderRows().empty());
    EXPECT_EQ(closes(), 0);
}

// The terminal approved, but the tender cannot be stored: while the operator
// is asked, the approval stands recorded; Retry books it once the database
// takes it, Cancel says it must be undone on the terminal and drops it.
TEST_F(BankCardTest, AnApprovalTheTillCannotStoreIsTriedAgainOrToldToBeUndone)
{
    for (bool retryWorks : {true, false}) {
        SCOPED_TRACE(retryWorks ? "retry works" : "cancelled");
        // The trigger refuses only rows of type 22, the simulator's Visa approval, so the tender
        // fails while the CardPayments record can still be written. Creating it again in the
        // second round works because the first round dropped it.
        till.db().Execute("CREATE TRIGGER RefuseCard BEFORE INSERT ON SalesLines WHEN NEW.TransType = 22 "
                          "BEGIN SELECT RAISE(ABORT, 'Disken er full'); END");
        // The first round ends fully paid, so the second needs its due back.
        br::openSale().setAmountDue(500);
        expectPayment("500");
        const QString approval = "1|500|" + w().tbSalesID.text() + "|22|03 Visa|123456000789";
        // One failed attempt shows two messages, the storage error and then the question. The flag
        // is captured by value because the callback runs later, inside EditBank, when this
        // lambda's parameters are gone.
        const auto askAgain = [&](MsgResult answer, bool unblock) {
            script.expectMessage(TenderNotStored + "\nFeil nr.", MsgResult::OK).withIcon(MsgIcon::Critical);
            script
                .expectMessage("Kortbetalingen på 500,00 er godkjent på terminalen, men er ikke lagret i kassen.\n\n"
                               "Prøv igjen?",
                               answer)
                .withButtons(MsgButtons::RetryCancel)
                .whileShown([&, unblock] {
                    EXPECT_EQ(cardPayments(), QStringList{approval});
                    if (unblock)
                        till.db().Execute("DROP TRIGGER RefuseCard");
                });
        };
        // In the first round the trigger is dropped while the question is up, so Retry books the
        // payment. In the second it stays, Retry fails again, and the next question is answered
        // with Cancel.
        askAgain(MsgResult::Retry, retryWorks);
        if (!retryWorks) {
            askAgain(MsgResult::Cancel, false);
            script.expectMessage("Kortbetalingen på 500,00 er ikke bokført i kassen. Den må annulleres på terminalen.",
                                 MsgResult::OK);
        }
        EditBank();
        script.verify();
        EXPECT_EQ(cardPayments(), QStringList());
        if (retryWorks) {
            expectRows({{"Bankkort", "03 Visa, 123456000789", 500, -500, 22}});
            EXPECT_EQ(closes(), 1);
        } else {
            EXPECT_EQ(tenderRows().size(), 1u) << "only the booking of the first round";
            till.db().Execute("DROP TRIGGER RefuseCard");
        }
    }
}

// The simulator as a shop sets it up: named in the settings, its answers in
// baxi.ini of the data folder.
TEST_F(TendersTest, TheConfiguredSimulatorAnswersFromItsFileInTheDataFolder)
{
    QFile file(QDir(gs().Datapath).filePath("Baxi.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // This test has no TerminalScript, so the answers must come from the file: issuer 5 gives type
    // 25 and "05 American Express", and the reference 777 ends the text.
    file.write("[Simulator]\r\nAnswer=Approved\r\nIssuer=5\r\nReference=777\r\nReadyDelay=0.2\r\nAnswerDelay=0.5\r\n");
    file.close();
    gs().BAXIEnabled = true;
    gs().CardTerminal = QStringLiteral("Simulator");
    openSale(500);
    // The plain fixture has no terminal window of its own, so the test brings one.
    test::TerminalWindow window;
    expectAmount("Belast bankkort med:", "BETALING", "500,00", "500");
    window.expectIn(script);
    EditBank();
    expectRows({{"Bankkort", "05 American Express, 777", 500, -500, 25}});
    EXPECT_EQ(window.texts.last(), "GODKJENT");
    EXPECT_EQ(salesType(), code(SalesTypeCode::Completed));
    EXPECT_EQ(closes(), 1);
}

struct KeyCase
{
    const char *name;
    void (*tender)();
    const char *nameColumn;
    Value keyName;
    int transType; // 0: the key does nothing
    // True for the keys whose box explains that plus takes a payment and minus issues a voucher.
    bool signHint;
};

class NamedKey : public TendersTest, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P(NamedKey, TakesItsNameFromOptionsOrDoesNothing)
{
    const KeyCase &c = GetParam();
    till.setOption(c.nameColumn, c.keyName);
    openSale(300);
    // For a key that does nothing no box is queued, so the checks after the call look only for an
    // untouched sale.
    if (c.transType != 0) {
        const QString name = c.keyName.toText();
        QString prompt = "Belast " + name + " med:";
        if (c.signHint)
            prompt += "\n\n('+' ved betaling og '-' ved utstedelse)";
        script.expectInput(prompt, QStringLiteral("300")).withTitle("Kasse 1").withDefault("300,00");
    }
    c.tender();
    if (c.transType == 0) {
        EXPECT_EQ(w().GridReceipt.rows(), 1);
        EXPECT_TRUE(tenderRows().empty());
        return;
    }
    EXPECT_EQ(lastGridRow(), (QStringList{c.keyName.toText(), "   300,00", "  -"}));
    expectRows({{c.keyName.toText(), c.keyName.toText(), 300, -300, c.transType}});
    EXPECT_EQ(closes(), 1);
}

// The shortest name that counts differs by key: one letter is too short for Card5 and IOU but
// enough for Card6 and Card7. An empty or null name switches a key off. The menu entries must
// behave like the key they belong to.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedKey,
    ::testing::Values(KeyCase{"Card1", EditCard1, "Card1Name", Value("Gavekort"), 21, true},
                      KeyCase{"Card2", EditCard2, "Card2Name", Value("Visa"), 22, false},
                      KeyCase{"Card5", EditCard5, "Card5Name", Value("Amex"), 25, false},
                      KeyCase{"Card5Short", EditCard5, "Card5Name", Value("A"), 0, false},
                      KeyCase{"Card6Short", EditCard6, "Card6Name", Value("K"), 26, false},
                      KeyCase{"Card7Short", EditCard7, "Card7Name", Value("R"), 27, false},
                      KeyCase{"Card7Empty", EditCard7, "Card7Name", Value(""), 0, false},
                      KeyCase{"Card3Null", EditCard3, "Card3Name", Value::null(), 0, false},
                      KeyCase{"IOU", EditIOU, "IOUName", Value("Tilgodelapp"), 16, true},
                      KeyCase{"IOUShort", EditIOU, "IOUName", Value("T"), 0, false},
                      KeyCase{"MenuCard4", mnuProcCtrlF4_Click, "Card4Name", Value("Bonus"), 24, false},
                      KeyCase{"MenuCard2Null", mnuProcCtrlF2_Click, "Card2Name", Value::null(), 0, false},
                      KeyCase{"MenuIOU", mnuProcIOU_Click, "IOUName", Value("Tilgodelapp"), 16, true}),
    [](const auto &info) { return std::string(info.param.name); });

// The reference is asked once the amount is taken and replaces the key's name as description only,
// not as ProductID. An empty answer is stored as a single space and does not fall back to the
// name.
TEST_F(TendersTest, AReferenceAskedAfterTheLineBecomesTheDescription)
{
    till.setOption("Card3Name", "Rekvisisjon");
    till.setOption("Card3Ref", -1);
    till.setOption("Card4Name", "Faktura");
    till.setOption("Card4Ref", 1); // only True (-1) switches it on
    openSale(300);
    for (const std::optional<QString> &answer : {std::optional<QString>("PO-77"), std::optional<QString>("")}) {
        script.expectInput("Belast Rekvisisjon med:", QStringLiteral("100")).withTitle("Kasse 1");
        script.expectInput("Referanse for Rekvisisjon", answer).withTitle("Referanse").withDefault("");
        EditCard3();
    }
    script.expectInput("Belast Faktura med:", QStringLiteral("100")).withTitle("Kasse 1");
    EditCard4();
    expectRows({{"Rekvisisjon", "PO-77", 100, -100, 23},
                {"Rekvisisjon", " ", 100, -100, 23},
                {"Faktura", "Faktura", 100, -100, 24}});
}

// Paying -50 on 300 gives 300 + 50 = 350 due and a paid total of -50. The row's signs turn as
// well: Price -50 and Amount 50.
TEST_F(TendersTest, ANegativeAmountIssuesAVoucherAndRaisesTheAmountDue)
{
    till.setOption("IOUName", "Tilgodelapp");
    till.setOption("IOURef", 0);
    openSale(300);
    gs().CurrencyCode = QStringLiteral("EUR"); // the named keys take kroner and store the code as they find it
    script.expectInput("Belast Tilgodelapp med:", QStringLiteral("-50"));
    EditIOU();
    EXPECT_EQ(br::openSale().amountDue(), 350);
    EXPECT_EQ(br::openSale().paidTotal(), -50);
    EXPECT_EQ(lastGridRow(), (QStringList{"Tilgodelapp", "   -50,00", "  -"}));
    expectRows({{"Tilgodelapp", "Tilgodelapp", -50, 50, 16, "EUR"}});
    EXPECT_EQ(closes(), 0);
}

TEST_F(TendersTest, TheButtonsAndTheCurrencyOption)
{
    // 100 kroner at rate 8 is 12,50 USD, and choosing kroner again must bring back the full
    // 100,00, so switching currency changes what is shown and not what is owed.
    till.setOption("RateUSD", 8.0);
    openSale(100);
    w().OptionCur[2].setValue(true);
    EXPECT_EQ(w().tbTotalAmount.text(), "12,50") << "the foreign amount due is not cash-rounded";
    w().OptionCur[0].setValue(true);
    EXPECT_EQ(gs().CurrencyCode, "NOK");
    EXPECT_EQ(w().tbTotalAmount.text(), "100,00");

    // The two buttons must lead to the same tenders as EditCash and EditBank. 10 paid by each
    // leaves 80 due, so the sale stays open with two tender rows.
    script.expectInput("Kontanter (NOK):", QStringLiteral("10"));
    cmdCash_Click();
    script.expectInput("Belast bankkort med:", QStringLiteral("10"));
    cmdBank_Click();
    EXPECT_EQ(tenderRows().size(), 2u);
}

} // namespace
} // namespace br
