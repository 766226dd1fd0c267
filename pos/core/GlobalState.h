#pragma once

#include "db/Database.h"
#include "base/INIClass.h"
#include "core/TableCursorSlot.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace br {

class BAXIClass;

// The program's name: the title of a box that speaks for the till itself.
inline const QString ProgramTitle = QStringLiteral("BrastelPOS");

// The till's shared state for the life of the program: settings read at
// start, the title, the accounting-system flags, the rights, the state of the
// open sale and of the entry line. Each member has its own few writers.
inline constexpr qint32 DefaultSelBuyBypassNo = 4613;
inline constexpr qint32 DefaultAccountingQueryTimeout = 60;

struct GlobalState
{
    // --- Database (opened and closed by the connection operations) ---
    // db, ws and cn are one SQLite connection, so they never lock each other.
    std::shared_ptr<Database> db;
    std::shared_ptr<Database> ws;
    std::shared_ptr<Database> cn;
    // The eight table cursors; using one that is not open raises error 91.
    TableCursorSlot rsProducts{"rsProducts"};
    TableCursorSlot rsPriceMatrix{"rsPriceMatrix"};
    TableCursorSlot rsCustomers{"rsCustomers"};
    TableCursorSlot rsSelBuy{"rsSelBuy"};
    TableCursorSlot rsSales{"rsSales"};
    TableCursorSlot rsSalesLines{"rsSalesLines"};
    TableCursorSlot rsOptions{"rsOptions"};
    TableCursorSlot rsTax{"rsTax"};

    // --- Settings of section General, in the order they are read ---
    QString Datapath;
    QString Company;
    QString NoDayEnd;
    QString NoCashTotal;
    QString NoRecalc;
    QString VoucherFileName;
    QString EDIFileName;
    QString XMLDayEnd;
    QString XMLPrefix;
    QString XMLCommand;
    QString ReceiptReportFileName;
    QString ReceiptReportFileName2;
    QString HotelReceiptReportFileName;
    QString QuoteReportFileName;
    QString GoodsReceivedReportFileName;
    QString QuotelistReportFileName;
    QString PricelistReportFileName;
    QString LabelsReportFileName;
    QString StockReportFileName;
    QString SalesReportFileName;
    QString DayEndReportFileName;
    QString UpdateProducts;
    QString UpdateCustomers;
    QString ColumnFlags;
    QString PointID;
    QString SubProducts;
    QString XMLFileNameForProducts;
    QString XMLFileNameForPriceMatrix;
    QString XMLFileNameForCustomers;
    QString XMLFileNameForSelBuy;
    QString AccountingSystem;
    QString Portsettings;
    QString SpecialVersion;
    QString SAPServer;
    QString SAPCompanyDatabase;
    QString SAPUserName;
    QString SAPPassword; // secret: never logged or shown
    QString SAPUseTrusted;
    QString SAPDBUser;
    QString SAPDBPassword; // secret: never logged or shown
    QString SAPOrders;
    QString Online;
    QString Overwrite;
    QString OrdersFromVisma;
    // The operator number that lets a sale run without an operator while no
    // SelBuy row has it (key SelBuyBypassNo).
    qint32 SelBuyBypassNo = DefaultSelBuyBypassNo;
    QString BAXITimeout;
    // The card-terminal module of this till (key CardTerminal); empty: none.
    QString CardTerminal;
    // The frame the shop's scanner sends around each code, before its Enter
    // (keys ScanPrefix and ScanSuffix): a Code 39 scan's asterisks unless
    // set.
    QString ScanPrefix = QStringLiteral("*");
    QString ScanSuffix = QStringLiteral("*");
    // Seconds every call to the accounting system's database may take (key
    // AccountingQueryTimeout).
    qint32 AccountingQueryTimeout = DefaultAccountingQueryTimeout;

