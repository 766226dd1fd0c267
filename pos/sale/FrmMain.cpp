/*
 * Builds the till's main window and turns keys, clicks and keypad touches into calls of the sale
 * routines. The constructor sets a start state that needs no options; loading then applies the
 * menu names, grid layout, field rights and colours, and finally recovers open sales or resets the
 * sale. Function keys and letter shortcuts go through one rule table, while Enter is handled apart
 * because its effect depends on the focused control. Options and rights come from the global
 * state, which must be filled before the window loads. A single window is created on first use and
 * filled from the open sale.
 */
#include "sale/FrmMain.h"

#include "sales/Codes.h"
#include "core/CoreRoutines.h"
#include "base/EndProgram.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "sale/MainWindowRoutines.h"
#include "sale/MainWindowScreen.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"
#include "salemodel/SaleModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace br {

namespace {

constexpr OleColor black = rgbColor(0, 0, 0);
constexpr OleColor green = rgbColor(0, 255, 0);
constexpr OleColor white = rgbColor(255, 255, 255);

} // namespace

FrmMain::FrmMain() : Form(QStringLiteral("frmMain"), QStringLiteral("Butikk for"))
{
    OptionCur.add(0, QStringLiteral("&NOK"));
    OptionCur.add(1, QStringLiteral("E&UR"));
    OptionCur.add(2, QStringLiteral("US&D"));
    // There is no index 11, so code that walks the keypad must not assume consecutive indexes.
    for (int index : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 12}) {
        const QString picture = index == 10   ? QStringLiteral("keyTab")
                                : index == 12 ? QStringLiteral("keyEnter")
                                              : QStringLiteral("key%1").arg(index);
        Image.add(index, picture);
    }

    // The state at start, before SetupMenu.
    for (MenuItem *item : {&mnuFileGetPricesFTP, &mnuGetCustomersFTP, &mnuFileGenerateFilesForVisma,
                           &mnuProcPurcRequest}) {
        item->setVisible(false);
        item->setEnabled(false);
    }
    for (MenuItem *item : {&mnuFileSep2, &mnuFileChangeDate, &mnuFileDataEdit2, &mnuProcSep1})
        item->setVisible(false);
    // These five stay disabled until SetupMenu finds a name for them in the options; an item
    // without a name is hidden there.
    for (MenuItem *item : {&mnuProcCtrlF1, &mnuProcCtrlF2, &mnuProcCtrlF3, &mnuProcCtrlF4, &mnuProcCtrlF5})
        item->setEnabled(false);

    // The scanner types into the product field: a click into it offers its
    // number selected, as the keys' coming does.
    tbProductID.setOffersTextOnClick(true);
    setCodeField(&tbProductID);

    // Tab order: the entry line first, in the system's order, then round the
    // screen as it stands: the receipt, the buttons beside it, and the sale's
    // header at the top.
    int tab = 0;
    // The position in this list becomes the tab index, so inserting a control shifts all those
    // after it. The currency buttons have been added above, which indexing them here relies on.
    for (Control *c : std::initializer_list<Control *>{
             &tbProductID, &tbDescription, &tbQty, &tbPrice, &tbDiscount, &tbAmount, &tbFactor, &tbCostPrice,
             &tbTotalAmount, &GridReceipt, &cmdFindProduct, &cmdFindCustomer, &cmdEditQty, &cmdEditPrice,
             &cmdEditDiscount, &cmdCash, &cmdBank, &cmdCredit, &tbMemo, &cmdNumKeys, &tbSalesID, &tbCustNo,
             &tbCustNm, &tbTotDcP, &tbSelBuy, &tbSelBuyNm, &OptionCur[0], &OptionCur[1], &OptionCur[2]})
        c->setTabIndex(tab++);
    // The receipt number and the amount to pay are the sale's own, which the
    // till reads back as it closes the sale: shown, never typed over.
    for (TextBox *shown : {&tbSalesID, &tbTotalAmount}) {
        shown->setLocked(true);
        shown->setTabStop(false);
    }

    // Design state.
    for (TextBox *t : {&tbQty, &tbPrice, &tbDiscount, &tbAmount, &tbSalesID, &tbTotDcP, &tbTotalAmount})
        t->setAlignment(Align::Right);
    for (Control *c : std::initializer_list<Control *>{&tbFactor, &lblFactor, &tbCostPrice, &tbMemo})
        c->setVisible(false);
    tbMemo.setMultiLine(true);
    // The currency buttons stay hidden until Form_Activate finds an exchange rate that is not
    // zero.
    for (int i = 0; i < 3; ++i)
        OptionCur[i].setVisible(false);
    // Kroner is selected even while its button is hidden, so the currency choice has a value in a
    // till without foreign rates.
    OptionCur[0].setValue(true);
    tbTotalAmount.setFontName(QStringLiteral("Arial"));
    tbTotalAmount.setFontSize(24);
    tbTotalText.setFontSize(12);
    GridReceipt.setFontName(QStringLiteral("Courier New"));
    // These colours are defaults: SetColors, run at load, replaces them where the options hold a
    // valid colour.
    for (TextBox *t : {&tbProductID, &tbQty, &tbPrice, &tbDiscount, &tbAmount, &tbTotalAmount}) {
        t->setBackColor(black);
        t->setForeColor(green);
    }
    tbDescription.setBackColor(black);
    tbDescription.setForeColor(white);

    // The sale screen's handlers are the routines of MainWindowRoutines.h.
    connectHandlers(Handlers::OwnAndRoutines);
}

