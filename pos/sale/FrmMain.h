#pragma once

#include "form/Form.h"
#include "core/Login.h"

#include <QString>

namespace br {

// The main window of the till: the entry line of one sale line, the receipt
// grid, the sale header, the amount to pay, the currency choice, the action
// buttons, the touch keypad, the status bar and the menu bar. It holds no
// sale logic of its own; the sale screen's routines read and write its
// controls, and it is the screen of the open sale (SaleModel.h) through which
// the tenders and documents change what it shows. Writing a field's text runs
// its change handling at once. The routines it runs are those of
// MainWindowRoutines.h: an event runs the routine of its name
// ("<control>_<Event>") unless the window has a handler of its own.
class FrmMain : public Form
{
public:
    FrmMain();
    ~FrmMain() override;

    // --- Entry line ---
    BR_CONTROL(TextBox, tbProductID);
    BR_CONTROL(TextBox, tbDescription);
    BR_CONTROL(TextBox, tbQty);
    BR_CONTROL(TextBox, tbPrice);
    BR_CONTROL(TextBox, tbDiscount);
    BR_CONTROL(TextBox, tbAmount);
    BR_CONTROL(TextBox, tbFactor);
    BR_CONTROL(Label, lblFactor, "Faktor");
    BR_CONTROL(TextBox, tbCostPrice);
    BR_CONTROL(TextBox, tbMemo);

    // --- Sale header ---
    BR_CONTROL(TextBox, tbSalesID, "<new>");
    BR_CONTROL(Label, lblSalesID, "Bong nr.:");
    BR_CONTROL(TextBox, tbCustNo);
    BR_CONTROL(TextBox, tbCustNm, "<KONTANTSALG>");
    BR_CONTROL(Label, LabelCustomer, "Kunde:");
    BR_CONTROL(TextBox, tbTotDcP);
    BR_CONTROL(Label, Label8, "Rab i %:");
    BR_CONTROL(TextBox, tbSelBuy);
    BR_CONTROL(TextBox, tbSelBuyNm, "<ingen>");
    BR_CONTROL(Label, lblSelBuy, "Operatør:");
    BR_CONTROL(TextBox, tbTotalAmount, "0,00");
    BR_CONTROL(Label, tbTotalText, "Å betale");

    // --- Captions over the entry line ---
    BR_CONTROL(Label, Label2, "Produkt");
    BR_CONTROL(Label, Label7, "Beskrivelse");
    BR_CONTROL(Label, lblQty, "Ant.");
    BR_CONTROL(Label, Label4, "Pris");
    BR_CONTROL(Label, Label5, "Rab.%");
    BR_CONTROL(Label, Label6, "Beløp");
    BR_CONTROL(Label, lblIsAdmin);

    BR_CONTROL(FlexGrid, GridReceipt);

    // Index 0 "&NOK", 1 "E&UR", 2 "US&D".
    BR_CONTROL_ARRAY(OptionButton, OptionCur);

    BR_CONTROL(CommandButton, cmdFindProduct, "Søk i produkt [F2]");
    BR_CONTROL(CommandButton, cmdFindCustomer, "Søk i kunder [F3]");
    BR_CONTROL(CommandButton, cmdEditQty, "Endre antall [F6]");
    BR_CONTROL(CommandButton, cmdEditPrice, "Endre pris [F7]");
    BR_CONTROL(CommandButton, cmdEditDiscount, "Endre rabatt [F8]");
    BR_CONTROL(CommandButton, cmdCash, "Kontant [F10]");
    BR_CONTROL(CommandButton, cmdBank, "Bank [F11]");
    BR_CONTROL(CommandButton, cmdCredit, "Kredittsalg [F12]");
    BR_CONTROL(CommandButton, cmdNumKeys, "Tastatur");

    // The touch keypad: indexes 0 to 9 the digits, 10 Tab, 12 Enter.
    BR_CONTROL_ARRAY(ImageControl, Image);
    BR_CONTROL(ImageControl, Image3, "logo");

    BR_CONTROL(ShapeControl, Shape1);
    BR_CONTROL(ShapeControl, Shape3);
    BR_CONTROL(ShapeControl, Shape4);
    BR_CONTROL(ShapeControl, Shape5);
    BR_CONTROL(ShapeControl, Shape6);
    BR_CONTROL(ShapeControl, Shape7);

    // Panels 1 to 3: stock text, changed registration date, login state.
    BR_CONTROL(StatusBarControl, StatusBar, {10583, 2540, 2540});

