/*
 * Joins the till's routine slots to the functions that do the work. Code that calls through a slot
 * needs the slot's declaration and not the header of the module behind it; this is where the two
 * sides meet. Most slots take the function of the same name directly. The others get a small
 * lambda or wrapper that fixes an argument, looks up the current sale or main window, or adds a
 * list window. The binding has to run before the first call through a slot that depends on it.
 */
#include "app/TillRoutines.h"

#include "tender/AccountTenders.h"
#include "backoffice/BackOfficeMenu.h"
#include "core/Connections.h"
#include "core/CoreRoutines.h"
#include "sale/Credit.h"
#include "sale/CustomerEntry.h"
#include "export/DayEndExports.h"
#include "dayend/DayEndReport.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndRoutines.h"
#include "sale/Discounts.h"
#include "backoffice/EditDialogs.h"
#include "sale/FindOrder.h"
#include "backoffice/FrmListDialog.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "import/CustomerFetch.h"
#include "import/CustomerUpdate.h"
#include "import/Import.h"
#include "sale/LineEditing.h"
#include "core/Login.h"
#include "sale/MainWindowRoutines.h"
#include "tender/OrderExport.h"
#include "tender/OrderFetch.h"
#include "dayendfiles/PendingDayEndFiles.h"
#include "tender/PaymentMenu.h"
#include "devices/PrinterCheck.h"
#include "sale/ProductEntry.h"
#include "tender/ReceiptPrint.h"
#include "sale/SaleClose.h"
#include "salemodel/OpenSale.h"
#include "salemodel/SaleModel.h"
#include "tender/SaleDocuments.h"
#include "sale/SaleLine.h"
#include "sale/SaleRecords.h"
#include "sale/SaleRecovery.h"
#include "sale/SaleStart.h"
#include "sale/SearchDialogRoutines.h"
#include "backoffice/BackOfficeRoutines.h"
#include "backoffice/FrmDataEdit2.h"
#include "backoffice/FrmEditTrans.h"
#include "backoffice/FrmTimeChart.h"
#include "tender/Tenders.h"
#include "core/Upgrade.h"