FrmMain::~FrmMain() = default;

// --- Window events ---

void FrmMain::Form_Load()
{
    // The measures are twips, 1440 to the inch, so 15350 by 11500 is about 10.7 by 8 inches.
    setGeometry(TwipRect{1, 1, 15350, 11500});
    setCaption(gs().AppTitle);
    setKeyPreview(true);
    // SetupMenu and SetColors both read gs().rsOptions, so that recordset must be open before the
    // window loads.
    SetupMenu();
    if (gs().SpecialVersion == QLatin1String("100")) {
        lblSelBuy.setCaption(QStringLiteral("Tekniker"));
        lblSalesID.setCaption(QStringLiteral("Int. nr.:"));
    }
    // The line counter goes back to zero together with the grid, which SetUpGrid empties next.
    gs().CurrentLineNo = 0;
    SetUpGrid();
    SetColors();
    // The first field in tab order has the focus when the window opens.
    if (!activeControl())
        moveFocus(nextInTabOrder(nullptr));
    // Sales that an earlier run left open are finished first.
    if (!routines::RecoverOpenSales())
        routines::SaleReset();
}

// The rates are read on every activation, not just at load. Kroner is offered as soon as one
// foreign rate is set: with EUR 11.5 and USD 0, the NOK and EUR buttons show and the USD button is
// hidden.
void FrmMain::Form_Activate()
{
    Recordset &options = *gs().rsOptions;
    const double r = NullToZero(options.value(QStringLiteral("RateEUR"))).toDouble();
    const double u = NullToZero(options.value(QStringLiteral("RateUSD"))).toDouble();

    const auto showButton = [](OptionButton &b, bool show) {
        b.setVisible(show);
        b.setEnabled(show);
    };
    // This is the one branch that hides the krone button; the two tests below hide no more than
    // their own currency.
    if (r == 0 && u == 0) {
        for (int i = 0; i < 3; ++i)
            showButton(OptionCur[i], false);
    }
    if (r != 0) {
        showButton(OptionCur[0], true);
        OptionCur[1].setCaption(QStringLiteral("E&UR (") + formatFixed(r, 2) + QStringLiteral(")"));
        showButton(OptionCur[1], true);
    } else {
        showButton(OptionCur[1], false);
    }
    if (u != 0) {
        showButton(OptionCur[0], true);
        OptionCur[2].setCaption(QStringLiteral("US&D (") + formatFixed(u, 2) + QStringLiteral(")"));
        showButton(OptionCur[2], true);
    } else {
        showButton(OptionCur[2], false);
    }
}

void FrmMain::Form_KeyPress(qint16 &KeyAscii)
{
    if (KeyAscii != vbKeyReturn)
        return;
    // The code is passed by reference, so zeroing it consumes Enter and the focused control does
    // not act on it as well.
    KeyAscii = 0;
    if (activeControlName() == QLatin1String("GridReceipt")) {
        routines::CreditGridLine();
        return;
    }
    // With dynamic product search on, Enter looks the product up from whichever field has the
    // focus; otherwise it does so just from the product field. The lookup comes before
    // AddSalesLine so that the line is added from the validated product.
    if (gs().UseDynamicFindProduct || activeControlName() == QLatin1String("tbProductID")) {
        bool cancel = false;
        routines::tbProductID_Validate(cancel);
    }
    routines::AddSalesLine(0);
}