    // --- Menu bar ---
    BR_MENU(mnuFile, this, "&Fil");
    BR_MENU(mnuGetPricesVBus, &mnuFile, "Hent &produkter og priser direkte fra regnskapsystemet");
    BR_MENU(mnuGetSpecificProductVBus, &mnuFile, "Hent et spesifikt produkt fra regnskapssystemet...");
    BR_MENU(mnuFileGetPricesFTP, &mnuFile, "Hent produkter og priser via Internet (FTP)...");
    BR_MENU(mnuFileNewProduct, &mnuFile, "Opprette nytt produ&kt...");
    BR_MENU(mnuFileSep1, &mnuFile, "-");
    BR_MENU(mnuGetCustomersVBus, &mnuFile, "Hent k&under og selgere direkte fra regnskapsystemet");
    BR_MENU(mnuGetSpecificCustomerVBus, &mnuFile, "Hent en &spesifikk kunde fra regnskapssystemet...");
    BR_MENU(mnuGetCustomersFTP, &mnuFile, "Hent kunder via Internet (FTP)...");
    BR_MENU(mnuFileNewCustomer, &mnuFile, "Opprette ny &kunde...");
    BR_MENU(mnuFileSep3, &mnuFile, "-");
    BR_MENU(mnuFileGenerateFilesForVisma, &mnuFile, "&Generere filer for overføring til regnskap...");
    BR_MENU(mnuFileSep2, &mnuFile, "-");
    BR_MENU(mnuFileChangeDate, &mnuFile, "Endre &dato...", ctrl('D'));
    BR_MENU(mnuFileLogin, &mnuFile, "System &login");
    BR_MENU(mnuFileEditTax, &mnuFile, "&Avgiftskoder");
    BR_MENU(mnuFileDataEdit2, &mnuFile, "&Database editor");
    BR_MENU(mnuFileSep4, &mnuFile, "-");
    BR_MENU(mnuFileExit, &mnuFile, "E&xit", ctrl('X'));

    BR_MENU(mnuProc, this, "&Behandling");
    BR_MENU(mnuProcSaveAs, &mnuProc, "Lagre som...");
    BR_MENU(mnuProcSaveAsQuote, &mnuProcSaveAs, "&Tilbudsordre", ctrl('T'));
    BR_MENU(mnuProcSaveAsLoan, &mnuProcSaveAs, "&Utlånsordre...", ctrl('U'));
    BR_MENU(mnuProcGoodsReceived, &mnuProcSaveAs, "Vare&mottak (innkjøpsordre)...", ctrl('M'));
    BR_MENU(mnuProcRetrieveQuote, &mnuProc, "&Hent frem et lagret tilbud...", ctrl('H'));
    BR_MENU(mnuSaleRecalc, &mnuProc, "&Rekalkulere hele salget", ctrl('Y'));
    BR_MENU(mnuProcDiscountAmount, &mnuProc, "&Fordele totalrabatt i kroner...", ctrl(keyF(9)));
    BR_MENU(mnuProcDiscountPercent, &mnuProc, "Fordele totalrabatt i &%", Shortcut{keyF(9), vbCtrlMask | vbShiftMask});
    BR_MENU(mnuProcSep2, &mnuProc, "-");
    BR_MENU(mnuProcEditTrans, &mnuProc, "Oppslag i alle &transaksjoner...", ctrl('E'));
    BR_MENU(mnuProcSep1, &mnuProc, "-");
    BR_MENU(mnuProcPurcRequest, &mnuProc, "Registrer &innkjøpsbehov", ctrl('B'));
    BR_MENU(mnuProcSep3, &mnuProc, "-");
    BR_MENU(mnuProcCtrlF1, &mnuProc, "Kort 1", ctrl(keyF(1)));
    BR_MENU(mnuProcCtrlF2, &mnuProc, "Kort 2", ctrl(keyF(2)));
    BR_MENU(mnuProcCtrlF3, &mnuProc, "Kort 3", ctrl(keyF(3)));
    BR_MENU(mnuProcCtrlF4, &mnuProc, "Kort 4", ctrl(keyF(4)));
    BR_MENU(mnuProcCtrlF5, &mnuProc, "Kort 5", ctrl(keyF(5)));
    BR_MENU(mnuProcCtrlF6, &mnuProc, "Kort 6", ctrl(keyF(6)));
    BR_MENU(mnuProcCtrlF7, &mnuProc, "Kort 7", ctrl(keyF(7)));
    BR_MENU(mnuProcCtrlF10, &mnuProc, "Forskuddsbetaling...");
    BR_MENU(mnuProcIOU, &mnuProc, "Tilgodelapp...", ctrl(keyF(11)));
    BR_MENU(mnuProcCtrlF12, &mnuProc, "Betaling av faktura...", ctrl(keyF(12)));

