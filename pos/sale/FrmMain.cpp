#include "FrmMain.h"

#include "BackOfficeMenu.h"
#include "Connections.h"
#include "Credit.h"
#include "CustomerEntry.h"
#include "Discounts.h"
#include "EndProgram.h"
#include "FindOrder.h"
#include "GlobalState.h"
#include "Helpers.h"
#include "LineEditing.h"
#include "Login.h"
#include "NumberText.h"
#include "OperatorPrompt.h"
#include "PaymentMenu.h"
#include "ProductEntry.h"
#include "ReceiptPrint.h"
#include "SaleClose.h"
#include "SaleDocuments.h"
#include "SaleLine.h"
#include "SaleRecords.h"
#include "SaleStart.h"
#include "Tenders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace br {

FrmMainRoutines FrmMainRoutines::real()
{
    FrmMainRoutines r;
    r.tbProductID_Change = br::tbProductID_Change;
    r.tbProductID_GotFocus = br::tbProductID_GotFocus;
    r.tbProductID_Validate = br::tbProductID_Validate;
    r.tbCustNo_Validate = br::tbCustNo_Validate;
    r.tbDescription_Validate = br::tbDescription_Validate;
    r.tbDiscount_Change = br::tbDiscount_Change;
    r.tbQty_GotFocus = br::tbQty_GotFocus;
    r.tbPrice_GotFocus = br::tbPrice_GotFocus;
    r.tbDiscount_GotFocus = br::tbDiscount_GotFocus;
    r.tbSelBuy_GotFocus = br::tbSelBuy_GotFocus;
    r.tbQty_Validate = br::tbQty_Validate;
    r.tbPrice_Validate = br::tbPrice_Validate;
    r.tbDiscount_Validate = br::tbDiscount_Validate;
    r.tbAmount_Validate = br::tbAmount_Validate;
    r.tbSelBuy_Validate = br::tbSelBuy_Validate;
    r.tbTotDcP_Validate = br::tbTotDcP_Validate;
    r.tbTotalAmount_Change = br::tbTotalAmount_Change;

    r.SaleReset = br::SaleReset;
    r.FindProductForm = br::FindProductForm;
    r.FindCustomerForm = br::FindCustomerForm;
    r.FindOrderForm = br::FindOrderForm;
    r.CreditPreviousSale = br::CreditPreviousSale;
    r.CreditGridLine = br::CreditGridLine;
    r.EditQty = br::EditQty;
    r.EditPrice = br::EditPrice;
    r.EditCostPrice = br::EditCostPrice;
    r.EditDiscount = br::EditDiscount;
    r.PrintSubTotal = br::PrintSubTotal;
    r.AskDiscountAmount = br::AskDiscountAmount;
    r.AskDiscountPercent = br::AskDiscountPercent;
    r.RecalcSale = br::RecalcSale;
    r.AddSalesLine = br::AddSalesLine;
    r.LastSalesID = br::LastSalesID;

    r.EditCash = br::EditCash;
    r.EditBank = br::EditBank;
    r.cmdCash_Click = br::cmdCash_Click;
    r.cmdBank_Click = br::cmdBank_Click;
    r.cmdCredit_Click = br::cmdCredit_Click;
    r.EditCard1 = br::EditCard1;
    r.EditCard2 = br::EditCard2;
    r.EditCard3 = br::EditCard3;
    r.EditCard4 = br::EditCard4;
    r.EditCard5 = br::EditCard5;
    r.EditCard6 = br::EditCard6;
    r.EditCard7 = br::EditCard7;
    r.EditIOU = br::EditIOU;
    r.EditAdvancePayment = br::EditAdvancePayment;
    r.EditInvoicePayment = br::EditInvoicePayment;
    r.ChargeToRoom = br::ChargeToRoom;
    r.RetrieveRoomBill = br::RetrieveRoomBill;
    r.RegisterGoodsReceived = br::RegisterGoodsReceived;
    r.FetchVBusOrder = br::FetchVBusOrder;
    r.OptionCur_Click = br::OptionCur_Click;
    r.PrintReceipt = br::PrintReceipt;
    r.mnuProcSaveAsQuote_Click = br::mnuProcSaveAsQuote_Click;
    r.mnuProcSaveAsLoan_Click = br::mnuProcSaveAsLoan_Click;
    r.mnuProcGoodsReceived_Click = br::mnuProcGoodsReceived_Click;
    r.mnuProcRetrieveQuote_Click = br::mnuProcRetrieveQuote_Click;
    r.mnuProcCtrlF1_Click = br::mnuProcCtrlF1_Click;
    r.mnuProcCtrlF2_Click = br::mnuProcCtrlF2_Click;
    r.mnuProcCtrlF3_Click = br::mnuProcCtrlF3_Click;
    r.mnuProcCtrlF4_Click = br::mnuProcCtrlF4_Click;
    r.mnuProcCtrlF5_Click = br::mnuProcCtrlF5_Click;
    r.mnuProcCtrlF6_Click = br::mnuProcCtrlF6_Click;
    r.mnuProcCtrlF7_Click = br::mnuProcCtrlF7_Click;
    r.mnuProcIOU_Click = br::mnuProcIOU_Click;
    r.mnuProcCtrlF10_Click = br::mnuProcCtrlF10_Click;
    r.mnuProcCtrlF12_Click = br::mnuProcCtrlF12_Click;

    r.ShowLogin = br::ShowLogin;
    r.LogOut = br::LogOut;
    r.CloseTables = br::CloseTables;
    r.CloseConnections = br::CloseConnections;

    r.mnuGetPricesVBus_Click = br::mnuGetPricesVBus_Click;
    r.mnuGetSpecificProductVBus_Click = br::mnuGetSpecificProductVBus_Click;
    r.mnuFileNewProduct_Click = br::mnuFileNewProduct_Click;
    r.mnuGetCustomersVBus_Click = br::mnuGetCustomersVBus_Click;
    r.mnuGetSpecificCustomerVBus_Click = br::mnuGetSpecificCustomerVBus_Click;
    r.mnuFileNewCustomer_Click = br::mnuFileNewCustomer_Click;
    r.mnuFileChangeDate_Click = br::mnuFileChangeDate_Click;
    r.mnuFileLogin_Click = br::mnuFileLogin_Click;
    r.mnuFileEditTax_Click = br::mnuFileEditTax_Click;
    r.mnuFileDataEdit2_Click = br::mnuFileDataEdit2_Click;
    r.mnuFileExit_Click = br::mnuFileExit_Click;
    r.mnuProcEditTrans_Click = br::mnuProcEditTrans_Click;
    r.mnuReportsReceiptCopy_Click = br::mnuReportsReceiptCopy_Click;
    r.mnuReportsDayEnd_Click = br::mnuReportsDayEnd_Click;
    r.mnuReportsLabels_Click = br::mnuReportsLabels_Click;
    r.mnuReportsTimeChart_Click = br::mnuReportsTimeChart_Click;
    r.mnuReportsTimeChart2_Click = br::mnuReportsTimeChart2_Click;
    r.mnuReportsPriceList_Click = br::mnuReportsPriceList_Click;
    r.mnuReportQuote_Click = br::mnuReportQuote_Click;
    r.mnuReportStock_Click = br::mnuReportStock_Click;
    r.mnuReportSales_Click = br::mnuReportSales_Click;
    r.mnuSystemBackup_Click = br::mnuSystemBackup_Click;
    r.mnuSystemRestore_Click = br::mnuSystemRestore_Click;
    r.mnuSystemRepair_Click = br::mnuSystemRepair_Click;
    r.mnuSystemReindex_Click = br::mnuSystemReindex_Click;
    r.mnuCleanUp_Click = br::mnuCleanUp_Click;
    r.mnuSystemDatabaseEdit_Click = br::mnuSystemDatabaseEdit_Click;
    r.mnuSystemOptions_Click = br::mnuSystemOptions_Click;
    r.mnuHelpContents_Click = br::mnuHelpContents_Click;
    r.mnuHelpAbout_Click = br::mnuHelpAbout_Click;
    return r;
}

