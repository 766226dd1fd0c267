#pragma once

#include "Controls.h"
#include "FormModel.h"

#include <QString>

#include <functional>
#include <vector>

namespace br {

// The routines of the rest of the till that the main window runs. The window
// calls them only through this table, so a test can see which one a key, a
// click or a menu item runs; FrmMain starts with the real ones.
struct FrmMainRoutines
{
    using Action = std::function<void()>;
    using LeaveCheck = std::function<void(bool &Cancel)>;

    // Field handlers of the sale screen.
    Action tbProductID_Change, tbProductID_GotFocus;
    LeaveCheck tbProductID_Validate;
    LeaveCheck tbCustNo_Validate, tbDescription_Validate;
    Action tbDiscount_Change;
    Action tbQty_GotFocus, tbPrice_GotFocus, tbDiscount_GotFocus, tbSelBuy_GotFocus;
    LeaveCheck tbQty_Validate, tbPrice_Validate, tbDiscount_Validate, tbAmount_Validate, tbSelBuy_Validate;
    LeaveCheck tbTotDcP_Validate;
    Action tbTotalAmount_Change;

    // The sale screen's routines.
    Action SaleReset, FindProductForm, FindCustomerForm, FindOrderForm;
    Action CreditPreviousSale, CreditGridLine;
    Action EditQty, EditPrice, EditCostPrice, EditDiscount;
    Action PrintSubTotal, AskDiscountAmount, AskDiscountPercent, RecalcSale;
    std::function<void(int AddLineType)> AddSalesLine;
    std::function<qint32()> LastSalesID;

    // Tenders, documents and receipts.
    Action EditCash, EditBank, cmdCash_Click, cmdBank_Click, cmdCredit_Click;
    Action EditCard1, EditCard2, EditCard3, EditCard4, EditCard5, EditCard6, EditCard7;
    Action EditIOU, EditAdvancePayment, EditInvoicePayment;
    Action ChargeToRoom, RetrieveRoomBill, RegisterGoodsReceived, FetchVBusOrder;
    std::function<void(qint16 Index)> OptionCur_Click;
    std::function<void(qint32 salesID, qint32 copies, qint32 mode)> PrintReceipt;
    Action mnuProcSaveAsQuote_Click, mnuProcSaveAsLoan_Click, mnuProcGoodsReceived_Click,
        mnuProcRetrieveQuote_Click;
    Action mnuProcCtrlF1_Click, mnuProcCtrlF2_Click, mnuProcCtrlF3_Click, mnuProcCtrlF4_Click,
        mnuProcCtrlF5_Click, mnuProcCtrlF6_Click, mnuProcCtrlF7_Click;
    Action mnuProcIOU_Click, mnuProcCtrlF10_Click, mnuProcCtrlF12_Click;

    // Login and the database.
    Action ShowLogin, LogOut, CloseTables, CloseConnections;

    // The back office's menu items.
    Action mnuGetPricesVBus_Click, mnuGetSpecificProductVBus_Click, mnuFileNewProduct_Click;
    Action mnuGetCustomersVBus_Click, mnuGetSpecificCustomerVBus_Click, mnuFileNewCustomer_Click;
    Action mnuFileChangeDate_Click, mnuFileLogin_Click, mnuFileEditTax_Click, mnuFileDataEdit2_Click,
        mnuFileExit_Click;
    Action mnuProcEditTrans_Click;
    Action mnuReportsReceiptCopy_Click, mnuReportsDayEnd_Click, mnuReportsLabels_Click,
        mnuReportsTimeChart_Click, mnuReportsTimeChart2_Click, mnuReportsPriceList_Click,
        mnuReportQuote_Click, mnuReportStock_Click, mnuReportSales_Click;
    Action mnuSystemBackup_Click, mnuSystemRestore_Click, mnuSystemRepair_Click,
        mnuSystemReindex_Click, mnuCleanUp_Click, mnuSystemDatabaseEdit_Click,
        mnuSystemOptions_Click;
    Action mnuHelpContents_Click, mnuHelpAbout_Click;

    // The routines of the program.
    static FrmMainRoutines real();
};

// The main window of the till: the entry line of one sale line, the receipt
// grid, the sale header, the amount to pay, the currency choice, the action
// buttons, the touch keypad, the status bar and the menu bar. It holds no
// sale logic of its own; the sale screen's and the tenders' routines read
// and write its controls. Writing a field's text runs its change handling at
// once.
class FrmMain : public FormModel, public ControlContainer
{
public:
    FrmMain();
    ~FrmMain() override;

