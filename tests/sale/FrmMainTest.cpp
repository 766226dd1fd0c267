/*
 * Tests the till's main window by giving it keys, clicks, focus changes and settings and comparing
 * what it did. Outside routines are recorded by name and argument instead of being run, unless a
 * test replaces one; recorder.take() hands over the calls so far and empties the list, so it is
 * also used to drop what setup caused. The window is one shared object, reset before and after a
 * test. Keys go in by two roads: Form_KeyDown and Form_KeyPress run the window's handlers
 * directly, while typeKey tries the menu shortcuts first. Settings written to the till take effect
 * when SetupMenu, SetColors or Form_Activate reads them.
 */
#include "base/EndProgram.h"
#include "backoffice/BackOfficeMenu.h"
#include "backoffice/FrmKeyHelp.h"
#include "sales/Codes.h"
#include "core/CoreRoutines.h"
#include "sale/FrmMain.h"
#include "sale/MainWindowRoutines.h"
#include "core/GlobalState.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TillDatabase.h"

#include <gtest/gtest.h>

namespace br {
namespace {

// Function key codes follow one another, so F(9) is vbKeyF1 + 8. Used here with n from 1 to 12.
constexpr int F(int n)
{
    return vbKeyF1 + n - 1;
}
// Shift states are bits to be joined with |. Ctrl | Shift is a state of its own, which a rule for
// Ctrl alone must not match.
constexpr int None = 0;
constexpr int Shift = vbShiftMask;
constexpr int Ctrl = vbCtrlMask;
constexpr int Alt = vbAltMask;

// A fresh main window on a fresh till database, its outside routines recorded.
class FrmMainTest : public ::testing::Test
{
protected:
    FrmMainTest() : prompts(script)
    {
        resetFrmMain();
        // A recorded routine that returns a value needs one to hand back. The reprint tests set
        // another number.
        recorder.setResult("LastSalesID", qint32(1));
        // Ending the program becomes a ProgramEnded exception, which a test can catch while the
        // test process lives on. The handler that was there before is put back by the destructor.
        previousEnd = setEndProgramHandler(throwProgramEnded);
    }
    ~FrmMainTest() override
    {
        setEndProgramHandler(previousEnd);
        resetFrmMain();
    }

    // Asks for the window at each call instead of holding a reference, since a test may call
    // resetFrmMain() in the middle.
    FrmMain &w() { return frmMain(); }