namespace {

constexpr int keyF(int n)
{
    return vbKeyF1 + n - 1;
}

Shortcut ctrl(int keyCode)
{
    return Shortcut{keyCode, vbCtrlMask};
}

// Runs an entry of the routine table; an entry a test left empty does nothing.
template <class F, class... Args>
void run(const F &routine, Args &&...args)
{
    if (routine)
        routine(std::forward<Args>(args)...);
}

// Twips from the pixels the layout is drawn in.
TwipRect px(int left, int top, int width, int height)
{
    return TwipRect{left * 15, top * 15, width * 15, height * 15};
}

constexpr OleColor black = rgbColor(0, 0, 0);
constexpr OleColor green = rgbColor(0, 255, 0);
constexpr OleColor white = rgbColor(255, 255, 255);

} // namespace

FrmMain::FrmMain()
    : FormModel(QStringLiteral("frmMain")),
      tbProductID(this, QStringLiteral("tbProductID")),
      tbDescription(this, QStringLiteral("tbDescription")),
      tbQty(this, QStringLiteral("tbQty")),
      tbPrice(this, QStringLiteral("tbPrice")),
      tbDiscount(this, QStringLiteral("tbDiscount")),
      tbAmount(this, QStringLiteral("tbAmount")),
      tbFactor(this, QStringLiteral("tbFactor")),
      lblFactor(this, QStringLiteral("lblFactor"), QStringLiteral("Faktor")),
      tbCostPrice(this, QStringLiteral("tbCostPrice")),
      tbMemo(this, QStringLiteral("tbMemo")),
      tbSalesID(this, QStringLiteral("tbSalesID"), QStringLiteral("<new>")),
      lblSalesID(this, QStringLiteral("lblSalesID"), QStringLiteral("Bong nr.:")),
      tbCustNo(this, QStringLiteral("tbCustNo")),
      tbCustNm(this, QStringLiteral("tbCustNm"), QStringLiteral("<KONTANTSALG>")),
      LabelCustomer(this, QStringLiteral("LabelCustomer"), QStringLiteral("Kunde:")),
      tbTotDcP(this, QStringLiteral("tbTotDcP")),
      Label8(this, QStringLiteral("Label8"), QStringLiteral("Rab i %:")),
      tbSelBuy(this, QStringLiteral("tbSelBuy")),
      tbSelBuyNm(this, QStringLiteral("tbSelBuyNm"), QStringLiteral("<ingen>")),
      lblSelBuy(this, QStringLiteral("lblSelBuy"), QStringLiteral("Operatør:")),
      tbTotalAmount(this, QStringLiteral("tbTotalAmount"), QStringLiteral("0,00")),
      tbTotalText(this, QStringLiteral("tbTotalText"), QStringLiteral("Å betale")),
      Label2(this, QStringLiteral("Label2"), QStringLiteral("Produkt")),
      Label7(this, QStringLiteral("Label7"), QStringLiteral("Beskrivelse")),
      lblQty(this, QStringLiteral("lblQty"), QStringLiteral("Ant.")),
      Label4(this, QStringLiteral("Label4"), QStringLiteral("Pris")),
      Label5(this, QStringLiteral("Label5"), QStringLiteral("Rab.%")),
      Label6(this, QStringLiteral("Label6"), QStringLiteral("Beløp")),
      lblIsAdmin(this, QStringLiteral("lblIsAdmin")),
      GridReceipt(this, QStringLiteral("GridReceipt")),
      cmdFindProduct(this, QStringLiteral("cmdFindProduct"), QStringLiteral("Søk i produkt [F2]")),
      cmdFindCustomer(this, QStringLiteral("cmdFindCustomer"), QStringLiteral("Søk i kunder [F3]")),
      cmdEditQty(this, QStringLiteral("cmdEditQty"), QStringLiteral("Endre antall [F6]")),
      cmdEditPrice(this, QStringLiteral("cmdEditPrice"), QStringLiteral("Endre pris [F7]")),
      cmdEditDiscount(this, QStringLiteral("cmdEditDiscount"), QStringLiteral("Endre rabatt [F8]")),
      cmdCash(this, QStringLiteral("cmdCash"), QStringLiteral("Kontant [F10]")),
      cmdBank(this, QStringLiteral("cmdBank"), QStringLiteral("Bank [F11]")),
      cmdCredit(this, QStringLiteral("cmdCredit"), QStringLiteral("Kredittsalg [F12]")),
      cmdNumKeys(this, QStringLiteral("cmdNumKeys"), QStringLiteral("Tastatur")),
      Image3(this, QStringLiteral("Image3"), QStringLiteral("logo")),
      Shape1(this, QStringLiteral("Shape1")),
      Shape3(this, QStringLiteral("Shape3")),
      Shape4(this, QStringLiteral("Shape4")),
      Shape5(this, QStringLiteral("Shape5")),
      Shape6(this, QStringLiteral("Shape6")),
      Shape7(this, QStringLiteral("Shape7")),
      StatusBar(this, QStringLiteral("StatusBar"), {10583, 2540, 2540}),
      mnuFile(QStringLiteral("mnuFile"), QStringLiteral("&Fil")),
      mnuGetPricesVBus(QStringLiteral("mnuGetPricesVBus"),
                       QStringLiteral("Hent &produkter og priser direkte fra regnskapsystemet")),
      mnuGetSpecificProductVBus(QStringLiteral("mnuGetSpecificProductVBus"),
                                QStringLiteral("Hent et spesifikt produkt fra regnskapssystemet...")),
      mnuFileGetPricesFTP(QStringLiteral("mnuFileGetPricesFTP"),
                          QStringLiteral("Hent produkter og priser via Internet (FTP)...")),
      mnuFileNewProduct(QStringLiteral("mnuFileNewProduct"), QStringLiteral("Opprette nytt produ&kt...")),
      mnuFileSep1(QStringLiteral("mnuFileSep1"), QStringLiteral("-")),
      mnuGetCustomersVBus(QStringLiteral("mnuGetCustomersVBus"),
                          QStringLiteral("Hent k&under og selgere direkte fra regnskapsystemet")),
      mnuGetSpecificCustomerVBus(QStringLiteral("mnuGetSpecificCustomerVBus"),
                                 QStringLiteral("Hent en &spesifikk kunde fra regnskapssystemet...")),
      mnuGetCustomersFTP(QStringLiteral("mnuGetCustomersFTP"), QStringLiteral("Hent kunder via Internet (FTP)...")),
      mnuFileNewCustomer(QStringLiteral("mnuFileNewCustomer"), QStringLiteral("Opprette ny &kunde...")),
      mnuFileSep3(QStringLiteral("mnuFileSep3"), QStringLiteral("-")),
      mnuFileGenerateFilesForVisma(QStringLiteral("mnuFileGenerateFilesForVisma"),
                                   QStringLiteral("&Generere filer for overføring til regnskap...")),
      mnuFileSep2(QStringLiteral("mnuFileSep2"), QStringLiteral("-")),
      mnuFileChangeDate(QStringLiteral("mnuFileChangeDate"), QStringLiteral("Endre &dato..."), ctrl('D')),
      mnuFileLogin(QStringLiteral("mnuFileLogin"), QStringLiteral("System &login")),
      mnuFileEditTax(QStringLiteral("mnuFileEditTax"), QStringLiteral("&Avgiftskoder")),
      mnuFileDataEdit2(QStringLiteral("mnuFileDataEdit2"), QStringLiteral("&Database editor")),
      mnuFileSep4(QStringLiteral("mnuFileSep4"), QStringLiteral("-")),
      mnuFileExit(QStringLiteral("mnuFileExit"), QStringLiteral("E&xit"), ctrl('X')),
      mnuProc(QStringLiteral("mnuProc"), QStringLiteral("&Behandling")),
      mnuProcSaveAs(QStringLiteral("mnuProcSaveAs"), QStringLiteral("Lagre som...")),
      mnuProcSaveAsQuote(QStringLiteral("mnuProcSaveAsQuote"), QStringLiteral("&Tilbudsordre"), ctrl('T')),
      mnuProcSaveAsLoan(QStringLiteral("mnuProcSaveAsLoan"), QStringLiteral("&Utlånsordre..."), ctrl('U')),
      mnuProcGoodsReceived(QStringLiteral("mnuProcGoodsReceived"),
                           QStringLiteral("Vare&mottak (innkjøpsordre)..."), ctrl('M')),
      mnuProcRetrieveQuote(QStringLiteral("mnuProcRetrieveQuote"),
                           QStringLiteral("&Hent frem et lagret tilbud..."), ctrl('H')),
      mnuSaleRecalc(QStringLiteral("mnuSaleRecalc"), QStringLiteral("&Rekalkulere hele salget"), ctrl('Y')),
      mnuProcDiscountAmount(QStringLiteral("mnuProcDiscountAmount"),
                            QStringLiteral("&Fordele totalrabatt i kroner..."), ctrl(keyF(9))),
      mnuProcDiscountPercent(QStringLiteral("mnuProcDiscountPercent"), QStringLiteral("Fordele totalrabatt i &%"),
                             Shortcut{keyF(9), vbCtrlMask | vbShiftMask}),
      mnuProcSep2(QStringLiteral("mnuProcSep2"), QStringLiteral("-")),
      mnuProcEditTrans(QStringLiteral("mnuProcEditTrans"), QStringLiteral("Oppslag i alle &transaksjoner..."),
                       ctrl('E')),
      mnuProcSep1(QStringLiteral("mnuProcSep1"), QStringLiteral("-")),
      mnuProcPurcRequest(QStringLiteral("mnuProcPurcRequest"), QStringLiteral("Registrer &innkjøpsbehov"),
                         ctrl('B')),
      mnuProcSep3(QStringLiteral("mnuProcSep3"), QStringLiteral("-")),
      mnuProcCtrlF1(QStringLiteral("mnuProcCtrlF1"), QStringLiteral("Kort 1"), ctrl(keyF(1))),
      mnuProcCtrlF2(QStringLiteral("mnuProcCtrlF2"), QStringLiteral("Kort 2"), ctrl(keyF(2))),
      mnuProcCtrlF3(QStringLiteral("mnuProcCtrlF3"), QStringLiteral("Kort 3"), ctrl(keyF(3))),
      mnuProcCtrlF4(QStringLiteral("mnuProcCtrlF4"), QStringLiteral("Kort 4"), ctrl(keyF(4))),
      mnuProcCtrlF5(QStringLiteral("mnuProcCtrlF5"), QStringLiteral("Kort 5"), ctrl(keyF(5))),
      mnuProcCtrlF6(QStringLiteral("mnuProcCtrlF6"), QStringLiteral("Kort 6"), ctrl(keyF(6))),
      mnuProcCtrlF7(QStringLiteral("mnuProcCtrlF7"), QStringLiteral("Kort 7"), ctrl(keyF(7))),
      mnuProcCtrlF10(QStringLiteral("mnuProcCtrlF10"), QStringLiteral("Forskuddsbetaling...")),
      mnuProcIOU(QStringLiteral("mnuProcIOU"), QStringLiteral("Tilgodelapp..."), ctrl(keyF(11))),
      mnuProcCtrlF12(QStringLiteral("mnuProcCtrlF12"), QStringLiteral("Betaling av faktura..."), ctrl(keyF(12))),
      mnureports(QStringLiteral("mnureports"), QStringLiteral("&Rapporter")),
      mnuReportsReceiptCopy(QStringLiteral("mnuReportsReceiptCopy"), QStringLiteral("Kopi av tidligere &bong..."),
                            ctrl('P')),
      mnuReportsSep0(QStringLiteral("mnuReportsSep0"), QStringLiteral("-")),
      mnuReportsDayEnd(QStringLiteral("mnuReportsDayEnd"), QStringLiteral("&Dagsoppgjør...")),
      mnuReportsLabels(QStringLiteral("mnuReportsLabels"), QStringLiteral("&Hyllekantetiketter...")),
      mnuReportsTimeChart(QStringLiteral("mnuReportsTimeChart"), QStringLiteral("&Timesalg")),
      mnuReportsTimeChart2(QStringLiteral("mnuReportsTimeChart2"), QStringLiteral("&Kunder per time")),
      mnuReportsPriceList(QStringLiteral("mnuReportsPriceList"), QStringLiteral("&Prisliste...")),
      mnuReportQuote(QStringLiteral("mnuReportQuote"), QStringLiteral("Til&budsrapport...")),
      mnuReportStock(QStringLiteral("mnuReportStock"), QStringLiteral("&Lagerrapport...")),
      mnuReportSales(QStringLiteral("mnuReportSales"), QStringLiteral("&Salgsrapport...")),
      mnuSystem(QStringLiteral("mnuSystem"), QStringLiteral("&System")),
      mnuSystemBackup(QStringLiteral("mnuSystemBackup"), QStringLiteral("&Backup av database")),
      mnuSystemRestore(QStringLiteral("mnuSystemRestore"), QStringLiteral("&Legg tilbake backup...")),
      mnuSystemSep0(QStringLiteral("mnuSystemSep0"), QStringLiteral("-")),
      mnuSystemRepair(QStringLiteral("mnuSystemRepair"), QStringLiteral("&Reparere database ved feilsituasjoner...")),
      mnuSystemReindex(QStringLiteral("mnuSystemReindex"), QStringLiteral("Reinde&xere databasen...")),
      mnuCleanUp(QStringLiteral("mnuCleanUp"), QStringLiteral("Sanering...")),
      mnuSystemSep1(QStringLiteral("mnuSystemSep1"), QStringLiteral("-")),
      mnuSystemDatabaseEdit(QStringLiteral("mnuSystemDatabaseEdit"), QStringLiteral("&Database editor...")),
      mnuSystemOptions(QStringLiteral("mnuSystemOptions"), QStringLiteral("&Innstillinger...")),
      mnuHelp(QStringLiteral("mnuHelp"), QStringLiteral("&Hjelp")),
      mnuHelpContents(QStringLiteral("mnuHelpContents"), QStringLiteral("&Hurtigtaster...")),
      mnuHelpAbout(QStringLiteral("mnuHelpAbout"), QStringLiteral("&Om..."))
{
    OptionCur.add(0, this, QStringLiteral("OptionCur"), QStringLiteral("&NOK"), 0);
    OptionCur.add(1, this, QStringLiteral("OptionCur"), QStringLiteral("E&UR"), 1);
    OptionCur.add(2, this, QStringLiteral("OptionCur"), QStringLiteral("US&D"), 2);
    for (int i = 0; i < 3; ++i)
        OptionCur[i].group = {&OptionCur[0], &OptionCur[1], &OptionCur[2]};

    static const std::array<int, 12> keypadIndexes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 12};
    for (int index : keypadIndexes) {
        const QString picture = index == 10   ? QStringLiteral("keyTab")
                                : index == 12 ? QStringLiteral("keyEnter")
                                              : QStringLiteral("key%1").arg(index);
        Image.add(index, this, QStringLiteral("Image"), picture, index);
    }

    buildMenus();
    layOut();
    wireHandlers();
}

