#include "backoffice/BackOfficeMenu.h"
#include "backoffice/BackOfficeRoutines.h"
#include "backoffice/FileSurgery.h"
#include "backoffice/FrmAbout.h"
#include "backoffice/FrmEditTax.h"
#include "backoffice/FrmKeyHelp.h"
#include "backoffice/FrmNewCustomer.h"
#include "backoffice/FrmNewProduct.h"
#include "backoffice/FrmOptions.h"
#include "report/ReportControl.h"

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
#include "base/FieldConversion.h"
#include "base/Paths.h"
#include "base/StartCommand.h"
#include "core/Connections.h"
#include "db/Database.h"
#include "prompt/Hourglass.h"
#include "salemodel/SaleRoutines.h"
#include "sale/SalePrices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace br {

namespace {

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// The login guard of the maintenance commands; false when the operator did
// not log in as the administrator.
bool maintenanceLogin(bool sayWhenRefused)
{
    if (requireAdministrator())
        return true;
    if (sayWhenRefused)
        msgBox(utf8("Du må være systemansvarlig for å kunne utføre dette valget."), MsgIcon::Critical, gs().AppTitle);
    return false;
}

QString dataFile(const char *name)
{
    return joinPath(gs().Datapath, QLatin1String(name));
}

// The clean-up's own copy of the database before it deletes: its repair
// leaves it alone, so it keeps the deleted sales.
QString cleanUpBackupPath()
{
    return dataFile("BrastelPOS.bks");
}

// A file that may take the database's place: whole, and a database of this
// program with its sales tables.
void checkTillDatabase(const QString &path)
{
    Database::repairFile(path);
    Database copy;
    copy.open(path, Database::OpenMode::ReadOnly);
    const bool ours = copy.tableExists(QStringLiteral("Options")) && copy.tableExists(QStringLiteral("Sales"))
                      && copy.tableExists(QStringLiteral("SalesLines"));
    copy.Close();
    if (!ours)
        throw DbError(DbErr::NotADatabase,
                      utf8("Filen '%1' er ikke en database for BrastelPOS.").arg(QDir::toNativeSeparators(path)));
}

// Reading a copy leaves an empty log beside it, which goes when nothing
// is left in it.
struct TidyAfterReading
{
    QString path;
    ~TidyAfterReading()
    {
        const QFileInfo wal(path + QStringLiteral("-wal"));
        if (wal.exists() && wal.size() > 0)
            return;
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
    }
};

// The repair with its messages; true when the database was compacted.
bool repairWithMessages()
{
    routines::SaleReset();
    bool repaired = false;
    {
        Hourglass hourglass;
        closeSecondConnections();
        QString error;
        repaired = RepairDatabase(&error);
        if (!repaired) {
            const QString why = error.startsWith(QString::number(DbErr::InUse) + QLatin1Char(' '))
                                    ? utf8("Har ikke tilgang til databasen.\nKan ikke reparere databasen.")
                                    : utf8("Reparasjonen ble avbrutt. Databasen er ikke endret.\n") + error;
            msgBox(why, MsgIcon::Critical, gs().AppTitle);
            reopenEveryConnection();
        }
    }
    routines::SaleReset();
    return repaired;
}

} // namespace

// Copies the database to the backup copy, whole or not at all, then starts
// Options.BackupCmd. A backup that fails says why and changes nothing: the
// till goes on with the database as it was, and the old copy stays.
void mnuSystemBackup_Click()
{
    GlobalState &g = gs();
    if (!maintenanceLogin(true))
        return;
    QString command;
    {
        Hourglass hourglass;
        const FileWorkOutcome outcome =
            workOnDatabaseFile([] { copyDatabaseOver(DatabasePath(), RepairBackupPath(), checkTillDatabase); });
        if (!outcome.done()) {
            if (outcome.kind == FileWorkOutcome::Kind::InUse)
                msgBox(utf8("Har ikke tilgang til filen(e). Kan ikke ta backup.\nPrøv å start programmet på nytt."),
                       MsgIcon::Critical, g.AppTitle);
            else
                msgBox(utf8("Kan ikke ta backup.\n") + failureText(outcome), MsgIcon::Critical, g.AppTitle);
            reopenEveryConnection();
            routines::SaleReset();
            return;
        }
        // The copy stands, whatever the till's own reopening meets.
        reopenEveryConnection();
        if (g.rsOptions)
            command = g.rsOptions->value(QStringLiteral("BackupCmd")).toText();
        // The command is a program with its arguments; no shell reads it.
        if (!command.trimmed().isEmpty() && !startCommand(command))
            msgBox(utf8("Kommandoen lot seg ikke kjøre"), MsgIcon::Exclamation, g.AppTitle);
    }
    msgBox(utf8("Backup er tatt og ligger på filen BrastelPOS.BKK.\nProgrammet bør restartes."), MsgIcon::Information,
           g.AppTitle);
    routines::SaleReset();
    routines::LogOut();
}

