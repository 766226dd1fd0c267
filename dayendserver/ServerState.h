#pragma once

#include "db/Database.h"
#include "db/Recordset.h"
#include "recordset/PersistedRecordset.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace br {

// What every part of the day-end server shares for the life of the process:
// the settings read at start, the two databases and the till's table
// cursors, and the data set being run. Start-up fills it; nothing of it is
// written back to a settings file.
struct ServerState
{
    // The program folder, also the working folder: the data sets, the done
    // files and the error files lie here.
    QString programFolder;

    // BRDayEndServer.ini
    QString Pattern;
    QString DayEndCommand;
    // BrastelPOS.ini (the copy beside the server)
    QString Datapath;
    QString PointID;
    QString NoDayEnd;
    QString VoucherFileName;
    QString EDIFileName;
    QString Overwrite; // "1" or "0"
    QString AccountingSystem;
    QString SAPServer;
    QString SAPCompanyDatabase;
    QString SAPUserName;
    QString SAPPassword;
    QString SAPUseTrusted;
    QString SAPDBUser;
    QString SAPDBPassword;
    QString SAPOrders;

    QString AppTitle;

    // The till's database and the server's own.
    std::shared_ptr<Database> db;
    std::shared_ptr<Database> cnServer;

    std::unique_ptr<Recordset> rsProducts;
    std::unique_ptr<Recordset> rsCustomers;
    std::unique_ptr<Recordset> rsPriceMatrix;
    std::unique_ptr<Recordset> rsSelBuy;
    std::unique_ptr<Recordset> rsSales;
    std::unique_ptr<Recordset> rsSalesLines;
    std::unique_ptr<Recordset> rsOptions;
    std::unique_ptr<Recordset> rsTax;

    // The data set being run: "" for the unnamed one.
    QString DataSetPrefix;
    // Set by a road when the accounting system refused part of the data set.
    bool DayEndFailed = false;
    // Set by a road when the operator answered No to going on: nothing is
    // posted and the data set stays listed.
    bool DayEndDeclined = false;
    // How the operator stopped it, for the log; empty for an answer No.
    QString DayEndDeclinedHow;
    // The voucher files the data sets of this Start delivered: they wait
    // there, for the Start's command or the accounting system's import,
    // with the vouchers of every data set of the Start (each till's).
    QStringList VoucherFilesOfThisStart;
    // The SAP road's sales file of the data set being run. While a posting
    // of the run is called it stands on the sale being posted, the company
    // transaction is open, and the posting must leave it on that row. The
    // lines are read by each posting from the lines file itself:
    // DataSetPrefix + "DayEndSalesLines.XML" in programFolder (found without
    // regard to case through findDataSetFiles). Empty between runs.
    std::unique_ptr<PersistedRecordset> rsDayEndSales;

    // The SAP road is taken only for exactly "SAP".
    bool usesSAP() const { return AccountingSystem == QLatin1String("SAP"); }
};

ServerState &server();
// Puts a fresh state in place (tests, between cases); the old one's
// connections close.
void resetServerState();

// The title a message box without one of its own carries.
inline QString programTitle()
{
    return QStringLiteral("Kelvorn");
}

} // namespace br