FrmMain::~FrmMain() = default;

void FrmMain::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    m_windowChanges.changed();
}

void FrmMain::setGeometry(const TwipRect &rect)
{
    m_geometry = rect;
    m_windowChanges.changed();
}

void FrmMain::buildMenus()
{
    const auto add = [](MenuItem &parent, std::initializer_list<MenuItem *> items) {
        for (MenuItem *item : items)
            parent.addChild(item);
    };
    add(mnuFile, {&mnuGetPricesVBus, &mnuGetSpecificProductVBus, &mnuFileGetPricesFTP, &mnuFileNewProduct,
                  &mnuFileSep1, &mnuGetCustomersVBus, &mnuGetSpecificCustomerVBus, &mnuGetCustomersFTP,
                  &mnuFileNewCustomer, &mnuFileSep3, &mnuFileGenerateFilesForVisma, &mnuFileSep2,
                  &mnuFileChangeDate, &mnuFileLogin, &mnuFileEditTax, &mnuFileDataEdit2, &mnuFileSep4,
                  &mnuFileExit});
    add(mnuProcSaveAs, {&mnuProcSaveAsQuote, &mnuProcSaveAsLoan, &mnuProcGoodsReceived});
    add(mnuProc, {&mnuProcSaveAs, &mnuProcRetrieveQuote, &mnuSaleRecalc, &mnuProcDiscountAmount,
                  &mnuProcDiscountPercent, &mnuProcSep2, &mnuProcEditTrans, &mnuProcSep1, &mnuProcPurcRequest,
                  &mnuProcSep3, &mnuProcCtrlF1, &mnuProcCtrlF2, &mnuProcCtrlF3, &mnuProcCtrlF4, &mnuProcCtrlF5,
                  &mnuProcCtrlF6, &mnuProcCtrlF7, &mnuProcCtrlF10, &mnuProcIOU, &mnuProcCtrlF12});
    add(mnureports, {&mnuReportsReceiptCopy, &mnuReportsSep0, &mnuReportsDayEnd, &mnuReportsLabels,
                     &mnuReportsTimeChart, &mnuReportsTimeChart2, &mnuReportsPriceList, &mnuReportQuote,
                     &mnuReportStock, &mnuReportSales});
    add(mnuSystem, {&mnuSystemBackup, &mnuSystemRestore, &mnuSystemSep0, &mnuSystemRepair, &mnuSystemReindex,
                    &mnuCleanUp, &mnuSystemSep1, &mnuSystemDatabaseEdit, &mnuSystemOptions});
    add(mnuHelp, {&mnuHelpContents, &mnuHelpAbout});
    m_menuBar = {&mnuFile, &mnuProc, &mnureports, &mnuSystem, &mnuHelp};

    // The state at start, before SetupMenu.
    for (MenuItem *item : {&mnuFileGetPricesFTP, &mnuGetCustomersFTP, &mnuFileGenerateFilesForVisma,
                           &mnuProcPurcRequest}) {
        item->setVisible(false);
        item->setEnabled(false);
    }
    for (MenuItem *item : {&mnuFileSep2, &mnuFileChangeDate, &mnuFileDataEdit2, &mnuProcSep1})
        item->setVisible(false);
    for (MenuItem *item : {&mnuProcCtrlF1, &mnuProcCtrlF2, &mnuProcCtrlF3, &mnuProcCtrlF4, &mnuProcCtrlF5})
        item->setEnabled(false);
}

