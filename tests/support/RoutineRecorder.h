#pragma once

#include "FrmMain.h"

#include <QString>
#include <QStringList>

#include <ostream>

namespace br::test {

// Puts a recorder in place of every outside routine of the main window, so a
// test sees which routines a key, click or menu item runs, in order. Routines
// with arguments record them: "AddSalesLine(0)", "PrintReceipt(12,1,0)".
class RoutineRecorder
{
public:
    explicit RoutineRecorder(FrmMain &window)
    {
        FrmMainRoutines &r = window.routines;
        r.tbProductID_Change = [this] { calls << QStringLiteral("tbProductID_Change"); };
        r.tbProductID_GotFocus = [this] { calls << QStringLiteral("tbProductID_GotFocus"); };
        r.tbDiscount_Change = [this] { calls << QStringLiteral("tbDiscount_Change"); };
        r.tbQty_GotFocus = [this] { calls << QStringLiteral("tbQty_GotFocus"); };
        r.tbPrice_GotFocus = [this] { calls << QStringLiteral("tbPrice_GotFocus"); };
        r.tbDiscount_GotFocus = [this] { calls << QStringLiteral("tbDiscount_GotFocus"); };
        r.tbSelBuy_GotFocus = [this] { calls << QStringLiteral("tbSelBuy_GotFocus"); };
        r.tbTotalAmount_Change = [this] { calls << QStringLiteral("tbTotalAmount_Change"); };
        r.SaleReset = [this] { calls << QStringLiteral("SaleReset"); };
        r.FindProductForm = [this] { calls << QStringLiteral("FindProductForm"); };
        r.FindCustomerForm = [this] { calls << QStringLiteral("FindCustomerForm"); };
        r.FindOrderForm = [this] { calls << QStringLiteral("FindOrderForm"); };
        r.CreditPreviousSale = [this] { calls << QStringLiteral("CreditPreviousSale"); };
        r.CreditGridLine = [this] { calls << QStringLiteral("CreditGridLine"); };
        r.EditQty = [this] { calls << QStringLiteral("EditQty"); };
        r.EditPrice = [this] { calls << QStringLiteral("EditPrice"); };
        r.EditCostPrice = [this] { calls << QStringLiteral("EditCostPrice"); };
        r.EditDiscount = [this] { calls << QStringLiteral("EditDiscount"); };
        r.PrintSubTotal = [this] { calls << QStringLiteral("PrintSubTotal"); };
        r.AskDiscountAmount = [this] { calls << QStringLiteral("AskDiscountAmount"); };
        r.AskDiscountPercent = [this] { calls << QStringLiteral("AskDiscountPercent"); };
        r.RecalcSale = [this] { calls << QStringLiteral("RecalcSale"); };
        r.EditCash = [this] { calls << QStringLiteral("EditCash"); };
        r.EditBank = [this] { calls << QStringLiteral("EditBank"); };
        r.cmdCash_Click = [this] { calls << QStringLiteral("cmdCash_Click"); };
        r.cmdBank_Click = [this] { calls << QStringLiteral("cmdBank_Click"); };
        r.cmdCredit_Click = [this] { calls << QStringLiteral("cmdCredit_Click"); };
        r.EditCard1 = [this] { calls << QStringLiteral("EditCard1"); };
        r.EditCard2 = [this] { calls << QStringLiteral("EditCard2"); };
        r.EditCard3 = [this] { calls << QStringLiteral("EditCard3"); };
        r.EditCard4 = [this] { calls << QStringLiteral("EditCard4"); };
        r.EditCard5 = [this] { calls << QStringLiteral("EditCard5"); };
        r.EditCard6 = [this] { calls << QStringLiteral("EditCard6"); };
        r.EditCard7 = [this] { calls << QStringLiteral("EditCard7"); };
        r.EditIOU = [this] { calls << QStringLiteral("EditIOU"); };
        r.EditAdvancePayment = [this] { calls << QStringLiteral("EditAdvancePayment"); };
        r.EditInvoicePayment = [this] { calls << QStringLiteral("EditInvoicePayment"); };
        r.ChargeToRoom = [this] { calls << QStringLiteral("ChargeToRoom"); };
        r.RetrieveRoomBill = [this] { calls << QStringLiteral("RetrieveRoomBill"); };
        r.RegisterGoodsReceived = [this] { calls << QStringLiteral("RegisterGoodsReceived"); };
        r.FetchVBusOrder = [this] { calls << QStringLiteral("FetchVBusOrder"); };
        r.mnuProcSaveAsQuote_Click = [this] { calls << QStringLiteral("mnuProcSaveAsQuote_Click"); };
        r.mnuProcSaveAsLoan_Click = [this] { calls << QStringLiteral("mnuProcSaveAsLoan_Click"); };
        r.mnuProcGoodsReceived_Click = [this] { calls << QStringLiteral("mnuProcGoodsReceived_Click"); };
        r.mnuProcRetrieveQuote_Click = [this] { calls << QStringLiteral("mnuProcRetrieveQuote_Click"); };
        r.mnuProcCtrlF1_Click = [this] { calls << QStringLiteral("mnuProcCtrlF1_Click"); };
        r.mnuProcCtrlF2_Click = [this] { calls << QStringLiteral("mnuProcCtrlF2_Click"); };
        r.mnuProcCtrlF3_Click = [this] { calls << QStringLiteral("mnuProcCtrlF3_Click"); };
        r.mnuProcCtrlF4_Click = [this] { calls << QStringLiteral("mnuProcCtrlF4_Click"); };
        r.mnuProcCtrlF5_Click = [this] { calls << QStringLiteral("mnuProcCtrlF5_Click"); };
        r.mnuProcCtrlF6_Click = [this] { calls << QStringLiteral("mnuProcCtrlF6_Click"); };
        r.mnuProcCtrlF7_Click = [this] { calls << QStringLiteral("mnuProcCtrlF7_Click"); };
        r.mnuProcIOU_Click = [this] { calls << QStringLiteral("mnuProcIOU_Click"); };
        r.mnuProcCtrlF10_Click = [this] { calls << QStringLiteral("mnuProcCtrlF10_Click"); };
        r.mnuProcCtrlF12_Click = [this] { calls << QStringLiteral("mnuProcCtrlF12_Click"); };
        r.ShowLogin = [this] { calls << QStringLiteral("ShowLogin"); };
        r.LogOut = [this] { calls << QStringLiteral("LogOut"); };
        r.CloseTables = [this] { calls << QStringLiteral("CloseTables"); };
        r.CloseConnections = [this] { calls << QStringLiteral("CloseConnections"); };
        r.mnuGetPricesVBus_Click = [this] { calls << QStringLiteral("mnuGetPricesVBus_Click"); };
        r.mnuGetSpecificProductVBus_Click = [this] { calls << QStringLiteral("mnuGetSpecificProductVBus_Click"); };
        r.mnuFileNewProduct_Click = [this] { calls << QStringLiteral("mnuFileNewProduct_Click"); };
        r.mnuGetCustomersVBus_Click = [this] { calls << QStringLiteral("mnuGetCustomersVBus_Click"); };
        r.mnuGetSpecificCustomerVBus_Click = [this] { calls << QStringLiteral("mnuGetSpecificCustomerVBus_Click"); };
        r.mnuFileNewCustomer_Click = [this] { calls << QStringLiteral("mnuFileNewCustomer_Click"); };
        r.mnuFileChangeDate_Click = [this] { calls << QStringLiteral("mnuFileChangeDate_Click"); };
        r.mnuFileLogin_Click = [this] { calls << QStringLiteral("mnuFileLogin_Click"); };
        r.mnuFileEditTax_Click = [this] { calls << QStringLiteral("mnuFileEditTax_Click"); };
        r.mnuFileDataEdit2_Click = [this] { calls << QStringLiteral("mnuFileDataEdit2_Click"); };
        r.mnuFileExit_Click = [this] { calls << QStringLiteral("mnuFileExit_Click"); };
        r.mnuProcEditTrans_Click = [this] { calls << QStringLiteral("mnuProcEditTrans_Click"); };
        r.mnuReportsReceiptCopy_Click = [this] { calls << QStringLiteral("mnuReportsReceiptCopy_Click"); };
        r.mnuReportsDayEnd_Click = [this] { calls << QStringLiteral("mnuReportsDayEnd_Click"); };
        r.mnuReportsLabels_Click = [this] { calls << QStringLiteral("mnuReportsLabels_Click"); };
        r.mnuReportsTimeChart_Click = [this] { calls << QStringLiteral("mnuReportsTimeChart_Click"); };
        r.mnuReportsTimeChart2_Click = [this] { calls << QStringLiteral("mnuReportsTimeChart2_Click"); };
        r.mnuReportsPriceList_Click = [this] { calls << QStringLiteral("mnuReportsPriceList_Click"); };
        r.mnuReportQuote_Click = [this] { calls << QStringLiteral("mnuReportQuote_Click"); };
        r.mnuReportStock_Click = [this] { calls << QStringLiteral("mnuReportStock_Click"); };
        r.mnuReportSales_Click = [this] { calls << QStringLiteral("mnuReportSales_Click"); };
        r.mnuSystemBackup_Click = [this] { calls << QStringLiteral("mnuSystemBackup_Click"); };
        r.mnuSystemRestore_Click = [this] { calls << QStringLiteral("mnuSystemRestore_Click"); };
        r.mnuSystemRepair_Click = [this] { calls << QStringLiteral("mnuSystemRepair_Click"); };
        r.mnuSystemReindex_Click = [this] { calls << QStringLiteral("mnuSystemReindex_Click"); };
        r.mnuCleanUp_Click = [this] { calls << QStringLiteral("mnuCleanUp_Click"); };
        r.mnuSystemDatabaseEdit_Click = [this] { calls << QStringLiteral("mnuSystemDatabaseEdit_Click"); };
        r.mnuSystemOptions_Click = [this] { calls << QStringLiteral("mnuSystemOptions_Click"); };
        r.mnuHelpContents_Click = [this] { calls << QStringLiteral("mnuHelpContents_Click"); };
        r.mnuHelpAbout_Click = [this] { calls << QStringLiteral("mnuHelpAbout_Click"); };
        r.tbProductID_Validate = [this](bool &) { calls << QStringLiteral("tbProductID_Validate"); };
        r.tbCustNo_Validate = [this](bool &) { calls << QStringLiteral("tbCustNo_Validate"); };
        r.tbDescription_Validate = [this](bool &) { calls << QStringLiteral("tbDescription_Validate"); };
        r.tbQty_Validate = [this](bool &) { calls << QStringLiteral("tbQty_Validate"); };
        r.tbPrice_Validate = [this](bool &) { calls << QStringLiteral("tbPrice_Validate"); };
        r.tbDiscount_Validate = [this](bool &) { calls << QStringLiteral("tbDiscount_Validate"); };
        r.tbAmount_Validate = [this](bool &) { calls << QStringLiteral("tbAmount_Validate"); };
        r.tbSelBuy_Validate = [this](bool &) { calls << QStringLiteral("tbSelBuy_Validate"); };
        r.tbTotDcP_Validate = [this](bool &) { calls << QStringLiteral("tbTotDcP_Validate"); };
        r.AddSalesLine = [this](int kind) { calls << QStringLiteral("AddSalesLine(%1)").arg(kind); };
        r.OptionCur_Click = [this](qint16 index) { calls << QStringLiteral("OptionCur_Click(%1)").arg(index); };
        r.PrintReceipt = [this](qint32 id, qint32 copies, qint32 mode) {
            calls << QStringLiteral("PrintReceipt(%1,%2,%3)").arg(id).arg(copies).arg(mode);
        };
        r.LastSalesID = [this] { return lastSalesID; };
    }

    // Takes what was recorded and starts again.
    QStringList take()
    {
        QStringList out = calls;
        calls.clear();
        return out;
    }

    QStringList calls;
    qint32 lastSalesID = 1;
};

} // namespace br::test

// Readable lists of routine names in failure messages.
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
