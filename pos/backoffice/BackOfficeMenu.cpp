#include "backoffice/BackOfficeMenu.h"
#include "backoffice/FileSurgery.h"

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

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
// Options.BackupCmd. A backup that fails ends the program, as the old one
// did: the operator starts it again and tries anew.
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
        std::optional<FileWorkOutcome> failure;
        if (outcome.done()) {
            try {
                OpenConnections();
                ReopenTables(Reopen::Closed);
                if (g.rsOptions)
                    command = g.rsOptions->value(QStringLiteral("BackupCmd")).toText();
            } catch (const DbError &e) {
                failure = FileWorkOutcome{FileWorkOutcome::Kind::Failed, e.number(), e.description()};
            }
        } else {
            failure = outcome;
        }
        if (failure) {
            if (failure->kind == FileWorkOutcome::Kind::InUse)
                msgBox(utf8("Har ikke tilgang til filen(e). Kan ikke ta backup.\nPrøv å start programmet på nytt."),
                       MsgIcon::Critical, g.AppTitle);
            else
                msgBox(utf8("Kan ikke ta backup. Ukjent feil nr. ")
                           + QString::number(failure->number == DbErr::FileNotFound ? 53 : failure->number),
                       MsgIcon::Critical, g.AppTitle);
            EndProgram(1);
        }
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
                           : utf8("Kan ikke legge tilbake backup. Ukjent feil nr. ") + QString::number(outcome.number),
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
            kept = RebuildIndexesChecked();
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
    QString message = utf8("Reindeksering av databasen er utført.");
    if (!outcome.done())
        message = utf8("Reindeksering av databasen ble avbrutt.\n") + failureText(outcome);
    if (!kept.isEmpty())
        message += utf8("\nIndeksene kunne ikke lages på nytt og er som før i tabellene: ") + kept.join(QStringLiteral(", "));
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