    // Calls the window's key handler past the menus, so a shortcut that belongs to a menu item
    // alone does nothing here. The handler could write to its arguments, so they are given as
    // variables and compared afterwards.
    void keyDown(int keyCode, int shift)
    {
        qint16 code = qint16(keyCode);
        qint16 state = qint16(shift);
        w().Form_KeyDown(code, state);
        EXPECT_EQ(code, keyCode) << "the key handler leaves the key code alone";
        EXPECT_EQ(state, shift) << "the key handler leaves the shift state alone";
    }

    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt prompts;
    test::RoutineRecorder recorder;
    EndProgramHandler previousEnd = nullptr;
};

// --- The key handler ---

struct KeyCase
{
    // Put into the failure message, since the codes alone would not tell which key went wrong.
    const char *label;
    int keyCode;
    int shift;
    const char *runs; // "" for no rule
};

class FrmMainKeyTable : public FrmMainTest, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P(FrmMainKeyTable, RunsTheRuleOfTheKeyAndExactShiftState)
{
    const KeyCase &c = GetParam();
    keyDown(c.keyCode, c.shift);
    // An empty text must turn into an empty list. A list holding one empty text would not equal
    // what take() returns when nothing has run.
    const QStringList expected = QString::fromLatin1(c.runs).isEmpty()
                                     ? QStringList()
                                     : QStringList{QString::fromLatin1(c.runs)};
    EXPECT_EQ(recorder.take(), expected) << c.label;
}

// The rows without a routine guard the exact match: Alt+F7 edits the cost price, but Shift+F7 and
// Ctrl+Alt+F7 do nothing. Ctrl+Shift+F9 is empty although a menu item has it, as the menus are not
// asked here. Alt+O, Ctrl+S and Ctrl+P do their work in the window itself and have tests of their
// own.
INSTANTIATE_TEST_SUITE_P(
    Keys, FrmMainKeyTable,
    ::testing::Values(
        KeyCase{"F1", F(1), None, "mnuHelpContents_Click"}, KeyCase{"F2", F(2), None, "FindProductForm"},
        KeyCase{"F3", F(3), None, "FindCustomerForm"}, KeyCase{"F4", F(4), None, "SaleReset"},
        KeyCase{"F5", F(5), None, "CreditPreviousSale"}, KeyCase{"F6", F(6), None, "EditQty"},
        KeyCase{"F7", F(7), None, "EditPrice"}, KeyCase{"Alt+F7", F(7), Alt, "EditCostPrice"},
        KeyCase{"F8", F(8), None, "EditDiscount"}, KeyCase{"F9", F(9), None, "PrintSubTotal"},
        KeyCase{"F10", F(10), None, "EditCash"}, KeyCase{"F11", F(11), None, "EditBank"},
        KeyCase{"F12", F(12), None, "cmdCredit_Click"}, KeyCase{"Ctrl+F1", F(1), Ctrl, "EditCard1"},
        KeyCase{"Ctrl+F2", F(2), Ctrl, "EditCard2"}, KeyCase{"Ctrl+F3", F(3), Ctrl, "EditCard3"},
        KeyCase{"Ctrl+F4", F(4), Ctrl, "EditCard4"}, KeyCase{"Ctrl+F5", F(5), Ctrl, "EditCard5"},
        KeyCase{"Ctrl+F6", F(6), Ctrl, "EditCard6"}, KeyCase{"Ctrl+F7", F(7), Ctrl, "EditCard7"},
        KeyCase{"Ctrl+F9", F(9), Ctrl, "AskDiscountAmount"}, KeyCase{"Ctrl+F10", F(10), Ctrl, "EditAdvancePayment"},
        KeyCase{"Ctrl+F11", F(11), Ctrl, "EditIOU"}, KeyCase{"Ctrl+F12", F(12), Ctrl, "EditInvoicePayment"},
        KeyCase{"Alt+T", 'T', Alt, "FetchVBusOrder"}, KeyCase{"Alt+V", 'V', Alt, "RegisterGoodsReceived"},
        KeyCase{"Alt+H", 'H', Alt, "FindOrderForm"}, KeyCase{"Ctrl+R", 'R', Ctrl, "ChargeToRoom"},
        KeyCase{"Ctrl+A", 'A', Ctrl, "RetrieveRoomBill"},
        // Combinations that match no rule.
        KeyCase{"Shift+F7", F(7), Shift, ""}, KeyCase{"Ctrl+Alt+F7", F(7), Ctrl | Alt, ""},
        KeyCase{"Ctrl+Shift+F7", F(7), Ctrl | Shift, ""}, KeyCase{"Shift+F2", F(2), Shift, ""},
        KeyCase{"Alt+F2", F(2), Alt, ""}, KeyCase{"Ctrl+F8", F(8), Ctrl, ""},
        KeyCase{"Alt+F12", F(12), Alt, ""}, KeyCase{"Ctrl+Shift+F9", F(9), Ctrl | Shift, ""},
        KeyCase{"T alone", 'T', None, ""}, KeyCase{"Ctrl+T", 'T', Ctrl, ""},
        KeyCase{"Alt+R", 'R', Alt, ""}, KeyCase{"Ctrl+Alt+A", 'A', Ctrl | Alt, ""},
        KeyCase{"Ctrl+H", 'H', Ctrl, ""}, KeyCase{"Alt+Shift+V", 'V', Alt | Shift, ""},
        KeyCase{"Ctrl+O", 'O', Ctrl, ""}, KeyCase{"Ctrl+Shift+S", 'S', Ctrl | Shift, ""},
        KeyCase{"Ctrl+Alt+P", 'P', Ctrl | Alt, ""}, KeyCase{"Enter", vbKeyReturn, None, ""}));

TEST_F(FrmMainTest, AltOMovesTheFocusToTheOperatorNumber)
{
    w().tbProductID.SetFocus();
    keyDown('O', Alt);
    EXPECT_EQ(w().activeControlName(), "tbSelBuy");
    keyDown('O', Ctrl | Alt);
    w().tbProductID.SetFocus();
    // A further Shift is enough to break the match, so the focus stays in the product field.
    keyDown('O', Alt | Shift);
    EXPECT_EQ(w().activeControlName(), "tbProductID");
}

// The receipt grid's own key: from any field, past the sale header's leave
// checks, to the newest line, brought into sight; Escape there gives the keys
// back to the product field, and nowhere else is it the window's. The key is
// no menu shortcut and no menu's access letter.
TEST_F(FrmMainTest, AltKTakesTheKeysToTheNewestLineAndEscapeBringsThemBack)
{
    // Lets the window see a key before the control that has the focus. Loading the window turns
    // this on, but this test does not load it.
    w().setKeyPreview(true);
    for (const char *line : {"001\t1001", "002\t1002", "003\t1003"})
        w().GridReceipt.addItem(QString::fromLatin1(line));
    // Three starting points: the product number, a field of the entry line, and the operator
    // number in the sale header.
    for (TextBox *from : {&w().tbProductID, &w().tbQty, &w().tbSelBuy}) {
        SCOPED_TRACE(from->name().toStdString());
        from->SetFocus();
        EXPECT_TRUE(w().typeKey('K', Alt, QChar(u'k')));
        EXPECT_EQ(w().activeControlName(), "GridReceipt");
        // Rows count from 0, so the newest of the three lines is row 2. The scroll request is
        // checked apart from it, as a current row may still lie out of sight.
        EXPECT_EQ(w().GridReceipt.row(), 2);
        EXPECT_EQ(w().GridReceipt.scrollRequest().kind, FlexGrid::ScrollRequest::Kind::ShowRow);
        EXPECT_EQ(w().GridReceipt.scrollRequest().row, 2);
        EXPECT_TRUE(w().takesKey(vbKeyEscape, None));
        w().typeKey(vbKeyEscape);
        EXPECT_EQ(w().activeControlName(), "tbProductID");
        EXPECT_FALSE(w().takesKey(vbKeyEscape, None)) << "Escape is the window's only in the grid";
    }
    EXPECT_TRUE(script.asked().empty());
    // Alt with a letter also opens the menu whose caption has & before that letter. An item or
    // menu claiming K would compete with the grid for the key.
    EXPECT_EQ(w().menuItemForShortcut('K', Alt), nullptr);
    for (const MenuItem *menu : w().menuBar())
        EXPECT_FALSE(menu->caption().contains(QStringLiteral("&K"), Qt::CaseInsensitive)) << menu->caption().toStdString();
}

// A key as the key help writes it: "Ctrl+Shift+F9", "Alt+K", "Esc".
QString keyName(int key, int shift)
{
    // The prefixes come in the fixed order Ctrl, Alt, Shift, since the result is compared as text
    // with the help. Ctrl | Shift with F(9) gives "Ctrl+Shift+" and then 9 as the distance from F1
    // plus one.
    QString name;
    if (shift & Ctrl)
        name += QStringLiteral("Ctrl+");
    if (shift & Alt)
        name += QStringLiteral("Alt+");
    if (shift & Shift)
        name += QStringLiteral("Shift+");
    if (key >= F(1) && key <= F(12))
        return name + QStringLiteral("F%1").arg(key - F(1) + 1);
    if (key == vbKeyEscape)
        return name + QStringLiteral("Esc");
    return name + QChar(key);
}

// The key help names every key the sale screen takes, from the entry line
// and from the receipt: a key rule or a menu shortcut added without its help
// line fails here.
TEST_F(FrmMainTest, TheKeyHelpListsEveryKeyTheSaleScreenTakes)
{
    w().setKeyPreview(true);
    w().GridReceipt.addItem(QStringLiteral("001\t1001"));
    FrmKeyHelp help;
    QStringList listed;
    // A help line is the key, a tab and the explanation. section() takes the part before the first
    // tab, or the whole line where there is no tab.
    for (const QString &line : help.Text1.text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        listed << line.section(u'\t', 0, 0);
    QStringList missing;
    int taken = 0;
    // What the window takes depends on where the focus is: Escape counts in the receipt but not in
    // the entry line. Both places are therefore gone through in full.
    for (Control *from : std::initializer_list<Control *>{&w().tbProductID, &w().GridReceipt}) {
        ASSERT_TRUE(from->SetFocus()) << from->name().toStdString();
        // Three shift bits make eight states, 0 to 7. Together with the key codes 1 to 255 this
        // asks for each combination instead of keeping a second list of keys that would have to
        // follow the code.
        for (int shift = 0; shift < 8; ++shift)
            for (int key = 1; key < 256; ++key)
                if (w().takesKey(key, shift)) {
                    ++taken;
                    if (!listed.contains(keyName(key, shift)))
                        missing << keyName(key, shift);
                }
    }
    // A key missing from the help is met once from each of the two controls, but should be
    // reported once.
    missing.removeDuplicates();
    EXPECT_EQ(missing, QStringList());
    // If takesKey() said no to everything, nothing would be missing and the test would pass
    // without having tested a key.
    EXPECT_GT(taken, 40) << "the sale screen's keys were found";
    const qsizetype lines = listed.size();
    listed.removeDuplicates();
    EXPECT_EQ(listed.size(), lines) << "each key once";
}

// Tab goes from the entry line to the receipt, past the amount to pay; the
// receipt number and the amount to pay, which the till reads back as it
// closes the sale, take no typing even when clicked.
TEST_F(FrmMainTest, TheReceiptNumberAndTheAmountToPayAreShownNotTyped)
{
    w().tbAmount.SetFocus();
    w().typeKey(vbKeyTab);
    EXPECT_EQ(w().activeControlName(), "GridReceipt");
    for (TextBox *shown : {&w().tbSalesID, &w().tbTotalAmount}) {
        SCOPED_TRACE(shown->name().toStdString());
        const QString before = shown->text();
        // The focus has to be accepted: these fields are locked against typing, not disabled. If
        // it were refused, the keys would go elsewhere and the unchanged text would prove nothing.
        ASSERT_TRUE(shown->SetFocus());
        w().typeKeys(QStringLiteral("5"));
        w().typeKey(vbKeyBack);
        EXPECT_EQ(shown->text(), before);
    }
}

TEST_F(FrmMainTest, CtrlSStoresTheSerialNumberOrWarnsWhenNoneIsGiven)
{
    gs().AppTitle = QStringLiteral("Kasse 1");
    script.expectInput("Serienummer?", QStringLiteral("SN-4711")).withTitle("Serienummer").withDefault("");
    keyDown('S', Ctrl);
    EXPECT_EQ(gs().EntrySerialNo, "SN-4711");
    EXPECT_TRUE(script.messageTexts().isEmpty());

    // An empty text and no answer at all are treated alike: both bring the warning.
    for (const std::optional<QString> &answer : {std::optional<QString>(QString()), std::optional<QString>()}) {
        // A number from before, to show that it is cleared and does not stick to the next product.
        gs().EntrySerialNo = QStringLiteral("old");
        script.expectInput("Serienummer?", answer);
        script.expectMessage("Serienummer er ikke angitt på produktet.", MsgResult::OK)
            .withIcon(MsgIcon::Exclamation)
            .withTitle("Kasse 1");
        keyDown('S', Ctrl);
        EXPECT_EQ(gs().EntrySerialNo, "");
    }
    script.verify();
}

// --- Ctrl+P: the reprint, behind the administrator's login ---

class FrmMainReprint : public FrmMainTest
{
protected:
    FrmMainReprint()
    {
        // One sale of each type the reprint is tested with. The last number is 13, which the
        // question must then offer as its default.
        till.insert("Sales", {{"ID", 10}, {"SalesType", code(SalesTypeCode::Credit)}});
        till.insert("Sales", {{"ID", 11}, {"SalesType", code(SalesTypeCode::Quote)}});
        till.insert("Sales", {{"ID", 12}, {"SalesType", code(SalesTypeCode::Completed)}});
        till.insert("Sales", {{"ID", 13}, {"SalesType", code(SalesTypeCode::InProgress)}});
        recorder.setResult("LastSalesID", qint32(13));
        gs().IsAdministrator = true;
    }

    // Queues the question, presses Ctrl+P and returns the calls made. It can be used repeatedly in
    // a test because LogOut is merely recorded: the administrator set in the constructor stays
    // logged in, so no ShowLogin turns up in the later lists.
    QStringList reprint(const std::optional<QString> &answer)
    {
        script.expectInput("Bongnummer som skal skrives på nytt:", answer)
            .withTitle("Utskrift av kvittering")
            .withDefault("13");
        keyDown('P', Ctrl);
        script.verify();
        return recorder.take();
    }
};

TEST_F(FrmMainReprint, KindFollowsTheSaleTypeAndTheLoginEndsAfterwards)
{
    // The last argument follows the type of the sale: 0 for Credit, 2 for Quote, and 1 for
    // Completed and InProgress alike. LogOut comes last even when the administrator was logged in
    // beforehand.
    EXPECT_EQ(reprint(QStringLiteral("10")), (QStringList{"LastSalesID", "PrintReceipt(10,1,0)", "LogOut"}));
    EXPECT_EQ(reprint(QStringLiteral("11")), (QStringList{"LastSalesID", "PrintReceipt(11,1,2)", "LogOut"}));
    EXPECT_EQ(reprint(QStringLiteral("12")), (QStringList{"LastSalesID", "PrintReceipt(12,1,1)", "LogOut"}));
    EXPECT_EQ(reprint(QStringLiteral("13")), (QStringList{"LastSalesID", "PrintReceipt(13,1,1)", "LogOut"}));
}

TEST_F(FrmMainReprint, NothingIsPrintedForAnUnknownOrUnreadableNumber)
{
    // A text that is no number, an empty one, no answer, and a number with no sale behind it. In
    // these cases PrintReceipt is left out, but the login still ends.
    for (const std::optional<QString> &answer :
         {std::optional<QString>(QStringLiteral("abc")), std::optional<QString>(QString()),
          std::optional<QString>(), std::optional<QString>(QStringLiteral("99"))})
        EXPECT_EQ(reprint(answer), (QStringList{"LastSalesID", "LogOut"}));
}

TEST_F(FrmMainReprint, AsksForTheAdministratorsLoginFirst)
{
    // ShowLogin is recorded and grants nothing at first, so the routine has to stop after it.
    // LastSalesID is missing from the list, which shows that it stopped before preparing the
    // question.
    gs().IsAdministrator = false;
    keyDown('P', Ctrl);
    EXPECT_EQ(recorder.take(), (QStringList{"ShowLogin", "LogOut"})) << "no login: nothing asked, nothing printed";

    gs().IsSuperuser = true;
    keyDown('P', Ctrl);
    EXPECT_EQ(recorder.take(), (QStringList{"ShowLogin", "LogOut"})) << "the superuser is not enough";

    // From here the login succeeds, and the same key goes on to the question and the printing.
    recorder.replace(routines::ShowLogin, [] { gs().IsAdministrator = true; });
    EXPECT_EQ(reprint(QStringLiteral("12")), (QStringList{"ShowLogin", "LastSalesID", "PrintReceipt(12,1,1)", "LogOut"}));
}

// --- Keyboard routing: menu shortcuts before the key handler ---

TEST_F(FrmMainTest, AMenuShortcutRunsItsItemAndTheKeyHandlerDoesNotSeeIt)
{
    // Loading sets up the menus from the settings. No card or IOU name is stored, so those items
    // are hidden when the keys arrive.
    w().Form_Load();
    recorder.take();
    // `consumed` tells whether a menu item took the key. A hidden item gives up its shortcut:
    // Ctrl+F1 goes on to the key handler, which runs EditCard1, and typeKey returns false. Ctrl+P
    // is taken by the menu, so the handler must not ask for a receipt number as well. Ctrl+D and
    // Ctrl+B have a hidden item and no rule, and nothing runs.
    struct Case
    {
        int keyCode, shift;
        QStringList runs;
        bool consumed;
    } cases[] = {
        {F(9), Ctrl, {"AskDiscountAmount"}, true},             // menu item, once
        {F(9), Ctrl | Shift, {"AskDiscountPercent"}, true},
        {'P', Ctrl, {"mnuReportsReceiptCopy_Click"}, true},   // the menu item's reprint
        {'T', Ctrl, {"mnuProcSaveAsQuote_Click"}, true},
        {'Y', Ctrl, {"RecalcSale"}, true},
        {F(12), Ctrl, {"mnuProcCtrlF12_Click"}, true},
        {F(1), Ctrl, {"EditCard1"}, false},                   // item hidden: no card name
        {F(11), Ctrl, {"EditIOU"}, false},                    // item hidden: no IOU name
        {'D', Ctrl, {}, false},                               // "Endre dato..." is hidden
        {'B', Ctrl, {}, false},                               // hidden and disabled
        {F(2), None, {"FindProductForm"}, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(w().typeKey(c.keyCode, c.shift), c.consumed) << c.keyCode << "/" << c.shift;
        EXPECT_EQ(recorder.take(), c.runs) << c.keyCode << "/" << c.shift;
    }
}

TEST_F(FrmMainTest, CtrlXEndsTheProgramAtOnceEvenInATextField)
{
    // Puts the real routine in place of the recorded stub, which would return without ending
    // anything. The call is still recorded.
    recorder.replace(routines::mnuFileExit_Click, &br::mnuFileExit_Click);
    w().Load();
    w().tbDescription.SetFocus();
    recorder.take();
    // The exception comes from the handler set in the fixture. If typeKey returned normally, the
    // FAIL() below would be reached.
    try {
        w().typeKey('X', Ctrl, QChar(u'x'));
        FAIL() << "Ctrl+X did not end the program";
    } catch (const ProgramEnded &ended) {
        EXPECT_EQ(ended.exitCode, 0);
    }
    // CloseTables and CloseConnections would stand in this list if they had run; closing the
    // window, unlike this key, calls them first.
    EXPECT_EQ(recorder.take(), QStringList{"mnuFileExit_Click"}) << "nothing is closed first";
}

// --- Loading, activating and closing ---

TEST_F(FrmMainTest, FormLoadSetsUpTheWindowAndStartsTheFirstSale)
{
    gs().AppTitle = QStringLiteral("BUTIKK AS - Kasse 1");
    // A line number and a grid row left from before, so that the zeros below show a reset and not
    // just a start value.
    gs().CurrentLineNo = 7;
    w().GridReceipt.addItem("001\tx");
    w().Load();
    EXPECT_EQ(w().caption(), "BUTIKK AS - Kasse 1");
    EXPECT_EQ(w().geometry(), (TwipRect{1, 1, 15350, 11500}));
    EXPECT_TRUE(w().keyPreview());
    EXPECT_EQ(gs().CurrentLineNo, 0);
    EXPECT_EQ(w().GridReceipt.rows(), 0);
    EXPECT_EQ(w().GridReceipt.cols(), 5);
    EXPECT_EQ(w().activeControlName(), "tbProductID");
    // The sale is started as the last step of loading, when the grid and the focus are already in
    // place.
    EXPECT_EQ(recorder.take().last(), "SaleReset");
    EXPECT_EQ(w().lblSelBuy.caption(), "Operatør:");
    EXPECT_EQ(w().lblSalesID.caption(), "Bong nr.:");

    w().Load();
    EXPECT_FALSE(recorder.take().contains("SaleReset")) << "the window loads once";
}

TEST_F(FrmMainTest, SpecialVersion100RenamesTheOperatorAndReceiptLabels)
{
    // The comparison is exact: "1000" and " 100", with a space in front, keep the usual labels
    // just as an empty text does.
    for (const char *version : {"100", "1000", " 100", ""}) {
        // A new window for each version, so that labels set in one round cannot pass for the
        // result of the next.
        resetFrmMain();
        test::RoutineRecorder quiet;
        gs().SpecialVersion = QString::fromLatin1(version);
        w().Form_Load();
        const bool special = gs().SpecialVersion == "100";
        EXPECT_EQ(w().lblSelBuy.caption(), special ? "Tekniker" : "Operatør:") << version;
        EXPECT_EQ(w().lblSalesID.caption(), special ? "Int. nr.:" : "Bong nr.:") << version;
    }
}

TEST_F(FrmMainTest, FormUnloadClosesCursorsAndConnectionsThenEndsTheProgram)
{
    qint16 cancel = 0;
    // The program ends by exception, so the calls recorded below were made before it: tables
    // first, then the connections.
    EXPECT_THROW(w().Form_Unload(cancel), ProgramEnded);
    EXPECT_EQ(recorder.take(), (QStringList{"CloseTables", "CloseConnections"}));
    EXPECT_TRUE(script.asked().empty()) << "closing asks nothing";
}

struct RateCase
{
    const char *label;
    // Value and not double, because a rate may be Null in the settings; Null counts as no rate,
    // like 0.
    Value eur, usd;
    bool nok, showEur, showUsd;
    const char *eurCaption, *usdCaption;
};

class FrmMainCurrency : public FrmMainTest, public ::testing::WithParamInterface<RateCase>
{
};

TEST_P(FrmMainCurrency, ActivationShowsTheButtonsOfTheRatesThatAreSet)
{
    const RateCase &c = GetParam();
    till.setOption("RateEUR", c.eur);
    till.setOption("RateUSD", c.usd);
    w().Form_Activate();
    // NOK has no rate of its own. Its button appears as soon as one of the other two does, since
    // without them there is nothing to choose between.
    const bool shown[3] = {c.nok, c.showEur, c.showUsd};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w().OptionCur[i].visible(), shown[i]) << c.label << " button " << i;
        EXPECT_EQ(w().OptionCur[i].enabled(), shown[i]) << c.label << " button " << i;
    }
    EXPECT_EQ(w().OptionCur[0].caption(), "&NOK");
    EXPECT_EQ(w().OptionCur[1].caption(), QString::fromUtf8(c.eurCaption)) << c.label;
    EXPECT_EQ(w().OptionCur[2].caption(), QString::fromUtf8(c.usdCaption)) << c.label;
    EXPECT_TRUE(w().OptionCur[0].value()) << "the selection is not changed";
    EXPECT_TRUE(recorder.take().isEmpty()) << "no currency is chosen";
}

// A rate is shown with two decimals and a comma: 11.456 becomes 11,46 and 10.123 becomes 10,12.
// Without a rate the caption is the bare name, with no brackets.
INSTANTIATE_TEST_SUITE_P(
    Rates, FrmMainCurrency,
    ::testing::Values(RateCase{"no rates", 0.0, 0.0, false, false, false, "E&UR", "US&D"},
                      RateCase{"null rates", Value::null(), Value::null(), false, false, false, "E&UR", "US&D"},
                      RateCase{"EUR only", 11.5, 0.0, true, true, false, "E&UR (11,50)", "US&D"},
                      RateCase{"USD only", Value::null(), 10.123, true, false, true, "E&UR", "US&D (10,12)"},
                      RateCase{"both", 11.456, 9.8, true, true, true, "E&UR (11,46)", "US&D (9,80)"}));

TEST_F(FrmMainTest, ARateSetToZeroHidesItsButtonAtTheNextActivation)
{
    till.setOption("RateEUR", 11.0);
    till.setOption("RateUSD", 10.0);
    w().Form_Activate();
    // Chooses the button that is about to vanish. It must stay chosen while hidden, and hiding it
    // must not run a click of its own.
    w().OptionCur[2].setValue(true);
    till.setOption("RateUSD", 0.0);
    w().Form_Activate();
    EXPECT_TRUE(w().OptionCur[0].visible());
    EXPECT_TRUE(w().OptionCur[1].visible());
    EXPECT_FALSE(w().OptionCur[2].visible());
    EXPECT_TRUE(w().OptionCur[2].value()) << "the selection is not changed";
    till.setOption("RateEUR", Value::null());
    w().Form_Activate();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(w().OptionCur[i].visible()) << i;
    EXPECT_EQ(recorder.take(), QStringList{"OptionCur_Click(2)"}) << "only the test's own choice ran";
}

// --- The Enter key ---

TEST_F(FrmMainTest, EnterInTheGridCreditsTheLineAndAddsNone)
{
    w().GridReceipt.SetFocus();
    // The handler gets the key by reference and sets it to 0, which tells that it has been dealt
    // with and should go no further.
    qint16 key = vbKeyReturn;
    w().Form_KeyPress(key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(recorder.take(), QStringList{"CreditGridLine"});
}

TEST_F(FrmMainTest, EnterValidatesTheProductNumberOnlyInItsFieldOrWithDynamicSearch)
{
    // The product number is checked when the focus is in its field or when dynamic search is on.
    // From the quantity field the same key gives two calls or one, depending on that setting.
    struct Case
    {
        TextBox *field;
        bool dynamic;
        QStringList runs;
    } cases[] = {
        {&w().tbProductID, false, {"tbProductID_Validate", "AddSalesLine(0)"}},
        {&w().tbProductID, true, {"tbProductID_Validate", "AddSalesLine(0)"}},
        {&w().tbQty, false, {"AddSalesLine(0)"}},
        {&w().tbQty, true, {"tbProductID_Validate", "AddSalesLine(0)"}},
        {&w().tbPrice, false, {"AddSalesLine(0)"}},
    };
    for (const Case &c : cases) {
        gs().UseDynamicFindProduct = c.dynamic;
        ASSERT_TRUE(c.field->SetFocus());
        // Moving the focus away from the field of the round before may run its leave check. Those
        // calls are dropped so that the list holds what Enter caused.
        recorder.take();
        qint16 key = vbKeyReturn;
        w().Form_KeyPress(key);
        EXPECT_EQ(key, 0);
        EXPECT_EQ(recorder.take(), c.runs) << c.field->name().toStdString() << " dynamic " << c.dynamic;
    }
}

TEST_F(FrmMainTest, EnterGoesOnToAddTheLineWhateverTheValidationSays)
{
    w().tbProductID.SetFocus();
    recorder.take();
    // The refusal would keep the focus in the field if it were being left, but Enter does not look
    // at it: the line is added all the same.
    recorder.replace(routines::tbProductID_Validate, [](bool &cancel) { cancel = true; });
    qint16 key = vbKeyReturn;
    w().Form_KeyPress(key);
    EXPECT_EQ(recorder.take(), (QStringList{"tbProductID_Validate", "AddSalesLine(0)"}));
}

TEST_F(FrmMainTest, OtherCharacterKeysPassUnchanged)
{
    w().tbProductID.SetFocus();
    recorder.take();
    // Character 10, the line feed, is not taken for Enter, which is 13.
    for (int ascii : {int('1'), int('a'), vbKeyBack, vbKeyEscape, 10}) {
        qint16 key = qint16(ascii);
        w().Form_KeyPress(key);
        EXPECT_EQ(key, ascii);
    }
    EXPECT_TRUE(recorder.take().isEmpty());
}

// --- The grid ---

void expectGridLayout(const FlexGrid &g)
{
    // Empty and laid out are checked together, because SetUpGrid has to do both, whatever the grid
    // held before.
    EXPECT_EQ(g.cols(), 5);
    EXPECT_EQ(g.rows(), 0);
    EXPECT_EQ(g.fontSize(), 12);
    const int widths[5] = {600, 2000, 6000, 2500, 600};
    const GridAlign aligns[5] = {GridAlign::LeftCenter, GridAlign::LeftCenter, GridAlign::General,
                                 GridAlign::RightCenter, GridAlign::CenterCenter};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(g.colWidth(c), widths[c]) << c;
        EXPECT_EQ(g.colAlignment(c), aligns[c]) << c;
    }
    EXPECT_EQ(g.colFormat(4), "####.##");
}

TEST_F(FrmMainTest, SetUpGridLaysOutAnEmptyGridOfFiveColumnsAgainAndAgain)
{
    w().SetUpGrid();
    expectGridLayout(w().GridReceipt);

    // Two lines with the second one current, so that the next call has both rows and a current row
    // to reset.
    w().GridReceipt.addItem("001\t4711\tVare\t   125,00\t  =");
    w().GridReceipt.addItem("002\t4712\tVare 2\t    10,00\t   ");
    w().GridReceipt.setRow(1);
    w().SetUpGrid();
    expectGridLayout(w().GridReceipt);
    EXPECT_EQ(w().GridReceipt.row(), 0);

    w().SetUpGrid();
    expectGridLayout(w().GridReceipt);
    // A grid that has been set up three times must still take a line: the tabs divide the text
    // over the five columns.
    w().GridReceipt.addItem("001\tA\tB\tC\tD");
    EXPECT_EQ(w().GridReceipt.rowTexts(0), (QStringList{"001", "A", "B", "C", "D"}));
}

// --- Field rights ---

struct RightsCase
{
    const char *flags;
    bool description, qty, price, discount; // enabled afterwards
};

class FrmMainRights : public FrmMainTest, public ::testing::WithParamInterface<RightsCase>
{
};

TEST_P(FrmMainRights, TheRightsStringLocksTheEntryFieldsAtEveryGridReset)
{
    const RightsCase &c = GetParam();
    gs().ColumnFlags = QString::fromLatin1(c.flags);
    TextBox *fields[4] = {&w().tbDescription, &w().tbQty, &w().tbPrice, &w().tbDiscount};
    const bool expected[4] = {c.description, c.qty, c.price, c.discount};
    w().SetUpGrid();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fields[i]->enabled(), expected[i]) << c.flags << " field " << i;
    EXPECT_TRUE(w().tbProductID.enabled());
    EXPECT_TRUE(w().tbAmount.enabled());