std::vector<MenuItem *> FrmMain::allMenuItems() const
{
    std::vector<MenuItem *> out;
    const std::function<void(MenuItem *)> walk = [&](MenuItem *item) {
        out.push_back(item);
        for (MenuItem *child : item->children())
            walk(child);
    };
    for (MenuItem *top : m_menuBar)
        walk(top);
    return out;
}

MenuItem *FrmMain::menuItem(const QString &name) const
{
    for (MenuItem *item : allMenuItems())
        if (item->name().compare(name, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

// The design positions, in twips. The keypad's positions are the system's;
// the rest is laid out here around them.
void FrmMain::layOut()
{
    // Sale header.
    Shape7.setGeometry(px(8, 8, 992, 72));
    lblSalesID.setGeometry(px(16, 18, 80, 20));
    tbSalesID.setGeometry(px(100, 14, 110, 26));
    LabelCustomer.setGeometry(px(228, 18, 56, 20));
    tbCustNo.setGeometry(px(286, 14, 100, 26));
    tbCustNm.setGeometry(px(390, 14, 300, 26));
    Label8.setGeometry(px(706, 18, 64, 20));
    tbTotDcP.setGeometry(px(772, 14, 70, 26));
    lblSelBuy.setGeometry(px(16, 50, 80, 20));
    tbSelBuy.setGeometry(px(100, 46, 110, 26));
    tbSelBuyNm.setGeometry(px(214, 46, 300, 26));
    lblIsAdmin.setGeometry(px(530, 50, 160, 20));
    OptionCur[0].setGeometry(px(706, 48, 76, 22));
    OptionCur[1].setGeometry(px(784, 48, 108, 22));
    OptionCur[2].setGeometry(px(894, 48, 104, 22));

    // Entry line.
    Shape3.setGeometry(px(8, 88, 812, 96));
    Label2.setGeometry(px(16, 94, 150, 20));
    Label7.setGeometry(px(170, 94, 300, 20));
    lblQty.setGeometry(px(474, 94, 70, 20));
    Label4.setGeometry(px(548, 94, 90, 20));
    Label5.setGeometry(px(642, 94, 60, 20));
    Label6.setGeometry(px(706, 94, 106, 20));
    tbProductID.setGeometry(px(16, 114, 150, 30));
    tbDescription.setGeometry(px(170, 114, 300, 30));
    tbQty.setGeometry(px(474, 114, 70, 30));
    tbPrice.setGeometry(px(548, 114, 90, 30));
    tbDiscount.setGeometry(px(642, 114, 60, 30));
    tbAmount.setGeometry(px(706, 114, 106, 30));
    lblFactor.setGeometry(px(16, 154, 50, 20));
    tbFactor.setGeometry(px(70, 150, 70, 26));
    tbCostPrice.setGeometry(px(548, 150, 90, 26));

    // Receipt grid: its columns (11700 twips) and a scroll bar fit.
    Shape4.setGeometry(px(8, 192, 812, 530));
    GridReceipt.setGeometry(px(16, 200, 796, 514));

    // Amount to pay.
    Shape5.setGeometry(px(828, 88, 172, 96));
    tbTotalText.setGeometry(px(836, 94, 156, 22));
    tbTotalAmount.setGeometry(px(836, 118, 156, 58));

    // Action buttons, and the customer's memo below them.
    Shape6.setGeometry(px(828, 192, 172, 530));
    int y = 200;
    for (CommandButton *b : {&cmdFindProduct, &cmdFindCustomer, &cmdEditQty, &cmdEditPrice, &cmdEditDiscount,
                             &cmdCash, &cmdBank, &cmdCredit}) {
        b->setGeometry(px(836, y, 156, 40));
        y += 46;
    }
    tbMemo.setGeometry(px(836, 576, 156, 138));

    // Below the window's visible height: the keypad at the system's
    // positions, framed, with the keypad button and the picture beside it.
    cmdNumKeys.setGeometry(px(16, 752, 140, 40));
    Shape1.setGeometry(px(168, 744, 208, 272));
    Image3.setGeometry(px(392, 752, 150, 150));
    const int lefts[3] = {2640, 3600, 4560};
    const int tops[4] = {11280, 12240, 13200, 14160};
    const int grid[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 0, 12}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            Image[grid[r][c]].setGeometry(TwipRect{lefts[c], tops[r], 960, 960});

    // Tab order: the entry line first, in the system's order.
    int tab = 0;
    for (Control *c : std::initializer_list<Control *>{
             &tbProductID, &tbDescription, &tbQty, &tbPrice, &tbDiscount, &tbAmount, &tbFactor, &tbCostPrice,
             &tbSelBuy, &tbSelBuyNm, &tbCustNo, &tbCustNm, &tbTotDcP, &tbSalesID, &tbTotalAmount, &tbMemo,
             &GridReceipt, &OptionCur[0], &OptionCur[1], &OptionCur[2], &cmdFindProduct, &cmdFindCustomer,
             &cmdEditQty, &cmdEditPrice, &cmdEditDiscount, &cmdCash, &cmdBank, &cmdCredit, &cmdNumKeys})
        c->setTabIndex(tab++);

    // Design state.
    for (TextBox *t : {&tbQty, &tbPrice, &tbDiscount, &tbAmount, &tbSalesID, &tbTotDcP, &tbTotalAmount})
        t->setAlignment(Align::Right);
    for (Control *c : std::initializer_list<Control *>{&tbFactor, &lblFactor, &tbCostPrice, &tbMemo})
        c->setVisible(false);
    tbMemo.setMultiLine(true);
    for (int i = 0; i < 3; ++i)
        OptionCur[i].setVisible(false);
    OptionCur[0].setValue(true);
    tbTotalAmount.setFontName(QStringLiteral("Arial"));
    tbTotalAmount.setFontSize(24);
    tbTotalText.setFontSize(12);
    GridReceipt.setFontName(QStringLiteral("Courier New"));
    for (TextBox *t : {&tbProductID, &tbQty, &tbPrice, &tbDiscount, &tbAmount, &tbTotalAmount}) {
        t->setBackColor(black);
        t->setForeColor(green);
    }
    tbDescription.setBackColor(black);
    tbDescription.setForeColor(white);
}

void FrmMain::wireHandlers()
{
    // Field handlers, looked up at each call so a test can replace them.
    tbProductID.onChange = [this] { run(routines.tbProductID_Change); };
    tbProductID.onGotFocus = [this] { run(routines.tbProductID_GotFocus); };
    tbProductID.onValidate = [this](bool &cancel) { run(routines.tbProductID_Validate, cancel); };
    tbCustNo.onValidate = [this](bool &cancel) { run(routines.tbCustNo_Validate, cancel); };
    tbDescription.onValidate = [this](bool &cancel) { run(routines.tbDescription_Validate, cancel); };
    tbDiscount.onChange = [this] { run(routines.tbDiscount_Change); };
    tbQty.onGotFocus = [this] { run(routines.tbQty_GotFocus); };
    tbPrice.onGotFocus = [this] { run(routines.tbPrice_GotFocus); };
    tbDiscount.onGotFocus = [this] { run(routines.tbDiscount_GotFocus); };
    tbSelBuy.onGotFocus = [this] { run(routines.tbSelBuy_GotFocus); };
    tbQty.onValidate = [this](bool &cancel) { run(routines.tbQty_Validate, cancel); };
    tbPrice.onValidate = [this](bool &cancel) { run(routines.tbPrice_Validate, cancel); };
    tbDiscount.onValidate = [this](bool &cancel) { run(routines.tbDiscount_Validate, cancel); };
    tbAmount.onValidate = [this](bool &cancel) { run(routines.tbAmount_Validate, cancel); };
    tbSelBuy.onValidate = [this](bool &cancel) { run(routines.tbSelBuy_Validate, cancel); };
    tbTotDcP.onValidate = [this](bool &cancel) { run(routines.tbTotDcP_Validate, cancel); };
    tbTotalAmount.onChange = [this] { run(routines.tbTotalAmount_Change); };
    GridReceipt.onDblClick = [this] { run(routines.CreditGridLine); };

    for (int i = 0; i < 3; ++i)
        OptionCur[i].onClick = [this, i] { run(routines.OptionCur_Click, qint16(i)); };

    cmdFindProduct.onClick = [this] { cmdFindProduct_Click(); };
    cmdFindCustomer.onClick = [this] { cmdFindCustomer_Click(); };
    cmdEditQty.onClick = [this] { cmdEditQty_Click(); };
    cmdEditPrice.onClick = [this] { cmdEditPrice_Click(); };
    cmdEditDiscount.onClick = [this] { cmdEditDiscount_Click(); };
    cmdCash.onClick = [this] { run(routines.cmdCash_Click); };
    cmdBank.onClick = [this] { run(routines.cmdBank_Click); };
    cmdCredit.onClick = [this] { run(routines.cmdCredit_Click); };
    for (int index : Image.indexes())
        Image[index].onClick = [this, index] { Image_Click(qint16(index)); };

    using R = FrmMainRoutines;
    const auto bind = [this](MenuItem &item, FrmMainRoutines::Action R::*routine) {
        item.onClick = [this, routine] { run(routines.*routine); };
    };
    bind(mnuGetPricesVBus, &R::mnuGetPricesVBus_Click);
    bind(mnuGetSpecificProductVBus, &R::mnuGetSpecificProductVBus_Click);
    bind(mnuFileNewProduct, &R::mnuFileNewProduct_Click);
    bind(mnuGetCustomersVBus, &R::mnuGetCustomersVBus_Click);
    bind(mnuGetSpecificCustomerVBus, &R::mnuGetSpecificCustomerVBus_Click);
    bind(mnuFileNewCustomer, &R::mnuFileNewCustomer_Click);
    bind(mnuFileChangeDate, &R::mnuFileChangeDate_Click);
    bind(mnuFileLogin, &R::mnuFileLogin_Click);
    bind(mnuFileEditTax, &R::mnuFileEditTax_Click);
    bind(mnuFileDataEdit2, &R::mnuFileDataEdit2_Click);
    bind(mnuFileExit, &R::mnuFileExit_Click);
    bind(mnuProcSaveAsQuote, &R::mnuProcSaveAsQuote_Click);
    bind(mnuProcSaveAsLoan, &R::mnuProcSaveAsLoan_Click);
    bind(mnuProcGoodsReceived, &R::mnuProcGoodsReceived_Click);
    bind(mnuProcRetrieveQuote, &R::mnuProcRetrieveQuote_Click);
    mnuSaleRecalc.onClick = [this] { mnuSaleRecalc_Click(); };
    mnuProcDiscountAmount.onClick = [this] { mnuProcDiscountAmount_Click(); };
    mnuProcDiscountPercent.onClick = [this] { mnuProcDiscountPercent_Click(); };
    bind(mnuProcEditTrans, &R::mnuProcEditTrans_Click);
    bind(mnuProcCtrlF1, &R::mnuProcCtrlF1_Click);
    bind(mnuProcCtrlF2, &R::mnuProcCtrlF2_Click);
    bind(mnuProcCtrlF3, &R::mnuProcCtrlF3_Click);
    bind(mnuProcCtrlF4, &R::mnuProcCtrlF4_Click);
    bind(mnuProcCtrlF5, &R::mnuProcCtrlF5_Click);
    bind(mnuProcCtrlF6, &R::mnuProcCtrlF6_Click);
    bind(mnuProcCtrlF7, &R::mnuProcCtrlF7_Click);
    bind(mnuProcCtrlF10, &R::mnuProcCtrlF10_Click);
    bind(mnuProcIOU, &R::mnuProcIOU_Click);
    bind(mnuProcCtrlF12, &R::mnuProcCtrlF12_Click);
    bind(mnuReportsReceiptCopy, &R::mnuReportsReceiptCopy_Click);
    bind(mnuReportsDayEnd, &R::mnuReportsDayEnd_Click);
    bind(mnuReportsLabels, &R::mnuReportsLabels_Click);
    bind(mnuReportsTimeChart, &R::mnuReportsTimeChart_Click);
    bind(mnuReportsTimeChart2, &R::mnuReportsTimeChart2_Click);
    bind(mnuReportsPriceList, &R::mnuReportsPriceList_Click);
    bind(mnuReportQuote, &R::mnuReportQuote_Click);
    bind(mnuReportStock, &R::mnuReportStock_Click);
    bind(mnuReportSales, &R::mnuReportSales_Click);
    bind(mnuSystemBackup, &R::mnuSystemBackup_Click);
    bind(mnuSystemRestore, &R::mnuSystemRestore_Click);
    bind(mnuSystemRepair, &R::mnuSystemRepair_Click);
    bind(mnuSystemReindex, &R::mnuSystemReindex_Click);
    bind(mnuCleanUp, &R::mnuCleanUp_Click);
    bind(mnuSystemDatabaseEdit, &R::mnuSystemDatabaseEdit_Click);
    bind(mnuSystemOptions, &R::mnuSystemOptions_Click);
    bind(mnuHelpContents, &R::mnuHelpContents_Click);
    bind(mnuHelpAbout, &R::mnuHelpAbout_Click);
}

// --- Window events ---

void FrmMain::Load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    Form_Load();
}

void FrmMain::Show()
{
    Load();
    prompt().showForm(*this, false);
}

void FrmMain::Form_Load()
{
    m_loaded = true;
    setGeometry(TwipRect{1, 1, 15350, 11500});
    setCaption(gs().AppTitle);
    m_keyPreview = true;
    SetupMenu();
    if (gs().SpecialVersion == QLatin1String("100")) {
        lblSelBuy.setCaption(QStringLiteral("Tekniker"));
        lblSalesID.setCaption(QStringLiteral("Int. nr.:"));
    }
    gs().CurrentLineNo = 0;
    SetUpGrid();
    SetColors();
    // The first field in tab order has the focus when the window opens.
    if (!activeControl())
        moveFocus(nextInTabOrder(nullptr));
    run(routines.SaleReset);
}

void FrmMain::Form_Activate()
{
    Recordset &options = *gs().rsOptions;
    const double r = NullToZero(options.value(QStringLiteral("RateEUR"))).toDouble();
    const double u = NullToZero(options.value(QStringLiteral("RateUSD"))).toDouble();

    const auto showButton = [](OptionButton &b, bool show) {
        b.setVisible(show);
        b.setEnabled(show);
    };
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
    KeyAscii = 0;
    if (activeControlName() == QLatin1String("GridReceipt")) {
        run(routines.CreditGridLine);
        return;
    }
    if (gs().UseDynamicFindProduct || activeControlName() == QLatin1String("tbProductID")) {
        bool cancel = false;
        run(routines.tbProductID_Validate, cancel);
    }
    run(routines.AddSalesLine, 0);
}

struct FrmMain::KeyRule
{
    int keyCode;
    int shift;
    std::function<void(FrmMain &)> action;
};

const std::vector<FrmMain::KeyRule> &FrmMain::keyRules()
{
    using R = FrmMainRoutines;
    const auto call = [](FrmMainRoutines::Action R::*routine) {
        return [routine](FrmMain &w) { run(w.routines.*routine); };
    };
    constexpr int none = 0;
    constexpr int alt = vbAltMask;
    constexpr int ctl = vbCtrlMask;
    static const std::vector<KeyRule> rules{
        {keyF(1), none, call(&R::mnuHelpContents_Click)},
        {keyF(2), none, call(&R::FindProductForm)},
        {keyF(3), none, call(&R::FindCustomerForm)},
        {keyF(4), none, call(&R::SaleReset)},
        {keyF(5), none, call(&R::CreditPreviousSale)},
        {keyF(6), none, call(&R::EditQty)},
        {keyF(7), none, call(&R::EditPrice)},
        {keyF(7), alt, call(&R::EditCostPrice)},
        {keyF(8), none, call(&R::EditDiscount)},
        {keyF(9), none, call(&R::PrintSubTotal)},
        {keyF(10), none, call(&R::EditCash)},
        {keyF(11), none, call(&R::EditBank)},
        {keyF(12), none, call(&R::cmdCredit_Click)},
        {keyF(1), ctl, call(&R::EditCard1)},
        {keyF(2), ctl, call(&R::EditCard2)},
        {keyF(3), ctl, call(&R::EditCard3)},
        {keyF(4), ctl, call(&R::EditCard4)},
        {keyF(5), ctl, call(&R::EditCard5)},
        {keyF(6), ctl, call(&R::EditCard6)},
        {keyF(7), ctl, call(&R::EditCard7)},
        {keyF(9), ctl, call(&R::AskDiscountAmount)},
        {keyF(10), ctl, call(&R::EditAdvancePayment)},
        {keyF(11), ctl, call(&R::EditIOU)},
        {keyF(12), ctl, call(&R::EditInvoicePayment)},
        {'O', alt, [](FrmMain &w) { w.tbSelBuy.SetFocus(); }},
        {'T', alt, call(&R::FetchVBusOrder)},
        {'V', alt, call(&R::RegisterGoodsReceived)},
        {'H', alt, call(&R::FindOrderForm)},
        {'R', ctl, call(&R::ChargeToRoom)},
        {'A', ctl, call(&R::RetrieveRoomBill)},
        {'S', ctl, [](FrmMain &w) { w.SerialNumberPrompt(); }},
        {'P', ctl, [](FrmMain &w) { w.ReceiptReprint(); }},
    };
    return rules;
}

bool FrmMain::hasKeyRule(int keyCode, int shift)
{
    for (const KeyRule &rule : keyRules())
        if (rule.keyCode == keyCode && rule.shift == shift)
            return true;
    return false;
}

// The shift state is compared exactly, so Shift, Ctrl+Alt or Ctrl+Shift with
// a key of the table match no rule. The arguments stay as they are.
void FrmMain::Form_KeyDown(qint16 &KeyCode, qint16 &Shift)
{
    for (const KeyRule &rule : keyRules()) {
        if (rule.keyCode == KeyCode && rule.shift == Shift) {
            rule.action(*this);
            return;
        }
    }
}

void FrmMain::Form_Unload(qint16 &Cancel)
{
    (void)Cancel;
    run(routines.CloseTables);
    run(routines.CloseConnections);
    EndProgram(0);
}

void FrmMain::SerialNumberPrompt()
{
    const std::optional<QString> answer =
        prompt().inputBox(QStringLiteral("Serienummer?"), QStringLiteral("Serienummer"), QString());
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
    if (!gs().IsAdministrator) {
        run(routines.ShowLogin);
        if (!gs().IsAdministrator) {
            run(routines.LogOut);
            return;
        }
    }
    const qint32 last = routines.LastSalesID ? routines.LastSalesID() : 1;
    const std::optional<QString> answer = prompt().inputBox(QStringLiteral("Bongnummer som skal skrives på nytt:"),
                                                            QStringLiteral("Utskrift av kvittering"),
                                                            QString::number(last));
    const Value number = NullToZero(answer ? Value(*answer) : Value::null());
    const double id = number.toDouble();
    auto sale = gs().db->OpenRecordset(QStringLiteral("SELECT * FROM Sales WHERE ID = ?"), {Value(id)},
                                       dbOpenSnapshot);
    if (!sale->Eof()) {
        const qint64 salesType = sale->value(QStringLiteral("SalesType")).toInteger();
        const qint32 kind = salesType == 2 ? 0 : salesType == 3 ? 2 : 1;
        run(routines.PrintReceipt, qint32(std::nearbyint(id)), qint32(1), kind);
    }
    sale->Close();
    run(routines.LogOut);
}

// --- Public routines ---

void FrmMain::SetUpGrid()
{
    GridReceipt.setFontSize(12);
    GridReceipt.setCols(5);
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
    GridReceipt.setRows(0);
    ApplyFieldRights();
}

void FrmMain::ApplyFieldRights()
{
    const QString &flags = gs().ColumnFlags;
    if (flags.size() != 6)
        return;
    TextBox *fields[4] = {&tbDescription, &tbQty, &tbPrice, &tbDiscount};
    for (int i = 0; i < 4; ++i)
        if (flags.at(i + 1) == QLatin1Char('1'))
            fields[i]->setEnabled(false);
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
        if (d < 0 || d > 0xFFFFFF || d != std::floor(d))
            return std::nullopt;
        return OleColor(d);
    };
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
    FlexGrid::Colors colors = GridReceipt.colors();
    if (const auto bg = read("BgColor"))
        colors.backColorFixed = colors.backColorSel = colors.backColorFrozen = colors.backColorBkg = bg;
    if (const auto fg = read("FgColor"))
        colors.foreColorFixed = colors.foreColorSel = colors.foreColorFrozen = fg;
    GridReceipt.setColors(colors);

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
        character = QChar(u'0' + Index);
        keyCode = character.unicode();
    } else if (Index == 10) {
        keyCode = vbKeyTab;
        character = QChar(u'\t');
    } else if (Index == 12) {
        keyCode = vbKeyReturn;
        character = QChar(u'\r');
    } else {
        return;
    }
    if (m_keySender)
        m_keySender(keyCode, character);
    else
        typeKey(keyCode, 0, character);
}