    // --- Values formed at start ---
    QString AppTitle;
    QString CurrencyCode;
    bool UseSAP = false;
    bool UseGlobal = false;
    bool IsOnline = false;
    bool BAXIEnabled = false;
    std::unique_ptr<INIClass> INI;
    QString VismaFirmNo;
    // Folder of the running program, without a trailing separator.
    QString ProgramFolder;

    // --- Rights ---
    bool IsAdministrator = false;
    bool IsSuperuser = false;

    // --- State of the open sale ---
    double SaleTotal = 0;
    double VatTotal = 0;
    qint32 CurrentLineNo = 0;
    qint32 CurrentRoomNumber = 0;
    bool IsCreditSale = false;
    bool IsRoomCharge = false;
    bool RoomBillRetrieved = false;
    // The receipt numbers of the room bills this sale took over (while RoomBillRetrieved).
    std::vector<qint32> RetrievedRoomBills;
    bool InRecalc = false;
    bool InRetrieve = false;
    bool SaleClosed = false;
    // The open sale was found unfinished at start (SaleRecovery): its reset
    // keeps it unless the operator says otherwise.
    bool SaleRecovered = false;

    // --- State of the entry line ---
    bool PriceEdited = false;
    bool QtyEdited = false;
    bool CostPriceEdited = false;
    bool DiscountEdited = false;
    // The price was set by hand since the last line was added: an answer for
    // this line, not one carried from an earlier line (PriceEdited outlives
    // an added line while the entry line is not reset after each).
    bool PriceSetForLine = false;
    QString EntrySerialNo;
    bool ReturnToStock = false;
    bool ProductFound = false;
    bool AddingSubProduct = false;
    double MatrixPrice = 0;
    double MatrixCostPrice = 0;
    double MatrixDiscount = 0;
    double MatrixDiscountAmount = 0;
    double LineVat = 0;
    bool UseDynamicFindProduct = false;

    // --- Devices and files ---
    // The card-terminal client of the latest terminal payment (made by the
    // bank-card tender; the terminal window's Cancel reaches it here).
    std::shared_ptr<BAXIClass> BAXIClient;
    QString DisplayInitCmd;
    QString DisplayLine1Cmd;
    QString DisplayLine2Cmd;
    QString SelectPrinterCmd;
    QString SelectDisplayCmd;
    QString CutPaperCmd;
    QString OpenDrawerCmd;
    qint32 EDILineNo = 0;
    qint32 VoucherLineCount = 0;
};

// The one block of the running program.
GlobalState &gs();
// Puts a new, empty block in place (tests, and nothing else).
void resetGlobalState();
// Runs at each resetGlobalState, for the state a higher layer holds for the
// till's session (the open sale's totals).
void onGlobalStateReset(std::function<void()> reset);

// Reads the 46 keys of section General through gs().INI (the file is read
// once) and applies each key's rule right after reading it. The accounting-system flags are set
// separately, after the database is open (SetAccountingFlags). A file that
// is there but cannot be read (a line in neither UTF-8 nor Windows-1252)
// sets no key: the result names the file and the line, for the owner; empty
// when the file was read or is missing.
QString ReadSettings();
void SetAccountingFlags();

// The settings file: BrastelPOS.ini in the folder that stands for the drive
// root when it exists there (the name matched without regard to case),
// otherwise in the program folder. Only one of the two is ever read.
QString LocateSettingsFile(const QString &programFolder);

// The rules of single keys, for ReadSettings and its tests.
QString dataFolderRule(const QString &value, const QString &programFolder);
QString expandDateTokens(const QString &name, const QDateTime &now);
QString tillIdentifierRule(const QString &value);
QString switchRule(const QString &value);
bool onlineRule(const QString &value);
// A whole number, or DefaultSelBuyBypassNo for a blank or any other text.
qint32 selBuyBypassRule(const QString &value);
// A whole number of seconds above 0, or DefaultAccountingQueryTimeout for a
// blank or any other text.
qint32 accountingQueryTimeoutRule(const QString &value);

} // namespace br