// Puts the backup copy in the database's place, after a copy of the database
// as it was to BrastelPOS.bk~. A backup that is not whole, or not a database
// of this program, replaces nothing.
void mnuSystemRestore_Click()
{
    GlobalState &g = gs();
    if (!maintenanceLogin(true))
        return;
    if (openSale().amountDue() != 0) {
        routines::SaleReset();
        if (openSale().amountDue() != 0) {
            msgBox(utf8("Du må avslutte gjeldende salg før du kan endre i databasen."), MsgIcon::Information,
                   g.AppTitle);
            return;
        }
    }
    const QString backup = RepairBackupPath();
    const QFileInfo backupInfo(backup);
    if (backupInfo.exists()) {
        // Each backup is a new file renamed into place: its time is when it was made.
        const QDateTime made = backupInfo.lastModified();
        const MsgResult answer = prompt().messageBoxWithDefault(
            utf8("Er du helt sikker på at backup fra '") + made.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                + utf8("' skal legges tilbake?\nOBS! Alle data blir overskrevet!"),
            MsgButtons::YesNo, MsgIcon::Exclamation, QStringLiteral("BrastelPOS"), MsgResult::Yes);
        if (answer == MsgResult::Yes) {
            FileWorkOutcome outcome;
            {
                Hourglass hourglass;
                outcome = workOnDatabaseFile([&] {
                    const TidyAfterReading tidy{backup};
                    checkTillDatabase(backup);
                    copyDatabaseOver(DatabasePath(), dataFile("BrastelPOS.bk~"));
                    copyDatabaseOver(backup, DatabasePath());
                });
            }
            if (!outcome.done()) {
                msgBox(outcome.kind == FileWorkOutcome::Kind::InUse
                           ? utf8("Har ikke tilgang til databasen. Kan ikke legge tilbake backup.")
                           : utf8("Kan ikke legge tilbake backup.\n") + failureText(outcome),
                       MsgIcon::Critical, g.AppTitle);
                reopenEveryConnection();
                routines::SaleReset();
                return;
            }
            msgBox(utf8("Backup er lagt tilbake. \nDen originale filen ligger som BRASTELPOS.BK~"),
                   MsgIcon::Information, QStringLiteral("BrastelPOS"));
            reopenEveryConnection();
        }
    }
    routines::SaleReset();
    routines::LogOut();
}

// Compacts the database into a new file and puts it in the database's
// place; a step that fails stops the repair before the database is touched.
// The operator stays logged in.
void mnuSystemRepair_Click()
{
    if (!maintenanceLogin(false))
        return;
    repairWithMessages();
}

// Drops and recreates the indexes of five tables, each table whole or not
// at all; the message names the tables that kept their old indexes.
void mnuSystemReindex_Click()
{
    GlobalState &g = gs();
    if (!maintenanceLogin(true))
        return;
    QStringList kept;
    QString keptCause;
    QString damage;
    FileWorkOutcome outcome;
    {
        Hourglass hourglass;
        outcome = workOnDatabaseFile([&] {
            // Opened inside the hold: the connection takes no lock of its
            // own, so it is closed again before the hold ends.
            struct CloseAfter
            {
                ~CloseAfter() { closeEveryConnection(); }
            } closeAfter;
            OpenConnections();
            OpenTables();
            kept = RebuildIndexesChecked(&keptCause);
            try {
                Database::repairFile(DatabasePath());
            } catch (const DbError &e) {
                damage = e.description();
            }
        });
        reopenEveryConnection();
    }
    routines::LogOut();
    if (outcome.kind == FileWorkOutcome::Kind::InUse) {
        msgBox(utf8("Har ikke tilgang til databasen.\nKan ikke reindeksere databasen."), MsgIcon::Critical, g.AppTitle);
        return;
    }
    QString message = kept.isEmpty() ? utf8("Reindeksering av databasen er utført.")
                                     : utf8("Reindeksering av databasen er ikke fullført.");
    if (!outcome.done())
        message = utf8("Reindeksering av databasen ble avbrutt.\n") + failureText(outcome);
    if (!kept.isEmpty())
        message += utf8("\nIndeksene kunne ikke lages på nytt og er som før i tabellene: ") + kept.join(QStringLiteral(", "));
    if (!keptCause.isEmpty())
        message += QLatin1Char('\n') + keptCause;
    if (!damage.isEmpty())
        message += utf8("\nDatabasen er ikke hel: ") + damage;
    const bool clean = outcome.done() && kept.isEmpty() && damage.isEmpty();
    msgBox(message, clean ? MsgIcon::Information : MsgIcon::Exclamation, g.AppTitle);
}

