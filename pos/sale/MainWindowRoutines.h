/*
 * Gives the main window one named object for each till routine it can start, from field handlers
 * and line dialogs to tenders and back-office menu items. Being inline variables, they are the
 * same objects in every source file that includes the header, so a routine bound in one place is
 * bound for all callers. The template argument fixes the signature that caller and bound function
 * must share. The string is a separate literal that repeats the identifier, so a rename has to
 * change both. Field handlers with a Cancel parameter take it by reference, which lets a leave
 * check keep the focus.
 */
#pragma once

#include "form/Routine.h"
#include "salemodel/SaleRoutines.h"

#include <QtGlobal>

// The routines of the rest of the till that the main window runs, by name.
// The window calls them only through these, so a test sees which one a key,
// a click or a menu item runs; the app layer binds them to the program's own.
namespace br::routines {

// Field handlers of the sale screen.
inline Routine<void()> tbProductID_Change{"tbProductID_Change"};
// Selects the number without its trailing blanks, so the next scan or key replaces it.
inline Routine<void()> tbProductID_GotFocus{"tbProductID_GotFocus"};
// Strips scan asterisks and looks the product up on leaving, unless typing has already done so. It
// leaves Cancel alone, so an unknown number does not hold the focus.
inline Routine<void(bool &Cancel)> tbProductID_Validate{"tbProductID_Validate"};
inline Routine<void(bool &Cancel)> tbCustNo_Validate{"tbCustNo_Validate"};
inline Routine<void(bool &Cancel)> tbDescription_Validate{"tbDescription_Validate"};
inline Routine<void()> tbDiscount_Change{"tbDiscount_Change"};
inline Routine<void()> tbQty_GotFocus{"tbQty_GotFocus"};
inline Routine<void()> tbPrice_GotFocus{"tbPrice_GotFocus"};
inline Routine<void()> tbDiscount_GotFocus{"tbDiscount_GotFocus"};
inline Routine<void()> tbSelBuy_GotFocus{"tbSelBuy_GotFocus"};
// Pass Cancel in as false: the handler sets it to true for a text that is no number but does not
// reset it for a good one. The line amount is recomputed in both cases, after a bad text has
// become 0.
inline Routine<void(bool &Cancel)> tbQty_Validate{"tbQty_Validate"};
inline Routine<void(bool &Cancel)> tbPrice_Validate{"tbPrice_Validate"};
// A text that is no number returns before the amount is recomputed. A discount above 100, such as
// 120, is set to 0 first and the amount recomputed from that; exactly 100 is accepted.
inline Routine<void(bool &Cancel)> tbDiscount_Validate{"tbDiscount_Validate"};
// Unlike the quantity and price checks it does not recompute the line, so a typed amount stands
// until something else calls CalcLineAmount.
inline Routine<void(bool &Cancel)> tbAmount_Validate{"tbAmount_Validate"};
// Rounds the typed number to a whole one, a half going to the even neighbour: 2.5 looks up 2 and
// 3.5 looks up 4. The range is tested before the conversion to qint32, since converting a double
// outside it is undefined.
inline Routine<void(bool &Cancel)> tbSelBuy_Validate{"tbSelBuy_Validate"};
inline Routine<void(bool &Cancel)> tbTotDcP_Validate{"tbTotDcP_Validate"};
// Reads the total from the open sale and not from the text box, so the sale must have taken in the
// new text before this runs. The listener added in showOpenSale does that.
inline Routine<void()> tbTotalAmount_Change{"tbTotalAmount_Change"};

// The sale screen's routines (and those of SaleRoutines.h).
inline Routine<bool()> RecoverOpenSales{"RecoverOpenSales"};
inline Routine<void()> FindProductForm{"FindProductForm"};
inline Routine<void()> FindOrderForm{"FindOrderForm"};
inline Routine<void()> CreditPreviousSale{"CreditPreviousSale"};
inline Routine<void()> CreditGridLine{"CreditGridLine"};
// Does nothing while the field is disabled. Only an answer that is not blank sets QtyEdited, which
// makes UpdateProduct keep the quantity instead of clearing it.
inline Routine<void()> EditQty{"EditQty"};
// Besides PriceEdited this sets PriceSetForLine, which lets the typed price stand even for a
// product that has no price of its own.
inline Routine<void()> EditPrice{"EditPrice"};
inline Routine<void()> EditCostPrice{"EditCostPrice"};
inline Routine<void()> EditDiscount{"EditDiscount"};
inline Routine<void()> PrintSubTotal{"PrintSubTotal"};
inline Routine<void()> AskDiscountAmount{"AskDiscountAmount"};
inline Routine<void()> AskDiscountPercent{"AskDiscountPercent"};
inline Routine<void()> RecalcSale{"RecalcSale"};
inline Routine<qint32()> LastSalesID{"LastSalesID"};

// Tenders, documents and receipts.
inline Routine<void()> EditCash{"EditCash"};
inline Routine<void()> EditBank{"EditBank"};
inline Routine<void()> cmdCash_Click{"cmdCash_Click"};
inline Routine<void()> cmdBank_Click{"cmdBank_Click"};
inline Routine<void()> cmdCredit_Click{"cmdCredit_Click"};
inline Routine<void()> EditCard1{"EditCard1"};
inline Routine<void()> EditCard2{"EditCard2"};
inline Routine<void()> EditCard3{"EditCard3"};
inline Routine<void()> EditCard4{"EditCard4"};
inline Routine<void()> EditCard5{"EditCard5"};
inline Routine<void()> EditCard6{"EditCard6"};
inline Routine<void()> EditCard7{"EditCard7"};
inline Routine<void()> EditIOU{"EditIOU"};
inline Routine<void()> EditAdvancePayment{"EditAdvancePayment"};
inline Routine<void()> EditInvoicePayment{"EditInvoicePayment"};
inline Routine<void()> ChargeToRoom{"ChargeToRoom"};
inline Routine<void()> RetrieveRoomBill{"RetrieveRoomBill"};
inline Routine<void()> RegisterGoodsReceived{"RegisterGoodsReceived"};
inline Routine<void()> FetchVBusOrder{"FetchVBusOrder"};
// Index selects the currency button. The open sale knows the buttons 0 to 2, and 0 is kroner, the
// choice a new window starts with.
inline Routine<void(qint16 Index)> OptionCur_Click{"OptionCur_Click"};
// All three arguments have the same type, so the compiler does not notice a swapped order: sale
// number first, then copies, then mode.
inline Routine<void(qint32 salesID, qint32 copies, qint32 mode)> PrintReceipt{"PrintReceipt"};
// Appends a closed sale to the accounting system's order file; true when written.
inline Routine<bool(qint32 Bong)> WriteEDIOrder{"WriteEDIOrder"};
inline Routine<void(qint32 Bong)> RecordPendingOrder{"RecordPendingOrder"};
inline Routine<void()> mnuProcSaveAsQuote_Click{"mnuProcSaveAsQuote_Click"};
inline Routine<void()> mnuProcSaveAsLoan_Click{"mnuProcSaveAsLoan_Click"};
inline Routine<void()> mnuProcGoodsReceived_Click{"mnuProcGoodsReceived_Click"};
inline Routine<void()> mnuProcRetrieveQuote_Click{"mnuProcRetrieveQuote_Click"};
// Inserts the product lines of a stored sale into a fresh open sale.
inline Routine<void(qint32 Bong)> SaleInsert{"SaleInsert"};
// Closing a sale that took over room bills marks those bills settled.
inline Routine<void()> SettleRoomBills{"SettleRoomBills"};
inline Routine<void()> mnuProcCtrlF1_Click{"mnuProcCtrlF1_Click"};
inline Routine<void()> mnuProcCtrlF2_Click{"mnuProcCtrlF2_Click"};
inline Routine<void()> mnuProcCtrlF3_Click{"mnuProcCtrlF3_Click"};
inline Routine<void()> mnuProcCtrlF4_Click{"mnuProcCtrlF4_Click"};
inline Routine<void()> mnuProcCtrlF5_Click{"mnuProcCtrlF5_Click"};
inline Routine<void()> mnuProcCtrlF6_Click{"mnuProcCtrlF6_Click"};
inline Routine<void()> mnuProcCtrlF7_Click{"mnuProcCtrlF7_Click"};
inline Routine<void()> mnuProcIOU_Click{"mnuProcIOU_Click"};
inline Routine<void()> mnuProcCtrlF10_Click{"mnuProcCtrlF10_Click"};
inline Routine<void()> mnuProcCtrlF12_Click{"mnuProcCtrlF12_Click"};

// The back office's menu items.
inline Routine<void()> mnuGetPricesVBus_Click{"mnuGetPricesVBus_Click"};
// The back-office entries take no arguments and return nothing, so the window learns no result
// from the call itself.
inline Routine<void()> mnuGetSpecificProductVBus_Click{"mnuGetSpecificProductVBus_Click"};
inline Routine<void()> mnuFileNewProduct_Click{"mnuFileNewProduct_Click"};
inline Routine<void()> mnuGetCustomersVBus_Click{"mnuGetCustomersVBus_Click"};
inline Routine<void()> mnuGetSpecificCustomerVBus_Click{"mnuGetSpecificCustomerVBus_Click"};
inline Routine<void()> mnuFileNewCustomer_Click{"mnuFileNewCustomer_Click"};
inline Routine<void()> mnuFileChangeDate_Click{"mnuFileChangeDate_Click"};
inline Routine<void()> mnuFileLogin_Click{"mnuFileLogin_Click"};
inline Routine<void()> mnuFileEditTax_Click{"mnuFileEditTax_Click"};
inline Routine<void()> mnuFileDataEdit2_Click{"mnuFileDataEdit2_Click"};
inline Routine<void()> mnuFileExit_Click{"mnuFileExit_Click"};
inline Routine<void()> mnuProcEditTrans_Click{"mnuProcEditTrans_Click"};
inline Routine<void()> mnuReportsReceiptCopy_Click{"mnuReportsReceiptCopy_Click"};
inline Routine<void()> mnuReportsDayEnd_Click{"mnuReportsDayEnd_Click"};
inline Routine<void()> mnuReportsLabels_Click{"mnuReportsLabels_Click"};
inline Routine<void()> mnuReportsTimeChart_Click{"mnuReportsTimeChart_Click"};
inline Routine<void()> mnuReportsTimeChart2_Click{"mnuReportsTimeChart2_Click"};
inline Routine<void()> mnuReportsPriceList_Click{"mnuReportsPriceList_Click"};
inline Routine<void()> mnuReportQuote_Click{"mnuReportQuote_Click"};
inline Routine<void()> mnuReportStock_Click{"mnuReportStock_Click"};
inline Routine<void()> mnuReportSales_Click{"mnuReportSales_Click"};
inline Routine<void()> mnuSystemBackup_Click{"mnuSystemBackup_Click"};
inline Routine<void()> mnuSystemRestore_Click{"mnuSystemRestore_Click"};
inline Routine<void()> mnuSystemRepair_Click{"mnuSystemRepair_Click"};
inline Routine<void()> mnuSystemReindex_Click{"mnuSystemReindex_Click"};
inline Routine<void()> mnuCleanUp_Click{"mnuCleanUp_Click"};
inline Routine<void()> mnuSystemDatabaseEdit_Click{"mnuSystemDatabaseEdit_Click"};
inline Routine<void()> mnuSystemOptions_Click{"mnuSystemOptions_Click"};
inline Routine<void()> mnuHelpContents_Click{"mnuHelpContents_Click"};
inline Routine<void()> mnuHelpAbout_Click{"mnuHelpAbout_Click"};

} // namespace br::routines
