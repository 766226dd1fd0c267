/*
 * Drives the tenders that put a sale on an account (credit, room charge) and the payments a
 * customer brings (advance, invoice) against a real till database, with the operator's answers
 * scripted. A test fills the customer boxes and, where it needs one, an open sale, queues the
 * questions it expects, and calls the tender. It then compares the grid, the stored SalesLines and
 * Sales rows, the open sale's totals and the recorded routine calls. The form and the global state
 * outlive a single test, so both are reset around each one.
 */
#include "tender/AccountTenders.h"
#include "sales/Codes.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "sale/MainWindowRoutines.h"
#include "base/NumberText.h"
#include "tender/PaymentMenu.h"
#include "salemodel/ReceiptLineHub.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "tender/Tenders.h"
#include "TestClock.h"
#include "TillDatabase.h"
#include "salemodel/SaleModel.h"

#include <gtest/gtest.h>

#include <optional>

namespace br {
namespace {

const QString CreditQuestion = QStringLiteral("Skal dette registreres på kreditt?");
const QString RoomQuestion = QStringLiteral("Skal dette registreres på rommet?");

// The stored account line of the sale.
struct Line
{
    QString productID, description;
    double qty, price, amount;
    int transType;
    // For an invoice payment this is the invoice number the operator typed, without its blanks.
    QString string1;
    double roomNumber;
    qint64 lineNo;
};

// A fresh till whose cash customer is 1; the sale's customer is 1001
// "Hansen AS" unless a test says otherwise. The customer search and the
// close of the sale are recorded, not run.
class AccountTendersTest : public ::testing::Test
{
protected:
    AccountTendersTest() : prompts(script)
    {
        resetFrmMain();
        // The members are built before this body runs, so the options cursor is already open for
        // editing.
        till.setOption("DefaultCustomerID", "1");
        // The blanks around the name show where it is trimmed: the grid and the credit line lose
        // them, while Sales keeps " Hansen AS " after an advance payment.
        setCustomer("1001", " Hansen AS ");
    }
    // Runs before the members are destroyed, so the form is reset while the till database is still
    // open.
    ~AccountTendersTest() override { resetFrmMain(); }

    FrmMain &w() { return frmMain(); }

    void setCustomer(const QString &number, const QString &name)
    {
        w().tbCustNo.setText(number);
        w().tbCustNm.setText(name);
    }

    // Hides br::openSale() inside the fixture, which is why the tests write the qualified name for
    // the sale itself. The line's amount is rounded to two decimals but the amount due is not:
    // 123.456 stays 123.456 in SaleTotal and amountDue, so the rounding is left to the tender
    // under test.
    void openSale(double due)
    {
        AddReceiptLine(ReceiptLine::Text, QString(), QStringLiteral("Kaffe"), formatFixed(due, 2), QStringLiteral(" "));
        gs().SaleTotal = due;
        br::openSale().setAmountDue(due);
    }

    void expectYesNo(const QString &question, MsgResult answer)
    {
        script.expectMessage(question, answer)
            .withButtons(MsgButtons::YesNo)
            .withIcon(MsgIcon::Question)
            .withTitle("Kasse 1");
    }

    // The one line of the given type.
    std::optional<Line> line(TransTypeCode type)
    {
        // Takes the first row of the type and does not check that it is the only one; tests that
        // care about the number of lines use lineCount().
        auto rs = till.db().OpenRecordset("SELECT * FROM SalesLines WHERE TransType = ?", {Value(code(type))},
                                          dbOpenSnapshot);
        if (rs->Eof())
            return std::nullopt;
        // What every account line must have in common is checked here, so each test that reads a
        // line also checks its sale, discount, currency and date.
        EXPECT_EQ(rs->value("SalesID").toText(), w().tbSalesID.text());
        EXPECT_EQ(rs->value("Discount").toDouble(), 0);
        EXPECT_EQ(rs->value("CUR").toText(), "NOK");
        EXPECT_EQ(rs->value("SalesDate").toInteger(), 20240203);
        return Line{rs->value("ProductID").toText(),   rs->value("Description").toText(),
                    rs->value("Qty").toDouble(),       rs->value("Price").toDouble(),
                    rs->value("Amount").toDouble(),    int(rs->value("TransType").toInteger()),
                    rs->value("String1").toText(),     rs->value("RoomNumber").toDouble(),
                    rs->value("LineNo").toInteger()};
    }