    // A login opens the fields; the next reset locks them again.
    for (TextBox *f : fields)
        f->setEnabled(true);
    w().SetUpGrid();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fields[i]->enabled(), expected[i]) << c.flags << " field " << i << " after a login";
}

// The flags count when there are exactly six of them: "1111" and "0111101" lock nothing. Counting
// from 0, characters 1 to 4 lock description, quantity, price and discount in turn, so "010000"
// takes the description and "000010" the discount. The first and the last character lock none of
// the four, as "100001" shows.
INSTANTIATE_TEST_SUITE_P(Flags, FrmMainRights,
                         ::testing::Values(RightsCase{"011110", false, false, false, false},
                                           RightsCase{"111111", false, false, false, false},
                                           RightsCase{"010000", false, true, true, true},
                                           RightsCase{"000010", true, true, true, false},
                                           RightsCase{"100001", true, true, true, true},
                                           RightsCase{"1111", true, true, true, true},
                                           RightsCase{"0111101", true, true, true, true},
                                           RightsCase{"", true, true, true, true}));

TEST_F(FrmMainTest, TheGridResetNeverEnablesAField)
{
    // No flag asks for a lock here, so a reset that simply copied the flags would open the field
    // again. It may lock but not open.
    gs().ColumnFlags = QStringLiteral("000000");
    w().tbQty.setEnabled(false);
    w().SetUpGrid();
    EXPECT_FALSE(w().tbQty.enabled());
}