namespace br {

namespace {

// The upgrade lists what it did in the status list window, shown when it
// holds a line.
bool upgradeWithList()
{
    // The window collects lines while the upgrade runs and is destroyed on return, so the
    // callback's reference to it is good for the length of the UpgradeDatabase call.
    FrmListDialog list;
    list.setCaption(gs().AppTitle);
    // Calls the function itself. Going through routines::UpgradeDatabase would lead back here,
    // since that slot is bound to this wrapper.
    const bool upgraded = UpgradeDatabase([&list](const QString &line) { list.List1.AddItem(line); });
    // Looks at the number of lines, not at the result: a failed upgrade that wrote something is
    // shown too, and one that wrote nothing opens no window.
    if (list.List1.ListCount() > 0)
        list.Show(true);
    return upgraded;
}

} // namespace

// Each routine is bound to the function of its own name.
#define BR_BIND(name) routines::name.bind(&br::name)

// BR_BIND(CloseSale) becomes routines::CloseSale.bind(&br::CloseSale), so slot and function must
// share one name, and a renamed function needs its slot renamed or a binding written out. Each
// line fills a slot of its own, so the order of the lines carries no meaning.
void bindTillRoutines()
{
    BR_BIND(OpenConnections);
    BR_BIND(ShowDataEditor);
    BR_BIND(ShowEditTrans);
    BR_BIND(ShowTimeChart);
    BR_BIND(ShowTimeChart2);
    BR_BIND(OpenTables);
    BR_BIND(CloseTables);
    BR_BIND(CloseConnections);
    // Written out so that the function is called with the error pointer alone; its result goes
    // back to the caller. ReindexDatabase below is bound the same way.
    routines::RepairDatabase.bind([](QString *error) { return br::RepairDatabase(error); });
    BR_BIND(RebuildIndexes);
    routines::ReindexDatabase.bind([](QString *error) { return br::ReindexDatabase(error); });
    // Bound to the wrapper above, so an upgrade started through the slot shows its list, while a
    // direct call to br::UpgradeDatabase leaves the lines to its caller's callback.
    routines::UpgradeDatabase.bind(upgradeWithList);
    BR_BIND(ImportProductsVBus);
    BR_BIND(ImportCustomersVBus);
    BR_BIND(UpdateProductsVBus);
    BR_BIND(ImportSelBuyVBus);
    BR_BIND(UpdateCustomersVBus);
    BR_BIND(UpdateSelBuyVBus);
    BR_BIND(GetSpecificCustomerVBus);
    BR_BIND(GetSpecificProductVBus);
    // openSale() is asked at each call, not now, so the amount belongs to the sale that is open
    // when the caller wants it.
    routines::AmountDue.bind([] { return openSale().amountDue(); });
    routines::OpenSaleID.bind([] { return openSaleID(); });
    BR_BIND(CheckDefaultPrinter);
    BR_BIND(CheckReceiptPrinter);
    // The slot takes no argument, so a call through it passes false; code that needs true must
    // call the function directly.
    routines::FinishDayEndFiles.bind([] { br::FinishDayEndFiles(false); });
    BR_BIND(FinishPendingOrders);
    // frmMain() is looked up when the slot is called. Binding therefore does not touch the main
    // window, which also holds for ShowLoginState and ApplyFieldRights below.
    routines::ShowMainWindow.bind([] { frmMain().Show(); });
    BR_BIND(ShowLogin);
    BR_BIND(LogOut);
    routines::ShowLoginState.bind([](LoginRole role) { frmMain().ShowLoginState(role); });
    routines::ApplyFieldRights.bind([] { frmMain().ApplyFieldRights(); });

    // Event routines of the entry fields. The part after the underscore names the event, and a
    // field has slots just for the events bound here: tbQty has GotFocus and Validate, tbDiscount
    // has Change as well.
    BR_BIND(tbProductID_Change);
    BR_BIND(tbProductID_GotFocus);
    BR_BIND(tbProductID_Validate);
    BR_BIND(tbCustNo_Validate);
    BR_BIND(tbDescription_Validate);
    BR_BIND(tbDiscount_Change);
    BR_BIND(tbQty_GotFocus);
    BR_BIND(tbPrice_GotFocus);
    BR_BIND(tbDiscount_GotFocus);
    BR_BIND(tbSelBuy_GotFocus);
    BR_BIND(tbQty_Validate);
    BR_BIND(tbPrice_Validate);
    BR_BIND(tbDiscount_Validate);
    BR_BIND(tbAmount_Validate);
    BR_BIND(tbSelBuy_Validate);
    BR_BIND(tbTotDcP_Validate);
    BR_BIND(tbTotalAmount_Change);

    BR_BIND(SaleReset);
    BR_BIND(RecoverOpenSales);
    BR_BIND(CloseSale);
    BR_BIND(FindProductForm);
    BR_BIND(FindCustomerForm);
    BR_BIND(FindOrderForm);
    BR_BIND(CreditPreviousSale);
    BR_BIND(CreditGridLine);
    BR_BIND(EditQty);
    BR_BIND(EditPrice);
    BR_BIND(EditCostPrice);
    BR_BIND(EditDiscount);
    BR_BIND(PrintSubTotal);
    BR_BIND(AskDiscountAmount);
    BR_BIND(AskDiscountPercent);
    BR_BIND(RecalcSale);
    BR_BIND(AddSalesLine);
    BR_BIND(LastSalesID);

    BR_BIND(EditCash);
    BR_BIND(EditBank);
    BR_BIND(cmdCash_Click);
    BR_BIND(cmdBank_Click);
    BR_BIND(cmdCredit_Click);
    // Each card has its own slot, so an eighth would need a slot, a function and a line here.
    BR_BIND(EditCard1);
    BR_BIND(EditCard2);
    BR_BIND(EditCard3);
    BR_BIND(EditCard4);
    BR_BIND(EditCard5);
    BR_BIND(EditCard6);
    BR_BIND(EditCard7);
    BR_BIND(EditIOU);
    BR_BIND(EditAdvancePayment);
    BR_BIND(EditInvoicePayment);
    BR_BIND(ChargeToRoom);
    BR_BIND(RetrieveRoomBill);
    BR_BIND(RegisterGoodsReceived);
    BR_BIND(FetchVBusOrder);
    BR_BIND(OptionCur_Click);
    BR_BIND(PrintReceipt);
    BR_BIND(WriteEDIOrder);
    BR_BIND(RecordPendingOrder);
    BR_BIND(mnuProcSaveAsQuote_Click);
    BR_BIND(mnuProcSaveAsLoan_Click);
    BR_BIND(mnuProcGoodsReceived_Click);
    BR_BIND(mnuProcRetrieveQuote_Click);
    BR_BIND(SaleInsert);
    BR_BIND(SettleRoomBills);
    // The numbers in these names run from 1 to 7, then 10 and 12; they are part of the names the
    // macro joins, so they cannot be closed up here alone.
    BR_BIND(mnuProcCtrlF1_Click);
    BR_BIND(mnuProcCtrlF2_Click);
    BR_BIND(mnuProcCtrlF3_Click);
    BR_BIND(mnuProcCtrlF4_Click);
    BR_BIND(mnuProcCtrlF5_Click);
    BR_BIND(mnuProcCtrlF6_Click);
    BR_BIND(mnuProcCtrlF7_Click);
    BR_BIND(mnuProcIOU_Click);
    BR_BIND(mnuProcCtrlF10_Click);
    BR_BIND(mnuProcCtrlF12_Click);

    BR_BIND(mnuGetPricesVBus_Click);
    BR_BIND(mnuGetSpecificProductVBus_Click);
    BR_BIND(mnuFileNewProduct_Click);
    BR_BIND(mnuGetCustomersVBus_Click);
    BR_BIND(mnuGetSpecificCustomerVBus_Click);
    BR_BIND(mnuFileNewCustomer_Click);
    BR_BIND(mnuFileChangeDate_Click);
    BR_BIND(mnuFileLogin_Click);
    BR_BIND(mnuFileEditTax_Click);
    BR_BIND(mnuFileDataEdit2_Click);
    BR_BIND(mnuFileExit_Click);
    BR_BIND(mnuProcEditTrans_Click);
    BR_BIND(mnuReportsReceiptCopy_Click);
    BR_BIND(mnuReportsDayEnd_Click);
    BR_BIND(mnuReportsLabels_Click);
    BR_BIND(mnuReportsTimeChart_Click);
    BR_BIND(mnuReportsTimeChart2_Click);
    BR_BIND(mnuReportsPriceList_Click);
    BR_BIND(mnuReportQuote_Click);
    BR_BIND(mnuReportStock_Click);
    BR_BIND(mnuReportSales_Click);
    BR_BIND(mnuSystemBackup_Click);
    BR_BIND(mnuSystemRestore_Click);
    BR_BIND(mnuSystemRepair_Click);
    BR_BIND(mnuSystemReindex_Click);
    BR_BIND(mnuCleanUp_Click);
    BR_BIND(mnuSystemDatabaseEdit_Click);
    BR_BIND(mnuSystemOptions_Click);
    BR_BIND(mnuHelpContents_Click);
    BR_BIND(mnuHelpAbout_Click);

    // PrintDayEndReport and RunDayEndReport are separate slots; binding one does not stand in for
    // the other.
    BR_BIND(ExportDayEndXML);
    BR_BIND(GlobalDayEnd);
    BR_BIND(PrintDayEndReport);
    BR_BIND(RunDayEndReport);
    BR_BIND(EditProductForm);
    BR_BIND(EditCustomerForm);
    BR_BIND(LoadMemo);
}

#undef BR_BIND

} // namespace br