// One shortcut of the window. The key and the shift state must both match exactly, and the
// optional condition can limit the rule to a certain focus.
struct FrmMain::KeyRule
{
    int keyCode;
    int shift;
    std::function<void(FrmMain &)> action;
    // Where the rule holds; everywhere when empty.
    std::function<bool(const FrmMain &)> holds = {};
};

const std::vector<FrmMain::KeyRule> &FrmMain::keyRules()
{
    const auto call = [](const Routine<void()> &routine) {
        // The routine is captured by reference, so a key press runs whatever the routine object
        // holds at that moment. The table is static, so the routine objects must live as long as
        // the program uses it.
        return [&routine](FrmMain &) { routine(); };
    };
    constexpr int none = 0;
    constexpr int alt = vbAltMask;
    constexpr int ctl = vbCtrlMask;
    // Built once on first use and shared from then on. Actions therefore receive the window as an
    // argument instead of capturing one, which keeps the table valid when the main window is
    // replaced.
    static const std::vector<KeyRule> rules{
        {keyF(1), none, call(routines::mnuHelpContents_Click)},
        {keyF(2), none, call(routines::FindProductForm)},
        {keyF(3), none, call(routines::FindCustomerForm)},
        {keyF(4), none, call(routines::SaleReset)},
        {keyF(5), none, call(routines::CreditPreviousSale)},
        {keyF(6), none, call(routines::EditQty)},
        {keyF(7), none, call(routines::EditPrice)},
        {keyF(7), alt, call(routines::EditCostPrice)},
        {keyF(8), none, call(routines::EditDiscount)},
        {keyF(9), none, call(routines::PrintSubTotal)},
        {keyF(10), none, call(routines::EditCash)},
        {keyF(11), none, call(routines::EditBank)},
        {keyF(12), none, call(routines::cmdCredit_Click)},
        {keyF(1), ctl, call(routines::EditCard1)},
        {keyF(2), ctl, call(routines::EditCard2)},
        {keyF(3), ctl, call(routines::EditCard3)},
        {keyF(4), ctl, call(routines::EditCard4)},
        {keyF(5), ctl, call(routines::EditCard5)},
        {keyF(6), ctl, call(routines::EditCard6)},
        {keyF(7), ctl, call(routines::EditCard7)},
        {keyF(9), ctl, call(routines::AskDiscountAmount)},
        {keyF(10), ctl, call(routines::EditAdvancePayment)},
        {keyF(11), ctl, call(routines::EditIOU)},
        {keyF(12), ctl, call(routines::EditInvoicePayment)},
        {'O', alt, [](FrmMain &w) { w.tbSelBuy.SetFocus(); }},
        {'T', alt, call(routines::FetchVBusOrder)},
        {'V', alt, call(routines::RegisterGoodsReceived)},
        {'H', alt, call(routines::FindOrderForm)},
        {'R', ctl, call(routines::ChargeToRoom)},
        {'A', ctl, call(routines::RetrieveRoomBill)},
        {'S', ctl, [](FrmMain &w) { w.SerialNumberPrompt(); }},
        {'P', ctl, [](FrmMain &w) { w.ReceiptReprint(); }},
        // The receipt grid, reached from anywhere in the window without
        // passing the sale header's fields, and left for the entry line.
        {'K', alt, [](FrmMain &w) { w.GoToReceiptGrid(); }},
        {vbKeyEscape, none, [](FrmMain &w) { w.tbProductID.SetFocus(); },
         [](const FrmMain &w) { return w.activeControl() == &w.GridReceipt; }},
    };
    return rules;
}

const FrmMain::KeyRule *FrmMain::keyRule(int keyCode, int shift) const
{
    // The first match in table order wins. A rule whose condition fails is passed over, so a later
    // rule for the same key could still apply.
    for (const KeyRule &rule : keyRules())
        if (rule.keyCode == keyCode && rule.shift == shift && (!rule.holds || rule.holds(*this)))
            return &rule;
    return nullptr;
}

