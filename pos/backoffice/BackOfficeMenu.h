/*
 * Entry points for the main window's menu. Most of them find their guards and action in a table in
 * BackOfficeMenu.cpp by their own function name, so a renamed function needs its table row renamed
 * too.
 */
#pragma once

namespace br {

// The back office's items of the main window's menu.
void mnuGetPricesVBus_Click();
void mnuGetCustomersVBus_Click();
void mnuGetSpecificProductVBus_Click();
void mnuGetSpecificCustomerVBus_Click();
void mnuFileNewProduct_Click();
void mnuFileNewCustomer_Click();
void mnuFileChangeDate_Click();
void mnuFileEditTax_Click();
// Has the same guards and action as mnuSystemDatabaseEdit_Click.
void mnuFileDataEdit2_Click();
void mnuSystemDatabaseEdit_Click();
void mnuProcEditTrans_Click();
void mnuReportsReceiptCopy_Click();
void mnuReportsDayEnd_Click();
// The five reports from here on ask for no login.
void mnuReportsLabels_Click();
void mnuReportsPriceList_Click();
void mnuReportQuote_Click();
void mnuReportStock_Click();
void mnuReportSales_Click();
void mnuReportsTimeChart_Click();
void mnuReportsTimeChart2_Click();
void mnuSystemBackup_Click();
void mnuSystemRestore_Click();
void mnuSystemRepair_Click();
void mnuSystemReindex_Click();
void mnuCleanUp_Click();
void mnuSystemOptions_Click();
void mnuHelpContents_Click();
void mnuHelpAbout_Click();
void mnuFileLogin_Click();
void mnuFileExit_Click();

} // namespace br