// Deletes the sales and lines up to a date, in one transaction, after a copy
// of the database to BrastelPOS.bks; then the repair, and the program ends.
void mnuCleanUp_Click()
{
    GlobalState &g = gs();
    if (!requireAdministrator()) {
        msgBox(utf8("Man må være administrator for å kjøre denne rutinen!"), MsgIcon::None, QStringLiteral("BrastelPOS"));
        return;
    }
    const QString proposal = GetToday().addDays(-365).toString(QStringLiteral("dd.MM.yyyy"));
    const std::optional<QString> answer = prompt().inputBox(
        utf8("Databasen skal tømmes til og med dato:\n\nOBS! ALLE TRANSAKSJONER TIL OG MED DENNE DATO VIL BLI SLETTET!"),
        QStringLiteral("Sanering"), proposal);
    const QDateTime date = answer ? textToDateTime(*answer) : QDateTime();
    if (!date.isValid()) {
        msgBox(utf8("Må ha en lovlig dato!"), MsgIcon::Critical, g.AppTitle);
        return;
    }
    const MsgResult sure = prompt().messageBoxWithDefault(
        utf8("Er du helt sikker på at du vil slette alle transaksjoner til og med ") + *answer
            + utf8("?\n\nOperasjonen kan ikke angres så det er viktig at man har en gyldig backup."),
        MsgButtons::YesNo, MsgIcon::Exclamation, g.AppTitle, MsgResult::No);
    const QString cancelled = utf8("Sanering ble avbrutt. Ingenting er slettet.");
    if (sure != MsgResult::Yes) {
        msgBox(cancelled, MsgIcon::Critical, g.AppTitle);
        return;
    }
    const qint32 cutOff = DateToYMD(date);
    FileWorkOutcome outcome;
    {
        Hourglass hourglass;
        outcome = workOnDatabaseFile([&] {
            copyDatabaseOver(DatabasePath(), cleanUpBackupPath(), checkTillDatabase);
            Database db;
            db.open(DatabasePath());
            inTransaction(db, [&] {
                db.Execute(QStringLiteral("DELETE FROM SalesLines WHERE SalesDate <= ?"), {Value(qint64(cutOff))},
                           dbFailOnError);
                db.Execute(QStringLiteral("DELETE FROM Sales WHERE SalesDate <= ?"), {Value(qint64(cutOff))},
                           dbFailOnError);
            });
            db.Close();
        });
        reopenEveryConnection();
    }
    if (!outcome.done()) {
        msgBox(outcome.kind == FileWorkOutcome::Kind::InUse
                   ? utf8("Har ikke tilgang til databasen.\n") + cancelled
                   : cancelled + QLatin1Char('\n') + failureText(outcome),
               MsgIcon::Critical, g.AppTitle);
        return;
    }
    const bool compacted = repairWithMessages();
    msgBox(utf8("Sanering er ferdig. Alle transer til og med ") + *answer
               + (compacted ? utf8(" er slettet og databasen er komprimert.")
                            : utf8(" er slettet, men databasen er ikke komprimert."))
               + utf8(" BrastelPOS avsluttes og må startes på nytt."),
           MsgIcon::Information, g.AppTitle);
    EndProgram(0);
}

