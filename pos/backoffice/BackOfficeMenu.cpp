#include "backoffice/BackOfficeMenu.h"

#include "core/CoreRoutines.h"
#include "base/EndProgram.h"
#include "dayend/FrmDayEnd.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "prompt/OperatorPrompt.h"
#include "core/Login.h"
#include "sale/MainWindowRoutines.h"
#include "salemodel/SaleModel.h"

#include <cmath>

namespace br {

// Placeholders until the back office is built: each does nothing. The
// receipt copy, the day-end, the login item and Exit at the end are whole.

void mnuGetPricesVBus_Click()
{
}

void mnuGetCustomersVBus_Click()
{
}

void mnuGetSpecificProductVBus_Click()
{
}

void mnuGetSpecificCustomerVBus_Click()
{
}

void mnuFileNewProduct_Click()
{
}

void mnuFileNewCustomer_Click()
{
}

void mnuFileChangeDate_Click()
{
}

void mnuFileEditTax_Click()
{
}

void mnuFileDataEdit2_Click()
{
}

void mnuSystemDatabaseEdit_Click()
{
}

void mnuProcEditTrans_Click()
{
}

void mnuReportsLabels_Click()
{
}

void mnuReportsPriceList_Click()
{
}

void mnuReportQuote_Click()
{
}

void mnuReportStock_Click()
{
}

void mnuReportSales_Click()
{
}

void mnuReportsTimeChart_Click()
{
}

void mnuReportsTimeChart2_Click()
{
}

void mnuSystemBackup_Click()
{
}

void mnuSystemRestore_Click()
{
}

void mnuSystemRepair_Click()
{
}

void mnuSystemReindex_Click()
{
}

void mnuCleanUp_Click()
{
}

void mnuSystemOptions_Click()
{
}

void mnuHelpContents_Click()
{
}

void mnuHelpAbout_Click()
{
}

// Prints an earlier receipt again; a reprint takes the administrator's login
// and logs out afterwards in every case.
void mnuReportsReceiptCopy_Click()
{
    if (!requireAdministrator())
        return;
    const std::optional<QString> answer = prompt().inputBox(QStringLiteral("Bongnummer som skal skrives på nytt:"),
                                                            QStringLiteral("Utskrift av kvittering"),
                                                            QString::number(routines::LastSalesID()));
    if (answer && IsNumber(Value(*answer))) {
        // The leading number, rounded half to even: 12,5 reads as 12.
        const auto salesID = static_cast<qint32>(std::nearbyint(Val(*answer)));
        routines::PrintReceipt(salesID, 1, 0);
    }
    routines::LogOut();
}

// The day-end dialog, while no sale is open and after the superuser's or the
// administrator's login; the login ends as soon as the dialog is open.
void mnuReportsDayEnd_Click()
{
    GlobalState &g = gs();
    if (openSale().amountDue() != 0) {
        msgBox(QString::fromUtf8("Du må avslutte gjeldende salg før du kan endre i databasen."), MsgIcon::Information,
               g.AppTitle);
        return;
    }
    if (!g.IsSuperuser) {
        routines::ShowLogin();
        if (!g.IsSuperuser) {
            routines::LogOut();
            return;
        }
    }
    ShowDayEndDialog();
    routines::LogOut();
}

void mnuFileLogin_Click()
{
    if (frmMain().mnuFileLogin.checked())
        LogOut();
    else if (!gs().IsAdministrator)
        ShowLogin();
}

// Ends at once: the cursors and connections are not closed first.
void mnuFileExit_Click()
{
    EndProgram(0);
}

} // namespace br