TEST_F(FrmMainTest, ALockedFieldHandsTheFocusOnAndCannotTakeItBack)
{
    gs().ColumnFlags = QStringLiteral("011110");
    w().tbDescription.SetFocus();
    // The field is disabled while it has the focus. The focus has to move off it, or keys would
    // still reach a field that is locked.
    w().SetUpGrid();
    EXPECT_NE(w().activeControlName(), "tbDescription");
    EXPECT_FALSE(w().tbDescription.SetFocus());
    EXPECT_FALSE(w().tbDescription.hasFocus());
}

// --- Menus ---

TEST_F(FrmMainTest, TheMenuTreeHasThePartsCaptionsShortcutsAndStartState)
{
    QStringList top;
    for (MenuItem *m : w().menuBar())
        top << m->caption();
    EXPECT_EQ(top, (QStringList{"&Fil", "&Behandling", "&Rapporter", "&System", "&Hjelp"}));

    QStringList file;
    for (MenuItem *m : w().mnuFile.children())
        file << m->name();
    EXPECT_EQ(file.first(), "mnuGetPricesVBus");
    EXPECT_EQ(file.last(), "mnuFileExit");
    EXPECT_EQ(file.size(), 18);
    EXPECT_EQ(w().mnuProc.children().size(), 20u);
    EXPECT_EQ(w().mnuProcSaveAs.children().size(), 3u);
    EXPECT_EQ(w().mnureports.children().size(), 10u);
    EXPECT_EQ(w().mnuSystem.children().size(), 9u);
    EXPECT_EQ(w().mnuHelp.children().size(), 2u);

    EXPECT_EQ(w().mnuFileExit.caption(), "E&xit");
    EXPECT_EQ(w().mnuFileExit.shortcut(), (Shortcut{'X', Ctrl}));
    EXPECT_EQ(w().mnuProcDiscountPercent.shortcut(), (Shortcut{F(9), Ctrl | Shift}));
    EXPECT_EQ(w().mnuReportsReceiptCopy.caption(), "Kopi av tidligere &bong...");
    EXPECT_EQ(w().mnuProcGoodsReceived.caption(), "Vare&mottak (innkjøpsordre)...");
    // Ctrl+F10 therefore passes the menus and reaches the key handler, whose rule runs
    // EditAdvancePayment.
    EXPECT_TRUE(w().mnuProcCtrlF10.shortcut().isNone());

    // These are both hidden and disabled. click() reports false, so code that calls the item
    // directly gets nowhere either.
    for (MenuItem *m : {&w().mnuFileGetPricesFTP, &w().mnuGetCustomersFTP, &w().mnuFileGenerateFilesForVisma,
                        &w().mnuProcPurcRequest}) {
        EXPECT_FALSE(m->visible()) << m->name().toStdString();
        EXPECT_FALSE(m->enabled()) << m->name().toStdString();
        EXPECT_FALSE(m->click()) << m->name().toStdString();
    }
    for (MenuItem *m : {&w().mnuFileSep2, &w().mnuFileChangeDate, &w().mnuFileDataEdit2, &w().mnuProcSep1})
        EXPECT_FALSE(m->visible()) << m->name().toStdString();
    // The state before SetupMenu has run. Items 1 and 5 start disabled and item 6 enabled; giving
    // item 1 a name in the settings enables it, as the next test shows.
    EXPECT_FALSE(w().mnuProcCtrlF1.enabled());
    EXPECT_FALSE(w().mnuProcCtrlF5.enabled());
    EXPECT_TRUE(w().mnuProcCtrlF6.enabled());
    EXPECT_TRUE(w().mnuProcIOU.visible());
}