    BR_MENU(mnureports, this, "&Rapporter");
    BR_MENU(mnuReportsReceiptCopy, &mnureports, "Kopi av tidligere &bong...", ctrl('P'));
    BR_MENU(mnuReportsSep0, &mnureports, "-");
    BR_MENU(mnuReportsDayEnd, &mnureports, "&Dagsoppgjør...");
    BR_MENU(mnuReportsLabels, &mnureports, "&Hyllekantetiketter...");
    BR_MENU(mnuReportsTimeChart, &mnureports, "&Timesalg");
    BR_MENU(mnuReportsTimeChart2, &mnureports, "&Kunder per time");
    BR_MENU(mnuReportsPriceList, &mnureports, "&Prisliste...");
    BR_MENU(mnuReportQuote, &mnureports, "Til&budsrapport...");
    BR_MENU(mnuReportStock, &mnureports, "&Lagerrapport...");
    BR_MENU(mnuReportSales, &mnureports, "&Salgsrapport...");

    BR_MENU(mnuSystem, this, "&System");
    BR_MENU(mnuSystemBackup, &mnuSystem, "&Backup av database");
    BR_MENU(mnuSystemRestore, &mnuSystem, "&Legg tilbake backup...");
    BR_MENU(mnuSystemSep0, &mnuSystem, "-");
    BR_MENU(mnuSystemRepair, &mnuSystem, "&Reparere database ved feilsituasjoner...");
    BR_MENU(mnuSystemReindex, &mnuSystem, "Reinde&xere databasen...");
    BR_MENU(mnuCleanUp, &mnuSystem, "Sanering...");
    BR_MENU(mnuSystemSep1, &mnuSystem, "-");
    BR_MENU(mnuSystemDatabaseEdit, &mnuSystem, "&Database editor...");
    BR_MENU(mnuSystemOptions, &mnuSystem, "&Innstillinger...");

    BR_MENU(mnuHelp, this, "&Hjelp");
    BR_MENU(mnuHelpContents, &mnuHelp, "&Hurtigtaster...");
    BR_MENU(mnuHelpAbout, &mnuHelp, "&Om...");

    // --- Window events ---
    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyPress(qint16 &KeyAscii) override;
    void Form_KeyDown(qint16 &KeyCode, qint16 &Shift) override;
    // Closes the cursors and the connections, then ends the program.
    void Form_Unload(qint16 &Cancel) override;

    // --- Public routines ---
    // Lays out and empties the receipt grid, then applies the field rights.
    void SetUpGrid();
    // Names or hides the payment items; caches the dynamic product search switch.
    void SetupMenu();
    // Paints the entry line, the total, the grid and the frames from Options.
    void SetColors();
    // Disables the entry fields that the rights string locks; enables none.
    void ApplyFieldRights();
    // Shows who is logged in: the login opens the four entry fields and
    // names the role in the status bar and marks the login menu item; the
    // log-out clears both and sets the fields by the rights string.
    void ShowLoginState(LoginRole role);

    // --- Touch keypad and forwarders ---
    BR_HANDLER(Image_Click, qint16 Index);
    BR_HANDLER(cmdFindProduct_Click);
    BR_HANDLER(cmdFindCustomer_Click);
    BR_HANDLER(cmdEditQty_Click);
    BR_HANDLER(cmdEditPrice_Click);
    BR_HANDLER(cmdEditDiscount_Click);
    BR_HANDLER(mnuSaleRecalc_Click);
    BR_HANDLER(mnuProcDiscountAmount_Click);
    BR_HANDLER(mnuProcDiscountPercent_Click);
    // Enter or a double click on a line credits it.
    BR_HANDLER(GridReceipt_DblClick);

    // True when the key handler has a rule for the key and shift state.
    bool hasKeyRule(int keyCode, int shift) const override;

private:
    struct KeyRule;
    static const std::vector<KeyRule> &keyRules();
    // The rule for the key and shift state where the keys are now, if any.
    const KeyRule *keyRule(int keyCode, int shift) const;
    // Alt+K: the keys to the receipt grid, on its newest line.
    void GoToReceiptGrid();
    void ReceiptReprint();
    void SerialNumberPrompt();
};

// The one main window of the program.
FrmMain &frmMain();
// Puts a new main window in place (tests, and nothing else).
void resetFrmMain();

} // namespace br