// The answer depends on the focus: Escape gives true while the receipt grid is active and false
// elsewhere.
bool FrmMain::hasKeyRule(int keyCode, int shift) const
{
    return keyRule(keyCode, shift) != nullptr;
}

// The newest line is the one chosen, so Enter credits it and Up goes back
// through the sale.
void FrmMain::GoToReceiptGrid()
{
    // An empty receipt has no row to choose, and row -1 must not be set; the grid takes the focus
    // all the same.
    if (GridReceipt.rows() > 0) {
        GridReceipt.setRow(GridReceipt.rows() - 1);
        GridReceipt.showRow(GridReceipt.rows() - 1);
    }
    GridReceipt.SetFocus();
}

// The shift state is compared exactly, so Shift, Ctrl+Alt or Ctrl+Shift with
// a key of the table match no rule. The arguments stay as they are.
void FrmMain::Form_KeyDown(qint16 &KeyCode, qint16 &Shift)
{
    if (const KeyRule *rule = keyRule(KeyCode, Shift))
        rule->action(*this);
}

void FrmMain::Form_Unload(qint16 &Cancel)
{
    (void)Cancel;
    // The cursors close before the connections they were opened on, and ending the program comes
    // last. Cancel is ignored, so this handler cannot keep the window open.
    routines::CloseTables();
    routines::CloseConnections();
    EndProgram(0);
}

void FrmMain::SerialNumberPrompt()
{
    // The object lives until the function returns, so it spans both the prompt and the message
    // that may follow.
    const AsksForACode code;
    const std::optional<QString> answer =
        prompt().inputBox(QStringLiteral("Serienummer?"), QStringLiteral("Serienummer"), QString());
    // A cancelled prompt and an empty answer both end as an empty text, so either one drops a
    // serial number entered earlier.
    gs().EntrySerialNo = answer.value_or(QString());
    if (gs().EntrySerialNo.isEmpty()) {
        msgBox(QStringLiteral("Serienummer er ikke angitt på produktet."), MsgIcon::Exclamation, gs().AppTitle);
        gs().EntrySerialNo.clear();
    }
}

// A reprint is a back-office action: it takes the administrator's login, as
// the menu item does, and logs out afterwards in every case.
void FrmMain::ReceiptReprint()
{
    if (!requireAdministrator())
        return;
    const std::optional<QString> answer = prompt().inputBox(QStringLiteral("Bongnummer som skal skrives på nytt:"),
                                                            QStringLiteral("Utskrift av kvittering"),
                                                            QString::number(routines::LastSalesID()));
    // A cancel becomes Null and then 0, so the query looks for sale 0. When no sale has the
    // number, nothing is printed, but the code still goes on to the log-out.
    const Value number = NullToZero(answer ? Value(*answer) : Value::null());
    const double id = number.toDouble();
    auto sale = gs().db->OpenRecordset(QStringLiteral("SELECT * FROM Sales WHERE ID = ?"), {Value(id)},
                                       dbOpenSnapshot);
    if (!sale->Eof()) {
        const qint64 salesType = sale->value(QStringLiteral("SalesType")).toInteger();
        // Credit sales print as kind 0 and quotes as kind 2; every other sales type falls through
        // to kind 1.
        const qint32 kind = salesType == code(SalesTypeCode::Credit) ? 0 : salesType == code(SalesTypeCode::Quote) ? 2 : 1;
        routines::PrintReceipt(qint32(std::nearbyint(id)), qint32(1), kind);
    }
    sale->Close();
    routines::LogOut();
}

// --- Public routines ---

void FrmMain::SetUpGrid()
{
    GridReceipt.setFontSize(12);
    GridReceipt.setCols(5);
    // Column widths are in twips. The five add up to 600 + 2000 + 6000 + 2500 + 600 = 11700,
    // within the window's 15350.
    GridReceipt.setColWidth(0, 600);
    GridReceipt.setColAlignment(0, GridAlign::LeftCenter);
    GridReceipt.setColWidth(1, 2000);
    GridReceipt.setColAlignment(1, GridAlign::LeftCenter);
    GridReceipt.setColWidth(2, 6000);
    GridReceipt.setColWidth(3, 2500);
    GridReceipt.setColAlignment(3, GridAlign::RightCenter);
    GridReceipt.setColFormat(4, QStringLiteral("####.##"));
    GridReceipt.setColWidth(4, 600);
    GridReceipt.setColAlignment(4, GridAlign::CenterCenter);
    // Setting the row count to zero discards the lines shown, so calling this in the middle of a
    // sale empties the receipt on screen.
    GridReceipt.setRows(0);
    ApplyFieldRights();
}