    // The outside routines the window runs (tests replace single entries).
    FrmMainRoutines routines = FrmMainRoutines::real();

    // --- The window ---
    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // Position and size in twips.
    const TwipRect &geometry() const { return m_geometry; }
    void setGeometry(const TwipRect &rect);
    // The design area the controls are laid out in (twips).
    static constexpr int designWidth = 15270;
    static constexpr int designHeight = 15345;
    // The window sees every key before the focused control.
    bool keyPreview() const { return m_keyPreview; }
    // Window-level changes (caption, geometry) for the view.
    Observed &windowChanges() { return m_windowChanges; }

    // --- Entry line ---
    TextBox tbProductID;
    TextBox tbDescription;
    TextBox tbQty;
    TextBox tbPrice;
    TextBox tbDiscount;
    TextBox tbAmount;
    TextBox tbFactor;
    Label lblFactor;
    TextBox tbCostPrice;
    TextBox tbMemo;

    // --- Sale header ---
    TextBox tbSalesID;
    Label lblSalesID;
    TextBox tbCustNo;
    TextBox tbCustNm;
    Label LabelCustomer;
    TextBox tbTotDcP;
    Label Label8;
    TextBox tbSelBuy;
    TextBox tbSelBuyNm;
    Label lblSelBuy;
    TextBox tbTotalAmount;
    Label tbTotalText;

    // --- Captions over the entry line ---
    Label Label2;
    Label Label7;
    Label lblQty;
    Label Label4;
    Label Label5;
    Label Label6;
    Label lblIsAdmin;

    FlexGrid GridReceipt;

    // Index 0 "&NOK", 1 "E&UR", 2 "US&D".
    ControlArray<OptionButton> OptionCur;

    CommandButton cmdFindProduct;
    CommandButton cmdFindCustomer;
    CommandButton cmdEditQty;
    CommandButton cmdEditPrice;
    CommandButton cmdEditDiscount;
    CommandButton cmdCash;
    CommandButton cmdBank;
    CommandButton cmdCredit;
    CommandButton cmdNumKeys;

    // The touch keypad: indexes 0 to 10 and 12.
    ControlArray<ImageControl> Image;
    ImageControl Image3;

    ShapeControl Shape1;
    ShapeControl Shape3;
    ShapeControl Shape4;
    ShapeControl Shape5;
    ShapeControl Shape6;
    ShapeControl Shape7;

    // Panels 1 to 3: stock text, changed registration date, login state.
    StatusBarControl StatusBar;

    // --- Menu bar ---
    MenuItem mnuFile;
    MenuItem mnuGetPricesVBus;
    MenuItem mnuGetSpecificProductVBus;
    MenuItem mnuFileGetPricesFTP;
    MenuItem mnuFileNewProduct;
    MenuItem mnuFileSep1;
    MenuItem mnuGetCustomersVBus;
    MenuItem mnuGetSpecificCustomerVBus;
    MenuItem mnuGetCustomersFTP;
    MenuItem mnuFileNewCustomer;
    MenuItem mnuFileSep3;
    MenuItem mnuFileGenerateFilesForVisma;
    MenuItem mnuFileSep2;
    MenuItem mnuFileChangeDate;
    MenuItem mnuFileLogin;
    MenuItem mnuFileEditTax;
    MenuItem mnuFileDataEdit2;
    MenuItem mnuFileSep4;
    MenuItem mnuFileExit;

    MenuItem mnuProc;
    MenuItem mnuProcSaveAs;
    MenuItem mnuProcSaveAsQuote;
    MenuItem mnuProcSaveAsLoan;
    MenuItem mnuProcGoodsReceived;
    MenuItem mnuProcRetrieveQuote;
    MenuItem mnuSaleRecalc;
    MenuItem mnuProcDiscountAmount;
    MenuItem mnuProcDiscountPercent;
    MenuItem mnuProcSep2;
    MenuItem mnuProcEditTrans;
    MenuItem mnuProcSep1;
    MenuItem mnuProcPurcRequest;
    MenuItem mnuProcSep3;
    MenuItem mnuProcCtrlF1;
    MenuItem mnuProcCtrlF2;
    MenuItem mnuProcCtrlF3;
    MenuItem mnuProcCtrlF4;
    MenuItem mnuProcCtrlF5;
    MenuItem mnuProcCtrlF6;
    MenuItem mnuProcCtrlF7;
    MenuItem mnuProcCtrlF10;
    MenuItem mnuProcIOU;
    MenuItem mnuProcCtrlF12;