    // The column name is spliced into the SQL because a parameter can stand for a value only; the
    // sale's number is bound. The sale is the one whose number the form shows.
    QString sale(const char *column)
    {
        return till.scalar(QStringLiteral("SELECT %1 FROM Sales WHERE ID = ?").arg(QLatin1String(column)),
                           {Value(w().tbSalesID.text().toLongLong())})
            .toText();
    }

    // The texts of the last `count` grid rows (text, amount, marker).
    QList<QStringList> lastGridRows(int count)
    {
        // mid(2) drops the first two columns of the grid, so a row compares as its text, amount
        // and marker. The count must not exceed the rows in the grid.
        QList<QStringList> rows;
        for (int r = w().GridReceipt.rows() - count; r < w().GridReceipt.rows(); ++r)
            rows << w().GridReceipt.rowTexts(r).mid(2);
        return rows;
    }

    qsizetype closes() const { return recorder.calls.count("CloseSale"); }
    qint64 lineCount() { return till.scalar("SELECT COUNT(*) FROM SalesLines").toInteger(); }

    test::TillDatabase till;
    TestClock clock;
    // Declared before the ScopedPrompt that takes it: members are built in this order and
    // destroyed in reverse, so the script outlives its user.
    ScriptedPrompt script;
    ScopedPrompt prompts;
    test::RoutineRecorder recorder;
};

TEST_F(AccountTendersTest, CreditSaleBooksTheRoundedDueToTheCustomerWithItsReferences)
{
    // With -1 in these options the tender asks for the three references; the next test leaves them
    // alone and is asked for none.
    for (const char *column : {"CashRef", "ProjectRef", "YourRef"})
        till.setOption(column, -1);
    openSale(123.456);
    expectYesNo(CreditQuestion, MsgResult::Yes);
    // Three blanks and 129 letters show that trimming comes before cutting. Cut first, the 128
    // characters would be three blanks and 125 letters; trimmed first, 128 letters remain, which
    // is what OurRef must hold.
    script.expectInput("Vår referanse (128 tegn):\n(Dette brukes som referanse på fakturaen fra regnskapet, maks. 128 tegn)",
                       QStringLiteral("   ") + QString(129, 'r'))
        .withTitle("Betalingsinformasjon")
        .withDefault("");
    // Exactly 20 characters, the limit itself, must come through whole, while the 17 characters of
    // the next answer lose one.
    script.expectInput("Prosjektnummer (20 tegn):\n(Prosjektnummer som settes på bilaget)", QString(20, 'p'))
        .withTitle("Prosjekt");
    script.expectInput("Kundens referanse (16 tegn):\n(Settes på faktura)", QString(17, 'k'))
        .withTitle("Kundens referanse");
    cmdCredit_Click();
    script.verify();

    EXPECT_EQ(lastGridRows(2), (QList<QStringList>{{"Kreditt", "   123,46", "  -"}, {"1001HANSEN AS", "         ", "   "}}));
    const auto credit = line(TransTypeCode::Credit);
    ASSERT_TRUE(credit);
    EXPECT_EQ(credit->productID, "Kreditt");
    EXPECT_EQ(credit->description, "1001 HANSEN AS");
    EXPECT_EQ(credit->qty, -1);
    EXPECT_DOUBLE_EQ(credit->price, 123.46);
    // The amount is quantity times price, -1 × 123.46, so a credit line takes away what the goods
    // added.
    EXPECT_DOUBLE_EQ(credit->amount, -123.46);
    // openSale() already added the text line as number 1.
    EXPECT_EQ(credit->lineNo, 2) << "the number its grid row shows";
    EXPECT_EQ(br::openSale().amountDue(), 0);
    EXPECT_DOUBLE_EQ(br::openSale().paidTotal(), 123.46);
    EXPECT_EQ(w().tbTotalAmount.text(), "0,00");
    EXPECT_EQ(sale("CustomerID"), "1001");
    EXPECT_EQ(sale("SalesType"), "2");
    EXPECT_EQ(sale("OurRef"), QString(128, 'r'));
    EXPECT_EQ(sale("Project"), QString(20, 'p'));
    EXPECT_EQ(sale("YourRef"), QString(16, 'k'));
    EXPECT_TRUE(gs().IsCreditSale);
    EXPECT_EQ(closes(), 1);
}

TEST_F(AccountTendersTest, CreditSaleWithoutReferencesOrLinesStillBooksAndCloses)
{
    expectYesNo(CreditQuestion, MsgResult::Yes);
    cmdCredit_Click();
    script.verify();
    // A reference that was not asked for is stored as a single blank, not as Null.
    EXPECT_EQ(sale("OurRef"), " ");
    EXPECT_EQ(sale("Project"), " ");
    EXPECT_EQ(sale("YourRef"), " ");
    const auto credit = line(TransTypeCode::Credit);
    ASSERT_TRUE(credit);
    EXPECT_EQ(credit->amount, 0);
    // No goods were added, so the credit line of 0 is the sale's first line.
    EXPECT_EQ(credit->lineNo, 1);
    EXPECT_EQ(closes(), 1);
}

// Without a customer of its own each payment opens the customer search;
// what the search leaves decides whether it goes on.
TEST_F(AccountTendersTest, TheCustomerCheckOpensTheSearchAndStopsWithoutACustomer)
{
    // The credit and advance tenders stop for the cash customer as for a blank one. The invoice
    // payment stops for a blank customer only: left at customer 1 it goes on. The number " 1 "
    // shows that blanks around it do not hide the cash customer.
    struct Case
    {
        const char *label;
        void (*tender)();
        QString customer;
        bool picks;  // the search picks 20 "Berg"
        bool goesOn;
    } cases[] = {
        {"credit, cash customer, cancelled", cmdCredit_Click, "1", false, false},
        {"credit, blank, cancelled", cmdCredit_Click, "  ", false, false},
        {"credit, cash customer, picked", cmdCredit_Click, "1", true, true},
        {"advance, cash customer, cancelled", EditAdvancePayment, " 1 ", false, false},
        {"invoice, cash customer, cancelled", EditInvoicePayment, "1", false, true},
        {"invoice, blank, cancelled", EditInvoicePayment, "", false, false},
    };
    bool picks = false;
    // picks is captured by reference, so the one replacement follows the value each case sets in
    // the loop below.
    recorder.replace(routines::FindCustomerForm, [&picks, this] {
        if (picks)
            setCustomer("20", "Berg");
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        setCustomer(c.customer, "<KONTANTSALG>");
        picks = c.picks;
        // The picked customer brings the credit tender to its question. Answering No there proves
        // that it went on and still leaves no line for the count below.
        if (c.goesOn && c.tender == cmdCredit_Click) {
            expectYesNo(CreditQuestion, MsgResult::No);
        } else if (c.goesOn) {
            script.expectInput("Mottatt betaling på kr.:", QStringLiteral("")).withDefault("0,00");
            script.expectInput("Fakturanummer:", std::nullopt);
        }
        // Empties the record, so that the first call found after the tender belongs to this case.
        recorder.take();
        c.tender();
        EXPECT_EQ(recorder.take().value(0), "FindCustomerForm");
        script.verify();
        // Invoice cases are left out because the one that goes on stores a line, and that line is
        // still there in the last case.
        if (c.tender != EditInvoicePayment) {
            EXPECT_EQ(lineCount(), 0);
        }
    }
    // A blank amount and a cancelled invoice number: a line of 0,00 for the cash customer.
    const auto payment = line(TransTypeCode::InvoicePayment);
    ASSERT_TRUE(payment);
    EXPECT_EQ(payment->amount, 0);
    // The two blanks at the end are the one after the colon and the single blank that stands for
    // the missing number.
    EXPECT_EQ(payment->description, "Betaling, ref.:  ");
    EXPECT_EQ(sale("CustomerID"), "1");
}

TEST_F(AccountTendersTest, AnAdvancePaymentOpensTheSaleAndAddsToWhatIsDueUntilCashPaysIt)
{
    script.expectInput("Mottat forskudd på kr.:", QStringLiteral("500")).withTitle("Kasse 1").withDefault("0,00");
    EditAdvancePayment();
    script.verify();

    EXPECT_EQ(lastGridRows(1), (QList<QStringList>{{"Forskudd", "   500,00", "  +"}}));
    const auto advance = line(TransTypeCode::AdvancePayment);
    ASSERT_TRUE(advance);
    EXPECT_EQ((QStringList{advance->productID, advance->description}), (QStringList{"Forskudd", "Forskudd"}));
    EXPECT_EQ(advance->qty, 1);
    EXPECT_EQ(advance->amount, 500);
    // An advance raises what is due and lowers what is paid by the same 500, so the cash tender
    // then finds 500 to pay and closes the sale.
    EXPECT_EQ(br::openSale().amountDue(), 500);
    EXPECT_EQ(br::openSale().paidTotal(), -500);
    EXPECT_EQ(w().tbTotalAmount.text(), "500,00");
    EXPECT_EQ(sale("CustomerID"), "1001");
    EXPECT_EQ(sale("CustomerName"), " Hansen AS ");
    EXPECT_EQ(sale("SalesType"), "0") << "left to the close";
    EXPECT_EQ(closes(), 0);

    script.expectInput("Kontanter (NOK):", QStringLiteral("500"));
    EditCash();
    EXPECT_EQ(closes(), 1);
    EXPECT_EQ(till.scalar("SELECT SUM(Amount) FROM SalesLines").toDouble(), 0) << "advance and cash balance";
}

TEST_F(AccountTendersTest, EscapeInTheAmountBoxOfAPaymentStoresNothing)
{
    for (const auto &[label, tender] : std::vector<std::pair<const char *, void (*)()>>{
             {"Mottat forskudd på kr.:", EditAdvancePayment}, {"Mottatt betaling på kr.:", EditInvoicePayment}}) {
        SCOPED_TRACE(label);
        script.expectInput(label, std::nullopt);
        tender();
        // Verified inside the loop, so an unexpected or unused question is tied to the payment
        // that caused it.
        script.verify(); // the invoice number is not asked
    }
    EXPECT_EQ(lineCount(), 0);
    EXPECT_EQ(br::openSale().amountDue(), 0);
    EXPECT_EQ(closes(), 0);
}

TEST_F(AccountTendersTest, AnInvoicePaymentKeepsTheInvoiceNumberAsItsReference)
{
    openSale(100);
    // The answer has a decimal point while the grid shows a comma, "250,50"; the amount is read
    // right from either side of that difference.
    script.expectInput("Mottatt betaling på kr.:", QStringLiteral("250.5"));
    script.expectInput("Fakturanummer:\n(Dette brukes som referanse på betalingen til regnskapet)", QStringLiteral(" 12345"))
        .withTitle("Betalingsinformasjon")
        .withDefault("");
    EditInvoicePayment();
    script.verify();

    EXPECT_EQ(lastGridRows(1), (QList<QStringList>{{"Betaling, ref.: 12345", "   250,50", "  +"}}));
    const auto payment = line(TransTypeCode::InvoicePayment);
    ASSERT_TRUE(payment);
    EXPECT_EQ(payment->productID, "Betaling");
    EXPECT_EQ(payment->description, "Betaling, ref.: 12345");
    EXPECT_EQ(payment->string1, "12345");
    EXPECT_EQ(payment->qty, 1);
    EXPECT_DOUBLE_EQ(payment->amount, 250.5);
    EXPECT_EQ(sale("OurRef"), "12345");
    // The payment adds to the sale already open: 100 + 250.50 = 350.50.
    EXPECT_DOUBLE_EQ(br::openSale().amountDue(), 350.5);
    EXPECT_EQ(closes(), 0);
}

TEST_F(AccountTendersTest, ARoomNumberThatIsNoWholeNumberAboveZeroBooksNothing)
{
    openSale(80);
    // An answer that gives no room number leaves 0 and skips the question; 99999999999 does so
    // because it does not fit in 32 bits. The answer -3 does reach the question and stays as the
    // current room number, but even a Yes books nothing.
    struct Case
    {
        std::optional<QString> answer;
        bool asked;
        qint32 room;
    } cases[] = {
        {QStringLiteral("0"), false, 0},   {QStringLiteral(""), false, 0},  {std::nullopt, false, 0},
        {QStringLiteral("tolv"), false, 0}, {QStringLiteral("99999999999"), false, 0},
        {QStringLiteral("-3"), true, -3},
    };
    for (const Case &c : cases) {
        script.expectInput("Romnummer som skal belastes?\n(Husk å få signatur fra gjesten!)", c.answer)
            .withTitle("Romnummer")
            .withDefault("0");
        if (c.asked)
            expectYesNo(RoomQuestion, MsgResult::Yes);
        ChargeToRoom();
        script.verify();
        EXPECT_EQ(gs().CurrentRoomNumber, c.room);
    }
    // The one line is the text line from openSale().
    EXPECT_EQ(lineCount(), 1);
    EXPECT_FALSE(gs().IsRoomCharge);
    EXPECT_EQ(closes(), 0);
}

TEST_F(AccountTendersTest, ARoomChargeLeavesTheSaleAsAnOpenBillOfTheRoom)
{
    openSale(80.004);
    script.expectInput("Romnummer som skal belastes?", QStringLiteral("12"));
    expectYesNo(RoomQuestion, MsgResult::No);
    ChargeToRoom();
    EXPECT_EQ(gs().CurrentRoomNumber, 12) << "kept after a No";
    EXPECT_FALSE(gs().IsRoomCharge);
    EXPECT_EQ(lineCount(), 1);

    // The comma is read as the decimal sign, and a half goes to the even neighbour: 12,5 becomes
    // 12, where rounding up would charge room 13.
    script.expectInput("Romnummer som skal belastes?", QStringLiteral("12,5"));
    expectYesNo(RoomQuestion, MsgResult::Yes);
    ChargeToRoom();
    script.verify();

    EXPECT_EQ(lastGridRows(2), (QList<QStringList>{{"Belastet rom 12", "    80,00", "  -"}, {"1001HANSEN AS", "         ", "   "}}));
    const auto room = line(TransTypeCode::RoomCharge);
    ASSERT_TRUE(room);
    // The room line joins number and name without a blank, unlike the credit line's "1001 HANSEN
    // AS".
    EXPECT_EQ((QStringList{room->productID, room->description}), (QStringList{"Rom", "1001HANSEN AS"}));
    EXPECT_EQ(room->qty, -1);
    EXPECT_DOUBLE_EQ(room->amount, -80);
    EXPECT_EQ(room->roomNumber, 12) << "12,5 is rounded to the even 12";
    EXPECT_EQ(sale("SalesType"), "5");
    EXPECT_EQ(sale("RoomNumber"), "12");
    EXPECT_EQ(sale("CustomerID"), "1001");
    EXPECT_TRUE(gs().IsRoomCharge);
    EXPECT_EQ(br::openSale().amountDue(), 0);
    EXPECT_EQ(closes(), 1);
}

TEST_F(AccountTendersTest, TheMenuItemsStartTheTwoPayments)
{
    setCustomer("1", "<KONTANTSALG>");
    // The recorded search picks nobody, so the advance stops here for the cash customer without
    // asking for an amount; the invoice payment below goes on.
    mnuProcCtrlF10_Click();
    script.expectInput("Mottatt betaling på kr.:", QStringLiteral(""));
    script.expectInput("Fakturanummer:", std::nullopt);
    mnuProcCtrlF12_Click();
    script.verify();
    EXPECT_EQ(recorder.calls.count("FindCustomerForm"), 2);
    EXPECT_TRUE(line(TransTypeCode::InvoicePayment));
    EXPECT_FALSE(line(TransTypeCode::AdvancePayment));
}

} // namespace
} // namespace br
