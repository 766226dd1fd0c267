/*
 * Drives the sale screen's entry line with key presses, scans and focus moves, and checks what the
 * operator ends up with in the fields, the edited flags and the stored SalesLines rows. A dialog
 * or message runs while the key or scan that opens it is still being handled, so its answer is put
 * on the script first, then the key is sent, and script.verify() settles the account. The fields
 * of w(), the flags of gs() and the till's database carry over from one step to the next within a
 * test. Loops over case tables therefore put the entry line into a known state before each case.
 */
#include "sale/FrmEditValue.h"
#include "sale/LineEditing.h"
#include "SaleScreenFixture.h"

#include "db/Database.h"

namespace br {
namespace {

// The sale screen with the line-editing routines of the till.
class LineEditingTest : public test::SaleScreenTest
{
protected:
    // Hooks the routines under test into the fixture's recorder, so that keys, focus changes and
    // text changes on the form reach them. This happens at construction, before a test body sends
    // its first key.
    LineEditingTest()
    {
        recorder.replace(routines::EditQty, &br::EditQty);
        recorder.replace(routines::EditPrice, &br::EditPrice);
        recorder.replace(routines::EditCostPrice, &br::EditCostPrice);
        recorder.replace(routines::EditDiscount, &br::EditDiscount);
        recorder.replace(routines::tbQty_GotFocus, &br::tbQty_GotFocus);
        recorder.replace(routines::tbPrice_GotFocus, &br::tbPrice_GotFocus);
        recorder.replace(routines::tbDiscount_GotFocus, &br::tbDiscount_GotFocus);
        recorder.replace(routines::tbSelBuy_GotFocus, &br::tbSelBuy_GotFocus);
        recorder.replace(routines::tbQty_Validate, &br::tbQty_Validate);
        recorder.replace(routines::tbPrice_Validate, &br::tbPrice_Validate);
        recorder.replace(routines::tbDiscount_Validate, &br::tbDiscount_Validate);
        recorder.replace(routines::tbAmount_Validate, &br::tbAmount_Validate);
        recorder.replace(routines::tbSelBuy_Validate, &br::tbSelBuy_Validate);
        recorder.replace(routines::tbTotalAmount_Change, &br::tbTotalAmount_Change);
    }