    MenuItem mnureports;
    MenuItem mnuReportsReceiptCopy;
    MenuItem mnuReportsSep0;
    MenuItem mnuReportsDayEnd;
    MenuItem mnuReportsLabels;
    MenuItem mnuReportsTimeChart;
    MenuItem mnuReportsTimeChart2;
    MenuItem mnuReportsPriceList;
    MenuItem mnuReportQuote;
    MenuItem mnuReportStock;
    MenuItem mnuReportSales;

    MenuItem mnuSystem;
    MenuItem mnuSystemBackup;
    MenuItem mnuSystemRestore;
    MenuItem mnuSystemSep0;
    MenuItem mnuSystemRepair;
    MenuItem mnuSystemReindex;
    MenuItem mnuCleanUp;
    MenuItem mnuSystemSep1;
    MenuItem mnuSystemDatabaseEdit;
    MenuItem mnuSystemOptions;

    MenuItem mnuHelp;
    MenuItem mnuHelpContents;
    MenuItem mnuHelpAbout;

    // The top-level menus, left to right.
    const std::vector<MenuItem *> &menuBar() const { return m_menuBar; }
    // Every menu item, depth first in menu order.
    std::vector<MenuItem *> allMenuItems() const;
    MenuItem *menuItem(const QString &name) const;

    // Loads the window (Form_Load) the first time; later calls do nothing.
    void Load();
    bool isLoaded() const { return m_loaded; }
    // Loads the window when needed and shows it, not modal, through the
    // operator prompt; the start-up shows the window so.
    void Show();

    // --- Window events ---
    void Form_Load();
    void Form_Activate();
    void Form_KeyPress(qint16 &KeyAscii);
    void Form_KeyDown(qint16 &KeyCode, qint16 &Shift);
    // Closes the cursors and the connections, then ends the program.
    void Form_Unload(qint16 &Cancel);

    // --- Public routines ---
    // Lays out and empties the receipt grid, then applies the field rights.
    void SetUpGrid();
    // Names or hides the payment items; caches the dynamic product search switch.
    void SetupMenu();
    // Paints the entry line, the total, the grid and the frames from Options.
    void SetColors();
    // Disables the entry fields that the rights string locks; enables none.
    void ApplyFieldRights();

    // --- Touch keypad and forwarders ---
    void Image_Click(qint16 Index);
    void cmdFindProduct_Click();
    void cmdFindCustomer_Click();
    void cmdEditQty_Click();
    void cmdEditPrice_Click();
    void cmdEditDiscount_Click();
    void mnuSaleRecalc_Click();
    void mnuProcDiscountAmount_Click();
    void mnuProcDiscountPercent_Click();

    // --- Keyboard routing (the view calls these for every key) ---
    // A key pressed in the window: a reachable menu item with that shortcut
    // runs and takes the key (true: the focused control must not get it);
    // otherwise the key handler sees it and the key goes on (false).
    bool keyDown(int keyCode, int shift);
    // A character key after keyDown: the window's character handling; false
    // when the focused control must not get it.
    bool keyPress(int &keyAscii);
    // The reachable menu item whose shortcut this is, or nullptr.
    MenuItem *menuItemForShortcut(int keyCode, int shift) const;
    // True when the key handler has a rule for the key and shift state.
    static bool hasKeyRule(int keyCode, int shift);

    // How the keypad's keystrokes reach the focused control. The view posts
    // real key events; without a view the window types them itself (typeKey).
    using KeySender = std::function<void(int keyCode, QChar character)>;
    void setKeySender(KeySender sender);
    // One keystroke as the operator types it, without a view: the key
    // routing, then the focused text field gets the character (Tab moves the
    // focus along the tab order, Backspace deletes).
    void typeKey(int keyCode, int shift = 0, QChar character = QChar());
    // Types each character of a text (digits, letters, "\t", "\r").
    void typeKeys(const QString &keys);

private:
    struct KeyRule;
    static const std::vector<KeyRule> &keyRules();
    void buildMenus();
    void layOut();
    void wireHandlers();
    void ReceiptReprint();
    void SerialNumberPrompt();

    QString m_caption = QStringLiteral("Butikk for");
    TwipRect m_geometry{0, 0, designWidth, designHeight};
    bool m_keyPreview = false;
    bool m_loaded = false;
    Observed m_windowChanges;
    std::vector<MenuItem *> m_menuBar;
    KeySender m_keySender;
};

// The one main window of the program.
FrmMain &frmMain();
// Puts a new main window in place (tests, and nothing else).
void resetFrmMain();

} // namespace br