TEST_F(FrmMainTest, SetupMenuNamesOrHidesThePaymentItems)
{
    // Covers the ways a name can be blank: spaces, Null and an empty text hide the item. A lone
    // tab does not, because spaces alone are stripped before the test. The stripping serves that
    // test; the caption keeps the stored spaces.
    till.setOption("Card1Name", "Visa");
    till.setOption("Card2Name", "  Gavekort  ");
    till.setOption("Card3Name", "   ");
    till.setOption("Card4Name", Value::null());
    till.setOption("Card5Name", "");
    till.setOption("Card6Name", "Amex");
    till.setOption("Card7Name", "\t");
    till.setOption("IOUName", "Tilgodelapp");
    w().SetupMenu();
    EXPECT_EQ(w().mnuProcCtrlF1.caption(), "Visa");
    EXPECT_TRUE(w().mnuProcCtrlF1.enabled());
    EXPECT_EQ(w().mnuProcCtrlF2.caption(), "  Gavekort  ") << "the name as stored, untrimmed";
    EXPECT_TRUE(w().mnuProcCtrlF2.reachable());
    for (MenuItem *m : {&w().mnuProcCtrlF3, &w().mnuProcCtrlF4, &w().mnuProcCtrlF5})
        EXPECT_FALSE(m->visible()) << m->name().toStdString();
    EXPECT_TRUE(w().mnuProcCtrlF7.visible()) << "only spaces count as blank";
    EXPECT_EQ(w().mnuProcCtrlF7.caption(), "\t");
    EXPECT_EQ(w().mnuProcIOU.caption(), "Tilgodelapp");
    EXPECT_TRUE(w().mnuProcIOU.reachable());

    // A name removed hides its item; filling it in again does not show it.
    till.setOption("Card1Name", "");
    w().SetupMenu();
    EXPECT_FALSE(w().mnuProcCtrlF1.visible());
    till.setOption("Card1Name", "Visa");
    w().SetupMenu();
    EXPECT_FALSE(w().mnuProcCtrlF1.visible());
    // Hiding the item did not disable it, so visible() and enabled() have to be looked at
    // separately.
    EXPECT_TRUE(w().mnuProcCtrlF1.enabled());
}