    // The operator answers the dialog by typing over the proposed value and Enter.
    void answerDialog(const QString &typed)
    {
        // The text is captured by value because the lambda runs only when the dialog opens, after
        // this function has returned. Call it before the key that opens the box.
        script.expectForm<FrmEditValue>("frmEditValue", [typed](FrmEditValue &f) { f.typeKeys(typed + "\r"); })
            .modal();
    }
};

// One editing dialog and what it acts on. The pointers to members let a single loop reach a
// different text box of the form and a different flag of the global state for each row.
struct DialogRow
{
    int key;
    // Part of the row's identity: F7 alone edits the price, Alt+F7 the cost price. Both dialogs
    // carry the title "Pris", so only the prompt tells them apart.
    int shift;
    TextBox FrmMain::*field;
    const char *promptText;
    const char *title;
    bool GlobalState::*edited;
};

const DialogRow dialogRows[] = {
    {keyF(6), 0, &FrmMain::tbQty, "Antall som skal selges:", "Antall", &GlobalState::QtyEdited},
    {keyF(7), 0, &FrmMain::tbPrice, "Overstyrt pris:", "Pris", &GlobalState::PriceEdited},
    {keyF(7), vbAltMask, &FrmMain::tbCostPrice, "Overstyrt kostpris:", "Pris", &GlobalState::CostPriceEdited},
    {keyF(8), 0, &FrmMain::tbDiscount, "Rabatt i prosent:", "Rabatt", &GlobalState::DiscountEdited},
};

// Amounts and percentages to the øre, a quantity to the gram.
TEST_F(LineEditingTest, EachDialogProposesTheFieldAndWritesTheAnswerWithTwoDecimals)
{
    // One way of answering, with separate results for quantity and for the other fields, because a
    // quantity keeps a third decimal where it has one.
    struct Answer
    {
        const char *before;
        const char *proposed;
        std::optional<QString> typed; // nullopt: Avbryt
        const char *after;
        const char *quantityAfter;
    };
    // A point is read as a decimal comma (2.5 gives 2,50), an empty field proposes 0, and text
    // that is no number counts as an answer of 0,00. Rounding shows the two precisions: 0,2345
    // becomes 0,23 as a price but 0,235 as a quantity.
    const Answer answers[] = {
        {"5,00", "5,00", std::nullopt, "5,00", "5,00"},
        {"5,00", "5,00", QString("   "), "5,00", "5,00"},
        {"", "0", QString("2.5"), "2,50", "2,50"},
        {"7", "7", QString("12,345"), "12,35", "12,345"},
        {"7", "7", QString("0,2345"), "0,23", "0,235"},
        {"5,00", "5,00", QString("tre"), "0,00", "0,00"},
    };
    for (const DialogRow &row : dialogRows) {
        for (const Answer &a : answers) {
            SCOPED_TRACE(std::string(row.promptText) + " " + a.before);
            // Starts from a fresh entry line before the field gets its text, so an edited flag
            // seen afterwards stems from this answer and not from the one before.
            LineReset();
            TextBox &field = w().*row.field;
            field.setText(a.before);
            // The focus is put on the quantity so that finding it on the product field afterwards
            // proves the dialog's routine moved it there.
            w().tbQty.SetFocus();
            script
                .expectForm<FrmEditValue>(
                    "frmEditValue",
                    [&](FrmEditValue &f) {
                        EXPECT_EQ(f.caption(), QString::fromUtf8(row.title));
                        EXPECT_EQ(f.lblPrompt.caption(), QString::fromUtf8(row.promptText));
                        EXPECT_EQ(f.tbValue.text(), a.proposed);
                        EXPECT_EQ(f.activeControl(), &f.tbValue);
                        EXPECT_EQ(f.tbValue.selLength(), f.tbValue.text().size()) << "typing replaces it";
                        if (a.typed)
                            f.typeKeys(*a.typed + "\r");
                        else
                            f.typeKey(vbKeyEscape, 0, QChar(27));
                    })
                .modal();
            w().typeKey(row.key, row.shift);
            script.verify();
            // Comparing the member pointers picks the expectation: only the quantity row uses the
            // three-decimal column.
            EXPECT_EQ(field.text(), row.field == &FrmMain::tbQty ? a.quantityAfter : a.after);
            // Escape or a blank answer changes nothing, so marks nothing as set by hand.
            EXPECT_EQ(gs().*row.edited, a.typed && !a.typed->trimmed().isEmpty());
            EXPECT_EQ(w().activeControl(), &w().tbProductID);
        }
    }
}

// Quantity and cost price are typed while no product is chosen yet. The scan must then fill in the
// product without overwriting them: 3 x 49,90 gives 149,7.
TEST_F(LineEditingTest, AValueGivenBeforeTheProductSurvivesItsLookUpUntilTheLineIsReset)
{
    answerDialog("3");
    w().typeKey(keyF(6));
    answerDialog("12");
    w().typeKey(keyF(7), vbAltMask);
    scan("1001");
    EXPECT_EQ(storedLines(), (QStringList{"x|3,00 x 49,90|1|0|0", "1001|Kaffe|3|149,7|1"}));
    EXPECT_DOUBLE_EQ(till.scalar("SELECT CostPrice FROM SalesLines WHERE ProductID = '1001'").toDouble(), 12);

    LineReset();
    scan("1001");
    EXPECT_EQ(storedLines().last(), "1001|Kaffe|1|49,9|1");
    // The first sale took two rows, the "3,00 x 49,90" text row and the product row, so the
    // product sold after the reset is LineNo 3.
    EXPECT_DOUBLE_EQ(till.scalar("SELECT CostPrice FROM SalesLines WHERE LineNo = 3").toDouble(), 20)
        << "the product's own cost price once the line was reset";
}

// With the entry line kept after each line (AutoNewLine off), what the
// operator set for one line goes on to the next product only where the
// operator set it for the entry line itself (a price): a box left with
// Escape, a quantity and an answer to a product's own question stay with
// their line, and a product that must ask (weighed, no price) always asks.
TEST_F(LineEditingTest, WhatWasSetForOneLineReachesTheNextProductOnlyAsTheShopChose)
{
    // Three products that differ in what the line lacks: W has no default quantity and asks for
    // one, Z has no price and asks for it, and SIX brings a quantity of 6, so an untouched line
    // comes to 60.
    product("W", "Kaffe, kopp", 34.50, {{"DefaultQty", 0.0}});
    product("Z", "Fri pris", 0.0);
    product("SIX", "Seks-pakning", 10.0, {{"DefaultQty", 6.0}});
    using Step = std::function<void()>;
    // A box and how the operator leaves it: typed and Enter, or Escape.
    const auto expectBox = [this](const char *title, std::optional<QString> typed, const char *offered) {
        script.expectForm<FrmEditValue>("frmEditValue", [title, typed, offered](FrmEditValue &d) {
            EXPECT_EQ(d.caption(), QString::fromUtf8(title));
            if (offered) {
                EXPECT_EQ(d.tbValue.text(), offered);
            }
            if (typed)
                d.typeKeys(*typed + "\r");
            else
                d.typeKey(vbKeyEscape, 0, QChar(27));
        }).modal();
    };
    const auto key = [this, expectBox](int f, const char *title, std::optional<QString> typed,
                                       const char *offered = nullptr) -> Step {
        // The step runs long after the case table is built, when the parameters of the outer
        // lambda are gone, so they are captured by copy. Verifying inside the step ties a box that
        // failed to open to the key that should have opened it.
        return [this, expectBox, f, title, typed, offered] {
            expectBox(title, typed, offered);
            w().typeKey(keyF(f));
            script.verify();
        };
    };
    const auto sell = [this](const char *number) -> Step { return [this, number] { scan(number); }; };
    // The product's own box comes up as it is scanned.
    const auto asked = [this, expectBox](const char *number, const char *title, std::optional<QString> typed,
                                         const char *offered) -> Step {
        return [this, expectBox, number, title, typed, offered] {
            expectBox(title, typed, offered);
            scan(number);
            script.verify();
        };
    };
    const std::nullopt_t escape = std::nullopt;
    struct Case
    {
        const char *name;
        // 0 keeps the entry line after a sale, -1 resets it. The pair of "price set by hand" cases
        // shows the difference: L3 is sold at the carried 39,90 with 0 and at its own 30 with -1.
        int autoNewLine;
        std::vector<Step> steps;
        QStringList lines; // "ProductID|Qty|Amount" of the product lines
    };
    // In the kept-line cases a price from F7 moves on, but a price that Z asked for does not, and
    // it also ends the carried one: after 39,90 on 1001 and 25 on Z, L3 is back at 30. A quantity
    // does not move on: 2 typed for 1001 still leaves W asking, and 1,5 x 34,50 gives 51,75. A
    // typed 0 gives way to the usual 1, and leaving W's box with Escape stores no line.
    const Case cases[] = {
        {"F7 left with Escape", 0, {sell("1001"), key(7, "Pris", escape, "49,90"), sell("3003")},
         {"1001|1|49,9", "3003|1|19"}},
        {"F6 left with Escape", 0, {sell("SIX"), key(6, "Antall", escape, "6,00"), sell("3003")},
         {"SIX|6|60", "3003|1|19"}},
        {"a price set by hand goes on while the line is kept", 0,
         {sell("1001"), key(7, "Pris", "39,90"), sell("1001"), sell("L3")},
         {"1001|1|49,9", "1001|1|39,9", "L3|1|39,9"}},
        {"a price set by hand is for its line alone when the line is reset", -1,
         {key(7, "Pris", "39,90"), sell("1001"), sell("L3")}, {"1001|1|39,9", "L3|1|30"}},
        {"a quantity set by hand is for its line alone", 0, {key(6, "Antall", "3"), sell("1001"), sell("SIX")},
         {"1001|3|149,7", "SIX|6|60"}},
        {"a weighed product asks after a quantity was typed", 0,
         {key(6, "Antall", "2"), sell("1001"), asked("W", "Antall", "1,5", "0,00")}, {"1001|2|99,8", "W|1,5|51,75"}},
        {"a weighed product takes the quantity typed for it", 0, {key(6, "Antall", "2"), sell("W")}, {"W|2|69"}},
        {"after a weighed product the next has its own quantity", 0,
         {asked("W", "Antall", "1,5", "0,00"), sell("1001")}, {"W|1,5|51,75", "1001|1|49,9"}},
        {"a weighed product left without a weight", 0, {asked("W", "Antall", escape, "0,00"), sell("1001")},
         {"1001|1|49,9"}},
        {"a quantity of 0 typed", 0, {key(6, "Antall", "0"), sell("1001")}, {"1001|1|49,9"}},
        {"a product without a price asks after a price went on", 0,
         {key(7, "Pris", "39,90"), sell("1001"), asked("Z", "Pris", "25", "0,00"), sell("L3")},
         {"1001|1|39,9", "Z|1|25", "L3|1|30"}},
        {"a product without a price takes the price typed for it", 0, {key(7, "Pris", "25"), sell("Z")},
         {"Z|1|25"}},
        {"the price a product asked for is its own", 0, {asked("Z", "Pris", "25", "0,00"), sell("1001")},
         {"Z|1|25", "1001|1|49,9"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        till.setOption("AutoNewLine", c.autoNewLine);
        LineReset();
        // The rows of earlier cases stay in the table, so the highest number so far marks where
        // this case begins. COALESCE gives 0 while the table is still empty.
        const qint64 before = till.scalar("SELECT COALESCE(MAX(LineNo), 0) FROM SalesLines").toInteger();
        for (const Step &step : c.steps)
            step();
        QStringList lines;
        // TransType 1 keeps the product rows only. A quantity of 3 also stores a "3,00 x 49,90"
        // text row, which the expected lists leave out.
        auto rs = till.db().OpenRecordset("SELECT * FROM SalesLines WHERE TransType = 1 AND LineNo > ? ORDER BY LineNo",
                                          {Value(before)}, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            lines << QStringList{rs->value("ProductID").toText(), rs->value("Qty").toText(),
                                 rs->value("Amount").toText()}
                         .join('|');
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(LineEditingTest, AFieldLockedByTheRightsCannotBeSetThroughItsDialogEither)
{
    // The flags take effect when SetUpGrid() applies them to the form, so they are set first.
    gs().ColumnFlags = QStringLiteral("011110");
    w().SetUpGrid();
    w().tbQty.setText("1,00");
    for (const DialogRow &row : dialogRows) {
        // The cost price stays open under these flags, so its key would bring up a box that this
        // loop does not expect. It is tried on its own further down.
        if (row.field == &FrmMain::tbCostPrice)
            continue;
        w().typeKey(row.key, row.shift);
        EXPECT_FALSE(gs().*row.edited) << row.promptText;
    }
    // An unchanged flag could also mean a box that was opened and cancelled. The empty list shows
    // that no box came up at all.
    EXPECT_TRUE(script.asked().empty());
    EXPECT_EQ(w().tbQty.text(), "1,00");

    // The cost price is under no right.
    answerDialog("5");
    w().typeKey(keyF(7), vbAltMask);
    EXPECT_EQ(w().tbCostPrice.text(), "5,00");

    // A login opens the fields, and their dialogs with them.
    w().ShowLoginState(LoginRole::Administrator);
    answerDialog("4");
    w().typeKey(keyF(6));
    EXPECT_EQ(w().tbQty.text(), "4,00");

    // A locked quantity cannot be asked for when a line has none: nothing is added.
    w().SetUpGrid();
    w().tbProductID.setText("1001");
    bool cancel = false;
    // Called directly, it looks up the product without adding a line, which leaves room to set the
    // quantity to 0 before AddSalesLine().
    tbProductID_Validate(cancel);
    w().tbQty.setText("0");
    AddSalesLine(0);
    EXPECT_TRUE(storedLines().isEmpty());
    script.verify();
}

TEST_F(LineEditingTest, LeavingAFieldChecksItsNumberAndRecomputesTheAmount)
{
    // One field left with one text. The expected amount follows from price x quantity less the
    // discount, starting from 10 x 2 less 10 %.
    struct Case
    {
        TextBox FrmMain::*field;
        const char *typed;
        const char *shown;
        const char *message; // "" for none
        // True where the Validate routine refuses the text, which holds the focus in the field
        // after the message.
        bool cancel;
        // Quantity 0,235 gives 2,115, shown as 2,12, and a discount of -5 adds to the price: 20 x
        // 1,05 = 21,00. The two refused discounts differ: "mye" leaves the amount at 18,00, while
        // 150 is set to 0,00 and the amount recomputed to 20,00. An amount typed directly keeps
        // its three decimals.
        const char *amount;
    };
    // Price 10, quantity 2, discount 10 % before each case: amount 18,00.
    const Case cases[] = {
        {&FrmMain::tbQty, "3", "3,00", "", false, "27,00"},
        {&FrmMain::tbQty, "0,235", "0,235", "", false, "2,12"},
        {&FrmMain::tbQty, "  ", "0,00", "", false, "0,00"},
        {&FrmMain::tbQty, "tre", "0,00", "Antall må være et tall.", true, "0,00"},
        {&FrmMain::tbPrice, "12,5", "12,50", "", false, "22,50"},
        {&FrmMain::tbPrice, "", "0,00", "", false, "0,00"},
        {&FrmMain::tbPrice, "ti", "0,00", "Pris må være et tall.", true, "0,00"},
        {&FrmMain::tbDiscount, "100", "100,00", "", false, "0,00"},
        {&FrmMain::tbDiscount, "-5", "-5,00", "", false, "21,00"},
        {&FrmMain::tbDiscount, "", "0,00", "", false, "20,00"},
        {&FrmMain::tbDiscount, "mye", "0", "Rabatten må være et tall.", true, "18,00"},
        {&FrmMain::tbDiscount, "150", "0,00", "Rabatten kan ikke være mer enn 100%.", true, "20,00"},
        {&FrmMain::tbAmount, "12,345", "12,345", "", false, "12,345"},
        {&FrmMain::tbAmount, " ", "0", "", false, "0"},
        {&FrmMain::tbAmount, "x", "0", "Beløp må være et tall.", true, "0"},
    };
    // The discount's change handler refuses 150 as it is typed; here it reaches the leave check.
    w().tbDiscount.onChange = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        w().tbFactor.setText("1,00");
        w().tbPrice.setText("10,00");
        w().tbQty.setText("2,00");
        w().tbDiscount.setText("10,00");
        // Written after the fields it depends on, so that it holds 18,00 whatever their change
        // handlers did. The "mye" case relies on that start value.
        w().tbAmount.setText("18,00");
        TextBox &field = w().*c.field;
        field.SetFocus();
        field.setText(c.typed);
        // Tests the first character, so "" means no message is expected.
        if (*c.message)
            script.expectMessage(c.message, MsgResult::OK).withIcon(MsgIcon::Exclamation).withTitle("Kasse 1");
        // Moving the focus is what runs the field's Validate routine, so the message has to be on
        // the script by now.
        w().tbProductID.SetFocus();
        script.verify();
        EXPECT_EQ(field.text(), c.shown);
        EXPECT_EQ(w().tbAmount.text(), c.amount);
        EXPECT_EQ(w().activeControl(), c.cancel ? &field : &w().tbProductID) << "Cancel keeps the focus";
        // Only this refusal is checked for its selection: 0,00 is four characters, ready to be
        // typed over.
        if (c.cancel && c.field == &FrmMain::tbDiscount && QString(c.typed) == "150") {
            EXPECT_EQ(field.selLength(), 4) << "the 0,00 is selected";
        }
    }
}

TEST_F(LineEditingTest, GettingTheFocusSelectsTheTextWithoutTrailingBlanks)
{
    for (TextBox *field : {&w().tbQty, &w().tbPrice, &w().tbDiscount, &w().tbSelBuy}) {
        // The focus has to be elsewhere first, or SetFocus() below would not be a change of focus
        // and the GotFocus routine would have nothing to react to.
        w().tbProductID.SetFocus();
        field->setText("12,50  ");
        field->SetFocus();
        EXPECT_EQ(field->selStart(), 0) << field->name().toStdString();
        // "12,50  " has seven characters; the two trailing blanks stay outside the selection.
        EXPECT_EQ(field->selLength(), 5) << field->name().toStdString();
    }
}

TEST_F(LineEditingTest, TheTotalIsCaptionedToPayOrToGiveBack)
{
    // Zero is the boundary and belongs to "Tilbake"; 0,01 is the smallest total to pay.
    // Neighbouring totals differ, so each assignment really changes the text and runs the change
    // routine.
    for (const auto &[total, caption] : std::vector<std::pair<QString, QString>>{
             {"0,01", "Å betale"}, {"0,00", "Tilbake"}, {"-5,00", "Tilbake"}, {"149,70", "Å betale"}}) {
        w().tbTotalAmount.setText(total);
        EXPECT_EQ(w().tbTotalText.caption(), caption) << total.toStdString();
    }
}

TEST_F(LineEditingTest, LeavingTheOperatorNumberLooksItUp)
{
    till.insert("SelBuy", {{"ID", 6}, {"Name", "Kari"}});
    w().tbSelBuy.SetFocus();
    w().tbSelBuy.setText("6,5");
    w().tbProductID.SetFocus();
    EXPECT_EQ(w().tbSelBuyNm.text(), "Kari") << "6,5 is operator 6";

    // An empty number and one beyond the 32-bit range (2147483647) must end in the same message as
    // an unknown operator, not in a conversion error. The first pass also shows that the name
    // "Kari" from the look-up above is cleared.
    for (const char *typed : {"", "99999999999"}) {
        w().tbSelBuy.SetFocus();
        w().tbSelBuy.setText(typed);
        script.expectMessage("Finner ikke selgernummeret i databasen.", MsgResult::OK);
        w().tbProductID.SetFocus();
        script.verify();
        EXPECT_EQ(w().tbSelBuyNm.text(), "");
        EXPECT_EQ(w().activeControl(), &w().tbProductID) << "never keeps the focus";
    }

    // Left with Tab: after the message the keys go back to the product
    // field, its number offered, not on to the operator's name, so the
    // next scan is sold.
    scan("1001");
    // Alt+O moves the focus to the operator number, so the digits that follow land there.
    w().typeKey('O', vbAltMask);
    w().typeKeys("99");
    script.expectMessage("Finner ikke selgernummeret i databasen.", MsgResult::OK);
    w().typeKeys("\t");
    script.verify();
    EXPECT_EQ(w().activeControl(), &w().tbProductID);
    EXPECT_EQ(w().tbProductID.selText(), "1001");
    w().typeKeys("3003\r");
    // Only the first two parts, number and name, are compared. Had 3003 been appended to the
    // offered 1001, this product would not have been found.
    EXPECT_EQ(storedLines().last().section('|', 0, 1), "3003|Te");
}

// The operator's number is checked as the focus leaves it, which adding the
// line does: the message waits after the line's commit, so another till can
// write while the cashier reads it.
TEST_F(LineEditingTest, AnUnknownOperatorLeftByAddingTheLineIsToldOutsideTheLinesWrite)
{
    // The scanned number stays on the entry line, so Enter in the operator field sells the same
    // product again. That is why two equal lines are expected below.
    scan("1001");
    w().typeKey('O', vbAltMask);
    ASSERT_EQ(w().activeControl(), &w().tbSelBuy);
    w().typeKeys("99");
    script.expectMessage("Finner ikke selgernummeret i databasen.", MsgResult::OK).whileShown([this] {
        // A second connection to the same database file stands in for the other till.
        Database other;
        other.open(till.path);
        // With no waiting time, a lock still held by the sale shows up at once as an exception.
        // Waiting would be pointless, as the sale cannot go on until this callback returns.
        other.setBusyTimeout(0);
        // Setting the number to itself needs the write lock but leaves the receipt numbering as it
        // was.
        EXPECT_NO_THROW(inTransaction(other, [&] { other.Execute("UPDATE Options SET NextReceiptNo = NextReceiptNo"); }))
            << "another till may write while the box waits";
        // Read while the message is still up: the count is already 2, so the line was stored
        // before the operator was checked.
        EXPECT_EQ(storedLines().size(), 2) << "the line stands before the message";
    });
    w().typeKeys("\r");
    script.verify();
    EXPECT_EQ(storedLines(), (QStringList{"1001|Kaffe|1|49,9|1", "1001|Kaffe|1|49,9|1"}));
    EXPECT_EQ(w().tbSelBuy.text(), "");
    EXPECT_EQ(w().activeControl(), &w().tbProductID);
}

// Digits typed into the product field, then a key that opens a box (the
// serial number, Ctrl+S) left with Escape: the keys come back to the
// product field with its text offered, so the next scan replaces the
// digits.
TEST_F(LineEditingTest, TheKeysComeBackFromABoxLeftWithEscapeToTheProductFieldOffered)
{
    scan("1001");
    w().typeKeys("12");
    // nullopt leaves the input box without an answer, which in turn brings up the message expected
    // next. Both are put on the script in the order they appear.
    script.expectInput("Serienummer?", std::nullopt);
    script.expectMessage("Serienummer er ikke angitt", MsgResult::OK);
    w().typeKey('S', vbCtrlMask);
    script.verify();
    EXPECT_EQ(w().activeControl(), &w().tbProductID);
    // The whole text must be selected, whatever it is. Otherwise the digits of the next scan would
    // be added to the 12 already typed.
    EXPECT_EQ(w().tbProductID.selText(), w().tbProductID.text());
    w().typeKeys("3003\r");
    EXPECT_EQ(storedLines().last().section('|', 0, 1), "3003|Te");
}

} // namespace
} // namespace br