void FrmMain::cmdFindProduct_Click()
{
    run(routines.FindProductForm);
}

void FrmMain::cmdFindCustomer_Click()
{
    run(routines.FindCustomerForm);
}

void FrmMain::cmdEditQty_Click()
{
    run(routines.EditQty);
}

void FrmMain::cmdEditPrice_Click()
{
    run(routines.EditPrice);
}

void FrmMain::cmdEditDiscount_Click()
{
    run(routines.EditDiscount);
}

void FrmMain::mnuSaleRecalc_Click()
{
    run(routines.RecalcSale);
}

void FrmMain::mnuProcDiscountAmount_Click()
{
    run(routines.AskDiscountAmount);
}

void FrmMain::mnuProcDiscountPercent_Click()
{
    run(routines.AskDiscountPercent);
}

// --- Keyboard routing ---

MenuItem *FrmMain::menuItemForShortcut(int keyCode, int shift) const
{
    const Shortcut key{keyCode, shift};
    for (MenuItem *item : allMenuItems())
        if (!item->shortcut().isNone() && item->shortcut() == key && !item->isSeparator() && item->reachable())
            return item;
    return nullptr;
}

// A menu shortcut is taken before the window's key handler sees the key, so
// one key press runs one action.
bool FrmMain::keyDown(int keyCode, int shift)
{
    if (MenuItem *item = menuItemForShortcut(keyCode, shift)) {
        item->click();
        return true;
    }
    if (m_keyPreview) {
        qint16 code = qint16(keyCode);
        qint16 state = qint16(shift);
        Form_KeyDown(code, state);
    }
    return false;
}