TEST_F(FrmMainTest, AllPaymentNamesBlankLeaveOnlyAdvanceAndInvoicePayment)
{
    for (const char *field : {"Card1Name", "Card2Name", "Card3Name", "Card4Name", "Card5Name", "Card6Name",
                              "Card7Name", "IOUName"})
        till.setOption(QString::fromLatin1(field), Value::null());
    w().SetupMenu();
    const auto &items = w().mnuProc.children();
    // The payment items stand behind this separator. Reading from there to the end also catches a
    // further separator or item left visible when the names are gone.
    const auto sep = std::find(items.begin(), items.end(), &w().mnuProcSep3);
    QStringList after;
    for (auto it = sep + 1; it != items.end(); ++it)
        if ((*it)->visible())
            after << (*it)->caption();
    EXPECT_EQ(after, (QStringList{"Forskuddsbetaling...", "Betaling av faktura..."}));
}

TEST_F(FrmMainTest, DynamicProductSearchIsOnOnlyForOne)
{
    const std::pair<Value, bool> cases[] = {{1, true}, {2, false}, {0, false}, {Value::null(), false}, {-1, false}};
    for (const auto &[setting, on] : cases) {
        // Set to the opposite first, so that the expected value can only come from SetupMenu
        // writing it.
        gs().UseDynamicFindProduct = !on;
        till.setOption("DynamicFindProduct", setting);
        w().SetupMenu();
        EXPECT_EQ(gs().UseDynamicFindProduct, on) << setting.toText().toStdString();
    }
}