namespace {

// The menu items as one table: what each item guards, asks and does, and
// whether the login ends afterwards.
enum class SaleGuard {
    None,
    First,          // refuses while a sale is open, before any login
    FirstThenLogOut // the same, and logs out when it refuses
};
enum class Right { None, Administrator, Superuser };
enum class WhenRefused {
    LogOut, // the login that was refused ends (LogOut), and so does the item
    Stay,   // the item ends; a login in force stays
    Warn    // the same, after the settings' warning
};
enum class Afterwards { Nothing, LogOut };

struct MenuItemRule
{
    const char *handler;
    SaleGuard sale;
    Right right;
    WhenRefused refused;
    Afterwards afterwards;
    void (*action)();
};

bool countsAsZero(const QString &setting)
{
    return NullToZero(Value(setting)).toDouble() == 0;
}

void getPrices()
{
    if (countsAsZero(gs().UpdateProducts))
        routines::ImportProductsVBus(false);
    else
        routines::UpdateProductsVBus(false);
}

void getCustomers()
{
    if (countsAsZero(gs().UpdateCustomers))
        routines::ImportCustomersVBus(false);
    else
        routines::UpdateCustomersVBus(false);
}

void getSpecificProduct()
{
    // A product number: scanned as often as typed.
    const AsksForACode code;
    const std::optional<QString> answer =
        prompt().inputBox(QStringLiteral("Hvilket Produktnr skal hentes/oppdateres fra regnskapssystemet?"),
                          QStringLiteral("Hent spesifikt produkt"), QString());
    const QString number = NullToSpace(Value(answer.value_or(QString()))).trimmed();
    if (!number.isEmpty())
        routines::GetSpecificProductVBus(number);
}

void getSpecificCustomer()
{
    const AsksForACode code;
    const std::optional<QString> answer =
        prompt().inputBox(QStringLiteral("Hvilket kundenummer skal hentes/oppdateres fra regnskapssystemet?"),
                          QStringLiteral("Hent spesifikk kunde"), QStringLiteral("0"));
    // Rounded half to even, as the whole-number conversion does: 12,5 is 12.
    const double number = std::nearbyint(NullToZero(Value(answer.value_or(QString()))).toDouble());
    if (number > double(std::numeric_limits<qint32>::max())) {
        msgBox(utf8("Kundenummeret er for stort."), MsgIcon::Exclamation, gs().AppTitle);
        return;
    }
    if (number > 0)
        routines::GetSpecificCustomerVBus(static_cast<qint32>(number));
}

void newProduct()
{
    FrmNewProduct window;
    window.Show(true);
}

void newCustomer()
{
    const Value counter = gs().rsOptions ? gs().rsOptions->value(QStringLiteral("NextCustomerNo")) : Value();
    if (NullToZero(counter).toDouble() > 0) {
        FrmNewCustomer window;
        window.Show(true);
    } else {
        msgBox(utf8("Oppretting av kunde er ikke tilgjengelig på denne kassen."), MsgIcon::Information,
               gs().AppTitle);
    }
}

// A hidden item: the date it asks for is used nowhere.
void changeDate()
{
    prompt().inputBox(QStringLiteral("Registreringsdato skal settes til:"), gs().AppTitle,
                      GetToday().toString(QStringLiteral("dd.MM.yyyy")));
}

void systemLogin()
{
    // An administrator's login sets both rights, so the one flag tells.
    if (frmMain().mnuFileLogin.checked())
        routines::LogOut();
    else if (!gs().IsAdministrator)
        routines::ShowLogin();
}

void editTax()
{
    FrmEditTax window;
    window.Show(true);
}

// Ends at once: the cursors and connections are not closed first.
void exitProgram()
{
    EndProgram(0);
}

void editTrans()
{
    routines::ShowEditTrans();
}

// Prints an earlier receipt again.
void receiptCopy()
{
    const std::optional<QString> answer = prompt().inputBox(QStringLiteral("Bongnummer som skal skrives på nytt:"),
                                                            QStringLiteral("Utskrift av kvittering"),
                                                            QString::number(routines::LastSalesID()));
    if (answer && IsNumber(Value(*answer))) {
        // The leading number, rounded half to even: 12,5 reads as 12.
        const auto salesID = static_cast<qint32>(std::nearbyint(Val(*answer)));
        routines::PrintReceipt(salesID, 1, 0);
    }
}

void dayEnd()
{
    ShowDayEndDialog();
}

void databaseEditor()
{
    routines::ShowDataEditor();
}

void options()
{
    ShowOptionsDialog();
}

void timeChart()
{
    routines::ShowTimeChart();
}

void timeChart2()
{
    routines::ShowTimeChart2();
}

void keyHelp()
{
    frmKeyHelp().Show(false);
}

void about()
{
    FrmAbout window;
    window.Show(true);
}

// The day-end asks for the superuser's right only: an administrator's login
// sets it too. The windows that are not modal log out as soon as they are
// open, but the transaction browser leaves its login in force.
constexpr MenuItemRule menuItemRules[] = {
    {"mnuGetPricesVBus_Click", SaleGuard::None, Right::Administrator, WhenRefused::LogOut, Afterwards::LogOut,
     getPrices},
    {"mnuGetSpecificProductVBus_Click", SaleGuard::None, Right::Administrator, WhenRefused::LogOut, Afterwards::LogOut,
     getSpecificProduct},
    {"mnuFileNewProduct_Click", SaleGuard::None, Right::Administrator, WhenRefused::LogOut, Afterwards::LogOut,
     newProduct},
    {"mnuGetCustomersVBus_Click", SaleGuard::None, Right::Administrator, WhenRefused::LogOut, Afterwards::LogOut,
     getCustomers},
    {"mnuGetSpecificCustomerVBus_Click", SaleGuard::None, Right::Administrator, WhenRefused::LogOut, Afterwards::LogOut,
     getSpecificCustomer},
    {"mnuFileNewCustomer_Click", SaleGuard::None, Right::None, WhenRefused::Stay, Afterwards::Nothing, newCustomer},
    {"mnuFileChangeDate_Click", SaleGuard::None, Right::None, WhenRefused::Stay, Afterwards::Nothing, changeDate},
    {"mnuFileLogin_Click", SaleGuard::None, Right::None, WhenRefused::Stay, Afterwards::Nothing, systemLogin},
    {"mnuFileEditTax_Click", SaleGuard::None, Right::Administrator, WhenRefused::LogOut, Afterwards::LogOut, editTax},
    {"mnuFileExit_Click", SaleGuard::None, Right::None, WhenRefused::Stay, Afterwards::Nothing, exitProgram},
    {"mnuProcEditTrans_Click", SaleGuard::None, Right::Administrator, WhenRefused::Stay, Afterwards::Nothing,
     editTrans},
    {"mnuReportsReceiptCopy_Click", SaleGuard::None, Right::Administrator, WhenRefused::LogOut, Afterwards::LogOut,
     receiptCopy},
    {"mnuReportsDayEnd_Click", SaleGuard::First, Right::Superuser, WhenRefused::LogOut, Afterwards::LogOut, dayEnd},
    {"mnuSystemDatabaseEdit_Click", SaleGuard::FirstThenLogOut, Right::Administrator, WhenRefused::LogOut,
     Afterwards::LogOut,
     databaseEditor},
    {"mnuFileDataEdit2_Click", SaleGuard::FirstThenLogOut, Right::Administrator, WhenRefused::LogOut,
     Afterwards::LogOut,
     databaseEditor},
    {"mnuSystemOptions_Click", SaleGuard::None, Right::Administrator, WhenRefused::Warn, Afterwards::LogOut, options},
    {"mnuReportsTimeChart_Click", SaleGuard::None, Right::None, WhenRefused::Stay, Afterwards::Nothing, timeChart},
    {"mnuReportsTimeChart2_Click", SaleGuard::None, Right::None, WhenRefused::Stay, Afterwards::Nothing, timeChart2},
    {"mnuHelpContents_Click", SaleGuard::None, Right::None, WhenRefused::Stay, Afterwards::Nothing, keyHelp},
    {"mnuHelpAbout_Click", SaleGuard::None, Right::None, WhenRefused::Stay, Afterwards::Nothing, about},
};

bool hasRight(Right right)
{
    const GlobalState &g = gs();
    return right == Right::Superuser ? g.IsSuperuser : g.IsAdministrator;
}

// Runs one item by its row.
void runMenuItem(const char *handler)
{
    const auto rule = std::find_if(std::begin(menuItemRules), std::end(menuItemRules),
                                   [handler](const MenuItemRule &r) { return qstrcmp(r.handler, handler) == 0; });
    Q_ASSERT(rule != std::end(menuItemRules));
    GlobalState &g = gs();
    if (rule->sale != SaleGuard::None && openSale().amountDue() != 0) {
        msgBox(utf8("Du må avslutte gjeldende salg før du kan endre i databasen."), MsgIcon::Information, g.AppTitle);
        if (rule->sale == SaleGuard::FirstThenLogOut)
            routines::LogOut();
        return;
    }
    if (rule->right == Right::Administrator && rule->refused == WhenRefused::LogOut) {
        if (!requireAdministrator())
            return;
    } else if (rule->right != Right::None && !hasRight(rule->right)) {
        routines::ShowLogin();
        if (!hasRight(rule->right)) {
            if (rule->refused == WhenRefused::Warn)
                msgBox(utf8("Du må være administrator for å endre instillinger."), MsgIcon::Exclamation, g.AppTitle);
            else if (rule->refused == WhenRefused::LogOut)
                routines::LogOut();
            return;
        }
    }
    rule->action();
    if (rule->afterwards == Afterwards::LogOut)
        routines::LogOut();
}

// The five reports of the menu: each a report file of its own, shown in the
// preview, which prints on the general printer.
struct MenuReport
{
    QString GlobalState::*setting;
    const char *defaultFile;
    bool trimmed;
    bool labels;
};

void showMenuReport(const MenuReport &item)
{
    const GlobalState &g = gs();
    Pause(0.2);
    // Nothing of an earlier report or receipt stays: printer, formulas, selection.
    ReportControl &report = CrystalReport();
    report.begin();
    for (const auto &[column, member] : {std::pair{"DefaultPrinterName", &ReportControl::PrinterName},
                                         std::pair{"DefaultPrinterPort", &ReportControl::PrinterPort},
                                         std::pair{"DefaultPrinterDriver", &ReportControl::PrinterDriver}}) {
        const QString value =
            g.rsOptions ? g.rsOptions->value(QString::fromLatin1(column)).toText() : QString();
        if (!value.trimmed().isEmpty())
            report.*member = value;
    }
    const QString setting = item.trimmed ? (g.*item.setting).trimmed() : g.*item.setting;
    report.ReportFileName = setting.isEmpty() ? QString::fromLatin1(item.defaultFile) : setting;
    report.setDataFiles(0, g.Datapath + QStringLiteral("\\BrastelPOS.mdb"));
    // The shelf labels show the price a sale gives (SalePrice).
    report.Functions = saleReportFunctions();
    // The report reads the file as a report control of its own would: only
    // what is committed.
    report.OwnConnection = true;
    if (item.labels) {
        report.WindowShowNavigationCtls = true;
        report.WindowShowZoomCtl = true;
    }
    report.Destination = 0;
    report.WindowShowPrintBtn = true;
    try {
        report.PrintReport(2);
    } catch (const ReportError &e) {
        // The till goes on; the description names the file.
        prompt().messageBox(utf8("Mangler en rapportfil. Rutinen fortsetter.\n\n%1:%2")
                                .arg(e.number())
                                .arg(e.description()),
                            MsgButtons::OK, MsgIcon::Exclamation, g.AppTitle);
    }
    if (item.labels)
        report.ReportFileName.clear();
}

} // namespace