void FrmMain::ApplyFieldRights()
{
    const QString &flags = gs().ColumnFlags;
    // A rights string of any length but six is ignored, and the fields keep their present state.
    if (flags.size() != 6)
        return;
    // The array order is tied to the string: characters 1 to 4 lock description, quantity, price
    // and discount, while 0 and 5 are not used here. With "001000" just the quantity is locked.
    TextBox *fields[4] = {&tbDescription, &tbQty, &tbPrice, &tbDiscount};
    for (int i = 0; i < 4; ++i)
        if (flags.at(i + 1) == QLatin1Char('1'))
            fields[i]->setEnabled(false);
}

void FrmMain::ShowLoginState(LoginRole role)
{
    // The order must match the one in ApplyFieldRights, since both read the same positions of the
    // rights string.
    TextBox *fields[] = {&tbDescription, &tbQty, &tbPrice, &tbDiscount};
    if (role == LoginRole::None) {
        StatusBar.setPanelText(3, QString());
        mnuFileLogin.setChecked(false);
        const QString &flags = gs().ColumnFlags;
        // Unlike ApplyFieldRights, this both enables and disables, because the login has opened
        // all four fields and the locked ones must close again.
        if (flags.size() == 6)
            for (int i = 0; i < 4; ++i)
                fields[i]->setEnabled(flags.at(i + 1) != u'1');
        return;
    }
    for (TextBox *field : fields)
        field->setEnabled(true);
    StatusBar.setPanelText(3, role == LoginRole::Administrator ? QStringLiteral("Logget på som SYSTEM")
                                                               : QStringLiteral("Logget på som SUPERBRUKER"));
    StatusBar.setPanelBevel(3, Bevel::Inset);
    mnuFileLogin.setChecked(true);
}

void FrmMain::SetupMenu()
{
    Recordset &options = *gs().rsOptions;
    const std::pair<const char *, MenuItem *> items[] = {
        {"Card1Name", &mnuProcCtrlF1}, {"Card2Name", &mnuProcCtrlF2}, {"Card3Name", &mnuProcCtrlF3},
        {"Card4Name", &mnuProcCtrlF4}, {"Card5Name", &mnuProcCtrlF5}, {"Card6Name", &mnuProcCtrlF6},
        {"Card7Name", &mnuProcCtrlF7}, {"IOUName", &mnuProcIOU},
    };
    // Only spaces count as blank: a name of other white space still names the item.
    const auto blank = [](const QString &text) {
        // The test is true for a text without characters, so an empty name counts as blank too.
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c == QLatin1Char(' '); });
    };
    for (const auto &[field, item] : items) {
        const Value name = options.value(QString::fromLatin1(field));
        if (!blank(name.toText())) {
            item->setCaption(name.toText());
            item->setEnabled(true);
        } else {
            item->setVisible(false);
        }
    }
    // The switch is cached because Form_KeyPress consults it on Enter. Just the value 1 turns it
    // on, and Null counts as 0.
    gs().UseDynamicFindProduct =
        NullToZero(options.value(QStringLiteral("DynamicFindProduct"))).toDouble() == 1;
}