// --- Colours ---

TEST_F(FrmMainTest, SetColorsPaintsTheEntryLineTotalGridAndFramesOnly)
{
    const OleColor bg = rgbColor(0x10, 0x20, 0x30);
    const OleColor fg = rgbColor(0xF0, 0xE0, 0xD0);
    till.setOption("BgColor", qint64(bg));
    till.setOption("FgColor", qint64(fg));
    // The customer field is outside the set that gets the colours, so its colour is compared with
    // what it was and not with a fixed value.
    const auto custBefore = w().tbCustNo.backColor();
    w().SetColors();

    for (Control *c : std::initializer_list<Control *>{&w().tbProductID, &w().tbDescription, &w().tbQty,
                                                       &w().tbPrice, &w().tbDiscount, &w().tbAmount,
                                                       &w().tbTotalAmount, &w().tbTotalText, &w().GridReceipt}) {
        EXPECT_EQ(c->backColor(), bg) << c->name().toStdString();
        EXPECT_EQ(c->foreColor(), fg) << c->name().toStdString();
    }
    const FlexGrid::Colors &g = w().GridReceipt.colors();
    // The grid has more parts than a text field, and a part left out would show in the old colour.
    // The background beyond the cells has no text, hence four back colours and three fore colours.
    for (auto part : {g.backColorFixed, g.backColorSel, g.backColorFrozen, g.backColorBkg})
        EXPECT_EQ(part, bg);
    for (auto part : {g.foreColorFixed, g.foreColorSel, g.foreColorFrozen})
        EXPECT_EQ(part, fg);
    for (ShapeControl *s : {&w().Shape1, &w().Shape3, &w().Shape4, &w().Shape5, &w().Shape6}) {
        EXPECT_EQ(s->fillColor(), bg) << s->name().toStdString();
        EXPECT_EQ(s->borderColor(), bg) << s->name().toStdString();
    }
    // No value means that no colour was ever given to the control, as opposed to one that happens
    // to be the same.
    EXPECT_EQ(w().Shape7.fillColor(), std::nullopt);
    EXPECT_EQ(w().tbCustNo.backColor(), custBefore);
    EXPECT_EQ(w().Label2.backColor(), std::nullopt);
    EXPECT_EQ(w().cmdCash.backColor(), std::nullopt);
}

TEST_F(FrmMainTest, AColourThatIsNullOrNoColourLeavesTheColoursAsTheyAre)
{
    // The design colours: black fields, green text, white text in the description.
    EXPECT_EQ(w().tbProductID.backColor(), rgbColor(0, 0, 0));
    EXPECT_EQ(w().tbProductID.foreColor(), rgbColor(0, 255, 0));
    EXPECT_EQ(w().tbDescription.foreColor(), rgbColor(255, 255, 255));

    till.setOption("BgColor", Value::null());
    // Negative, so it falls outside the range of RGB values and is ignored just as Null is.
    till.setOption("FgColor", qint64(-2147483633)); // a system colour, not an RGB value
    w().SetColors();
    EXPECT_EQ(w().tbProductID.backColor(), rgbColor(0, 0, 0));
    EXPECT_EQ(w().tbProductID.foreColor(), rgbColor(0, 255, 0));

    // Red is the lowest byte of a colour, so 0xFF is pure red. The back colour is still Null and
    // stays black: the two settings are judged separately.
    till.setOption("FgColor", 0xFF);
    w().SetColors();
    EXPECT_EQ(w().tbProductID.backColor(), rgbColor(0, 0, 0));
    EXPECT_EQ(w().tbProductID.foreColor(), rgbColor(255, 0, 0));
}

// --- Keypad, forwarders and field handlers ---

TEST_F(FrmMainTest, KeypadTypesIntoTheFocusedFieldAndEnterAddsTheLine)
{
    w().Form_Load();
    ASSERT_EQ(w().activeControlName(), "tbProductID");
    QString textAtAdd;
    // Notes the field's text at the moment the line is added; looking afterwards would not show
    // whether both digits had arrived by then.
    recorder.replace(routines::AddSalesLine, [&](int) { textAtAdd = w().tbProductID.text(); });
    recorder.take();
    // Images 1 and 2 type their digits and image 12 acts as Enter, so the checks are the same as
    // for the real key: two changes, the product check, then the line.
    for (qint16 index : {1, 2, 12})
        w().Image_Click(index);
    EXPECT_EQ(textAtAdd, "12");
    EXPECT_EQ(recorder.take(), (QStringList{"tbProductID_Change", "tbProductID_Change", "tbProductID_Validate",
                                            "AddSalesLine(0)"}));

    // Image 10 acts as Tab.
    w().Image_Click(10);
    EXPECT_EQ(w().activeControlName(), "tbDescription") << "Tab moves along the entry line";
    EXPECT_EQ(recorder.take(), QStringList{"tbProductID_Validate"}) << "leaving the field checks it";

    // There is no image 11, and -1 is no index. Both must be ignored without typing or moving
    // anything.
    w().Image_Click(11);
    w().Image_Click(-1);
    EXPECT_TRUE(recorder.take().isEmpty());
    EXPECT_EQ(w().tbDescription.text(), "");
}