bool FrmMain::keyPress(int &keyAscii)
{
    if (m_keyPreview) {
        qint16 ascii = qint16(keyAscii);
        Form_KeyPress(ascii);
        keyAscii = ascii;
    }
    return keyAscii != 0;
}

void FrmMain::setKeySender(KeySender sender)
{
    m_keySender = std::move(sender);
}

void FrmMain::typeKey(int keyCode, int shift, QChar character)
{
    if (keyDown(keyCode, shift))
        return;
    if (keyCode == vbKeyTab) {
        moveFocus(nextInTabOrder(activeControl(), (shift & vbShiftMask) != 0));
        return;
    }
    int ascii = character.unicode();
    if (keyCode == vbKeyReturn)
        ascii = vbKeyReturn;
    else if (keyCode == vbKeyBack)
        ascii = vbKeyBack;
    if (ascii == 0 || (shift & (vbCtrlMask | vbAltMask)) != 0)
        return;
    if (!keyPress(ascii))
        return;
    auto *field = dynamic_cast<TextBox *>(activeControl());
    if (!field)
        return;
    if (ascii == vbKeyBack)
        field->typeBackspace();
    else if (ascii >= 32)
        field->typeText(QString(QChar(char16_t(ascii))));
}

void FrmMain::typeKeys(const QString &keys)
{
    for (QChar c : keys) {
        if (c == QLatin1Char('\t'))
            typeKey(vbKeyTab, 0, c);
        else if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            typeKey(vbKeyReturn, 0, QChar(u'\r'));
        else
            typeKey(c.toUpper().unicode(), 0, c);
    }
}

// --- The one window ---

namespace {
std::unique_ptr<FrmMain> mainWindow;
} // namespace

FrmMain &frmMain()
{
    if (!mainWindow)
        mainWindow = std::make_unique<FrmMain>();
    return *mainWindow;
}

void resetFrmMain()
{
    mainWindow = std::make_unique<FrmMain>();
}

} // namespace br