void FrmMain::SetColors()
{
    // A colour that is Null or no colour value leaves the controls as they are.
    const auto read = [](const char *field) -> std::optional<OleColor> {
        const Value v = gs().rsOptions->value(QString::fromLatin1(field));
        if (!IsNumber(v) || v.isEmpty())
            return std::nullopt;
        const double d = NullToZero(v).toDouble();
        // A colour must be a whole number from 0 to 0xFFFFFF, which is 16777215. Values such as
        // -1, 12.5 or 16777216 give no colour, and the check comes before the cast so that the
        // cast stays in range.
        if (d < 0 || d > 0xFFFFFF || d != std::floor(d))
            return std::nullopt;
        return OleColor(d);
    };
    // Background and text colour are applied independently, so one missing option does not hold
    // back the other.
    const auto paint = [&](Control &c) {
        if (const auto bg = read("BgColor"))
            c.setBackColor(bg);
        if (const auto fg = read("FgColor"))
            c.setForeColor(fg);
    };
    for (Control *c : std::initializer_list<Control *>{&tbProductID, &tbDescription, &tbQty, &tbPrice, &tbDiscount,
                                                       &tbAmount, &tbTotalAmount, &tbTotalText})
        paint(*c);

    paint(GridReceipt);
    // The present set is read first and written back whole, so members without a valid option keep
    // their values.
    FlexGrid::Colors colors = GridReceipt.colors();
    if (const auto bg = read("BgColor"))
        colors.backColorFixed = colors.backColorSel = colors.backColorFrozen = colors.backColorBkg = bg;
    if (const auto fg = read("FgColor"))
        colors.foreColorFixed = colors.foreColorSel = colors.foreColorFrozen = fg;
    GridReceipt.setColors(colors);

    // The frames take the background colour for both fill and border, so no separate outline
    // shows. Shape7 is not in the list and keeps its own look.
    for (ShapeControl *s : {&Shape1, &Shape3, &Shape4, &Shape5, &Shape6}) {
        if (const auto bg = read("BgColor")) {
            s->setFillColor(bg);
            s->setBorderColor(bg);
        }
    }
}

// --- Keypad and forwarders ---

void FrmMain::Image_Click(qint16 Index)
{
    int keyCode = 0;
    QChar character;
    if (Index >= 0 && Index <= 9) {
        // A digit's character code doubles as its key code: index 7 gives the character 7 and the
        // code 55.
        character = QChar(u'0' + Index);
        keyCode = character.unicode();
    } else if (Index == 10) {
        keyCode = vbKeyTab;
        character = QChar(u'\t');
    } else if (Index == 12) {
        // This is the same code that Form_KeyPress tests for, so the keypad's Enter is the Enter
        // that adds a line or credits one.
        keyCode = vbKeyReturn;
        character = QChar(u'\r');
    } else {
        // An index without a key, such as 11, types nothing.
        return;
    }
    typeKey(keyCode, 0, character);
}

void FrmMain::cmdFindProduct_Click()
{
    // An event runs the routine of its own name by default. This handler and the ones below exist
    // because their routines are named differently, and they add no logic.
    routines::FindProductForm();
}

void FrmMain::cmdFindCustomer_Click()
{
    routines::FindCustomerForm();
}

void FrmMain::cmdEditQty_Click()
{
    routines::EditQty();
}

void FrmMain::cmdEditPrice_Click()
{
    routines::EditPrice();
}

void FrmMain::cmdEditDiscount_Click()
{
    routines::EditDiscount();
}

void FrmMain::mnuSaleRecalc_Click()
{
    routines::RecalcSale();
}

void FrmMain::mnuProcDiscountAmount_Click()
{
    routines::AskDiscountAmount();
}

void FrmMain::mnuProcDiscountPercent_Click()
{
    routines::AskDiscountPercent();
}

void FrmMain::GridReceipt_DblClick()
{
    // Enter in the grid runs the same routine from Form_KeyPress, so a change in what crediting
    // does belongs in the routine.
    routines::CreditGridLine();
}

// --- The one window ---

namespace {
std::unique_ptr<FrmMain> mainWindow;
// The main window shows the open sale from the program's start.
[[maybe_unused]] const bool screenAttached = (openSale().attach(&mainWindowScreen()), true);
} // namespace

FrmMain &frmMain()
{
    // The pointer is set before the sale is shown, so a call back to frmMain() during that step
    // finds this window. The constructor itself must not call frmMain(), because the pointer is
    // still null until it returns.
    if (!mainWindow) {
        mainWindow = std::make_unique<FrmMain>();
        showOpenSale(*mainWindow);
    }
    return *mainWindow;
}

// The new window is constructed before the assignment destroys the old one, so both exist for a
// moment. References to the old window are invalid afterwards.
void resetFrmMain()
{
    // A new window, and the sale's texts as a new window shows them.
    mainWindow = std::make_unique<FrmMain>();
    // The reset comes before showOpenSale, so the new window is filled with fresh texts and not
    // with those of the previous sale.
    openSale().reset();
    showOpenSale(*mainWindow);
}

} // namespace br