TEST_F(FrmMainTest, ButtonsAndMenuItemsForwardToTheirRoutines)
{
    const std::pair<CommandButton *, const char *> buttons[] = {
        {&w().cmdFindProduct, "FindProductForm"}, {&w().cmdFindCustomer, "FindCustomerForm"},
        {&w().cmdEditQty, "EditQty"},             {&w().cmdEditPrice, "EditPrice"},
        {&w().cmdEditDiscount, "EditDiscount"},   {&w().cmdCash, "cmdCash_Click"},
        {&w().cmdBank, "cmdBank_Click"},           {&w().cmdCredit, "cmdCredit_Click"},
    };
    for (const auto &[button, routine] : buttons) {
        EXPECT_TRUE(button->click());
        EXPECT_EQ(recorder.take(), QStringList{QString::fromLatin1(routine)});
    }
    // The click itself succeeds, which sets this button apart from a disabled one that returns
    // false.
    EXPECT_TRUE(w().cmdNumKeys.click());
    EXPECT_TRUE(recorder.take().isEmpty()) << "Tastatur has no action";

    const std::pair<MenuItem *, const char *> items[] = {
        {&w().mnuSaleRecalc, "RecalcSale"},
        {&w().mnuProcDiscountAmount, "AskDiscountAmount"},
        {&w().mnuProcDiscountPercent, "AskDiscountPercent"},
        {&w().mnuReportsReceiptCopy, "mnuReportsReceiptCopy_Click"},
        {&w().mnuFileLogin, "mnuFileLogin_Click"},
        {&w().mnuProcCtrlF10, "mnuProcCtrlF10_Click"},
        {&w().mnuHelpAbout, "mnuHelpAbout_Click"},
    };
    for (const auto &[item, routine] : items) {
        EXPECT_TRUE(item->click());
        EXPECT_EQ(recorder.take(), QStringList{QString::fromLatin1(routine)});
    }
    // Called before SetupMenu has given the item a name.
    EXPECT_FALSE(w().mnuProcCtrlF1.click()) << "disabled at start";
    EXPECT_TRUE(recorder.take().isEmpty());
}

TEST_F(FrmMainTest, WritingAFieldRunsItsChangeHandlingBeforeTheWriterGoesOn)
{
    QString seen;
    // Reads the field from inside the change routine: the new text is already in place, and the
    // routine has run when setText returns.
    recorder.replace(routines::tbProductID_Change, [&] { seen = w().tbProductID.text(); });
    w().tbProductID.setText("4711");
    EXPECT_EQ(seen, "4711");
    seen.clear();
    w().tbProductID.setText("4711");
    EXPECT_EQ(seen, "") << "writing the same text changes nothing";

    w().tbTotalAmount.setText("-5,00");
    w().tbDiscount.setText("10");
    // The product number stands here once although it was written twice, since the second write
    // changed nothing.
    EXPECT_EQ(recorder.take(), (QStringList{"tbProductID_Change", "tbTotalAmount_Change", "tbDiscount_Change"}));
}

TEST_F(FrmMainTest, ALeaveCheckThatCancelsKeepsTheFocus)
{
    w().tbQty.SetFocus();
    // Captured by reference, so that the same replacement refuses at first and lets go later.
    bool refuse = true;
    recorder.replace(routines::tbQty_Validate, [&](bool &cancel) { cancel = refuse; });
    recorder.take();
    EXPECT_FALSE(w().tbProductID.SetFocus());
    EXPECT_EQ(w().activeControlName(), "tbQty");
    // press() acts like a mouse click and has to move the focus first. The quantity field refuses,
    // so the button's routine is not run.
    EXPECT_FALSE(w().cmdCash.press()) << "the click waits for the field";
    // Two checks for two attempts, the SetFocus and the press, and no cmdCash_Click between or
    // after them.
    EXPECT_EQ(recorder.take(), (QStringList{"tbQty_Validate", "tbQty_Validate"}));

    refuse = false;
    EXPECT_TRUE(w().cmdCash.press());
    EXPECT_EQ(w().activeControlName(), "cmdCash");
    EXPECT_EQ(recorder.take(), (QStringList{"tbQty_Validate", "cmdCash_Click"}));
}

TEST_F(FrmMainTest, LeavingTheTotalDiscountChecksIt)
{
    bool checked = false;
    // Leaves the cancel argument as it comes, so the focus is free to move on.
    recorder.replace(routines::tbTotDcP_Validate, [&](bool &) { checked = true; });
    w().tbTotDcP.SetFocus();
    EXPECT_TRUE(w().tbProductID.SetFocus());
    EXPECT_TRUE(checked);
}

TEST_F(FrmMainTest, TheEntryLineKeepsItsTabOrder)
{
    QStringList order;
    // A null control asks for the first one in the order. The loop stops after six because the
    // order goes on past the entry line, to the receipt grid.
    Control *c = w().nextInTabOrder(nullptr);
    for (int i = 0; i < 6 && c; ++i, c = w().nextInTabOrder(c))
        order << c->name();
    EXPECT_EQ(order, (QStringList{"tbProductID", "tbDescription", "tbQty", "tbPrice", "tbDiscount", "tbAmount"}));
}

TEST_F(FrmMainTest, TheControlsHaveTheirDesignTexts)
{
    // The window has not been loaded here, so these are the texts it is built with. Loading
    // replaces this caption with AppTitle.
    EXPECT_EQ(w().caption(), "Butikk for");
    EXPECT_EQ(w().tbSalesID.text(), "<new>");
    EXPECT_EQ(w().tbSalesID.alignment(), Align::Right);
    EXPECT_EQ(w().tbCustNm.text(), "<KONTANTSALG>");
    EXPECT_EQ(w().tbSelBuyNm.text(), "<ingen>");
    EXPECT_EQ(w().tbTotalAmount.text(), "0,00");
    EXPECT_EQ(w().tbTotalAmount.fontName(), "Arial");
    EXPECT_EQ(w().GridReceipt.fontName(), "Courier New");
    EXPECT_EQ(w().LabelCustomer.caption(), "Kunde:");
    EXPECT_EQ(w().Label8.caption(), "Rab i %:");
    EXPECT_EQ(w().lblFactor.caption(), "Faktor");
    const std::pair<Label *, const char *> captions[] = {{&w().Label2, "Produkt"}, {&w().Label7, "Beskrivelse"},
                                                         {&w().lblQty, "Ant."},    {&w().Label4, "Pris"},
                                                         {&w().Label5, "Rab.%"},   {&w().Label6, "Beløp"}};
    for (const auto &[label, caption] : captions)
        EXPECT_EQ(label->caption(), QString::fromUtf8(caption));
    for (Control *hidden : std::initializer_list<Control *>{&w().tbFactor, &w().lblFactor, &w().tbCostPrice,
                                                            &w().tbMemo, &w().OptionCur[0], &w().OptionCur[1],
                                                            &w().OptionCur[2]})
        EXPECT_FALSE(hidden->visible()) << hidden->name().toStdString();
    EXPECT_EQ(w().StatusBar.panelCount(), 3);
    // Panels are numbered from 1, so 3 is the last of the three.
    EXPECT_EQ(w().StatusBar.panel(1).width, 10583);
    EXPECT_EQ(w().StatusBar.panel(2).width, 2540);
    EXPECT_EQ(w().StatusBar.panel(3).width, 2540);
    // The list has a gap at 11, which is why the keypad handler has to cope with an index that has
    // no image.
    EXPECT_EQ(w().Image.indexes(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}));
}

} // namespace
} // namespace br