void mnuGetPricesVBus_Click() { runMenuItem(__func__); }
void mnuGetSpecificProductVBus_Click() { runMenuItem(__func__); }
void mnuFileNewProduct_Click() { runMenuItem(__func__); }
void mnuGetCustomersVBus_Click() { runMenuItem(__func__); }
void mnuGetSpecificCustomerVBus_Click() { runMenuItem(__func__); }
void mnuFileNewCustomer_Click() { runMenuItem(__func__); }
void mnuFileChangeDate_Click() { runMenuItem(__func__); }
void mnuFileLogin_Click() { runMenuItem(__func__); }
void mnuFileEditTax_Click() { runMenuItem(__func__); }
void mnuFileExit_Click() { runMenuItem(__func__); }
void mnuProcEditTrans_Click() { runMenuItem(__func__); }
void mnuReportsReceiptCopy_Click() { runMenuItem(__func__); }
void mnuReportsDayEnd_Click() { runMenuItem(__func__); }
void mnuSystemDatabaseEdit_Click() { runMenuItem(__func__); }
void mnuFileDataEdit2_Click() { runMenuItem(__func__); }
void mnuSystemOptions_Click() { runMenuItem(__func__); }
void mnuReportsTimeChart_Click() { runMenuItem(__func__); }
void mnuReportsTimeChart2_Click() { runMenuItem(__func__); }
void mnuHelpContents_Click() { runMenuItem(__func__); }
void mnuHelpAbout_Click() { runMenuItem(__func__); }

void mnuReportsLabels_Click()
{
    showMenuReport({&GlobalState::LabelsReportFileName, "labels.rpt", true, true});
}

void mnuReportsPriceList_Click()
{
    showMenuReport({&GlobalState::PricelistReportFileName, "Pricelist.rpt", true, false});
}

void mnuReportQuote_Click()
{
    showMenuReport({&GlobalState::QuotelistReportFileName, "Quote.rpt", false, false});
}

void mnuReportStock_Click()
{
    showMenuReport({&GlobalState::StockReportFileName, "stock.rpt", true, false});
}

void mnuReportSales_Click()
{
    showMenuReport({&GlobalState::SalesReportFileName, "sales.rpt", true, false});
}

} // namespace br
