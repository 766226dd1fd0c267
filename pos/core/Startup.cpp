#include "core/Startup.h"

#include "core/BuildInfo.h"
#include "form/CommandLinePrompt.h"
#include "core/Connections.h"
#include "core/CoreRoutines.h"
#include "db/PointOfSaleLock.h"
#include "db/DatabaseFileLock.h"
#include "db/DbError.h"
#include "base/EndProgram.h"
#include "core/GlobalState.h"
#include "base/NumberedError.h"
#include "prompt/OperatorPrompt.h"
#include "prompt/ScannerFrame.h"

#include <QDir>

#include <exception>
#include <memory>
#include <optional>

namespace br {

namespace {

const QString ProgramName = QStringLiteral("BrastelPOS");

// The prompt of the command-line job that runs, if one does: it writes every
// message to standard error already, and counts the errors it told.
const CommandLinePrompt *runningJob = nullptr;

// Ends the program with a message that names the failure.
[[noreturn]] void fatal(const QString &text, const QString &title)
{
    if (!runningJob)
        toStandardError(ProgramName, text);
    prompt().messageBox(text, MsgButtons::OK, MsgIcon::Critical, title);
    EndProgram(1);
}

// The job's prompt replaces the program's for as long as the start runs
// (a test's prompt is put back when the job's end unwinds).
class JobPrompt
{
public:
    JobPrompt() : m_previous(setPrompt(&m_prompt)) { runningJob = &m_prompt; }
    ~JobPrompt()
    {
        setPrompt(m_previous);
        runningJob = nullptr;
    }
    JobPrompt(const JobPrompt &) = delete;
    JobPrompt &operator=(const JobPrompt &) = delete;

private:
    CommandLinePrompt m_prompt{ProgramName};
    OperatorPrompt *m_previous;
};

QString jobSwitch(CommandLineJob job)
{
    return job == CommandLineJob::Repair ? QStringLiteral("-REPAIR") : QStringLiteral("-REINDEX");
}

// Repair and index rebuild work on the file itself: nobody else may have it
// open, and nobody may open it until they have ended.
std::unique_ptr<ExclusiveFileUse> holdForFileWork(CommandLineJob job)
{
    try {
        return std::make_unique<ExclusiveFileUse>(DatabasePath());
    } catch (const DbError &e) {
        const QString database = QDir::toNativeSeparators(DatabasePath());
        if (e.number() == DbErr::InUse)
            fatal(QString::fromUtf8("%1: Databasen '%2' er i bruk av et annet program (en kasse eller "
                                    "dagsoppgjørsserveren). Jobben kan bare kjøres når ingen andre har databasen "
                                    "åpen. Lukk de andre programmene og prøv igjen.")
                      .arg(jobSwitch(job), database),
                  gs().AppTitle);
        fatal(QString::fromUtf8("%1: Fikk ikke databasen '%2' for seg selv: %3 - %4")
                  .arg(jobSwitch(job), database)
                  .arg(e.number())
                  .arg(e.description()),
              gs().AppTitle);
    }
}

// The database opened as the till opens it; the failures that the operator
// can mend are told in words.
void openDatabase()
{
    try {
        routines::OpenConnections();
    } catch (const DbError &e) {
        const QString database = QDir::toNativeSeparators(DatabasePath());
        const QString reason = QString::number(e.number()) + QStringLiteral(" - ") + e.description();
        if (e.number() == DbErr::ReadOnly)
            fatal(QString::fromUtf8("Databasen '%1' kan bare leses, ikke skrives: kassen kan ikke lagre salg i den. "
                                    "Sjekk rettighetene til filen og mappen den ligger i.\n\n%2")
                      .arg(database, reason),
                  gs().AppTitle);
        if (e.number() == DbErr::NoWriteAccess)
            fatal(QString::fromUtf8("Kassen kan ikke lagre salg i databasen '%1'.\n\n%2").arg(database, reason),
                  gs().AppTitle);
        if (e.number() == DbErr::InUse)
            fatal(QString::fromUtf8("Databasen '%1' repareres eller får nye indekser av et annet program. "
                                    "Start kassen igjen når det er ferdig.\n\n%2")
                      .arg(database, reason),
                  gs().AppTitle);
        throw;
    }
}

// Ends a job that ran to its end: status 0 when it told no error on the way,
// 2 when it went on past one (a value or a row it left out), so that a
// script or a scheduled task sees it.
[[noreturn]] void endJobDone()
{
    EndProgram(runningJob && runningJob->errorsTold() > 0 ? 2 : 0);
}

// The job the command line named; it ends the program.
[[noreturn]] void runJob(CommandLineJob job, const QString &commandLine)
{
    const QString line = commandLine.toUpper();
    GlobalState &g = gs();
    QString error;
    switch (job) {
    case CommandLineJob::Repair:
        g.IsAdministrator = true;
        if (!routines::RepairDatabase(&error)) {
            msgBox(QString::fromUtf8("-REPAIR: Reparasjonen av databasen mislyktes: ") + error, MsgIcon::Critical,
                   g.AppTitle);
            EndProgram(1);
        }
        endJobDone();
    case CommandLineJob::Reindex:
        g.IsAdministrator = true;
        if (!routines::ReindexDatabase(&error)) {
            // A disk that refused a step of the rebuild: the tables it refused
            // in keep their old indexes, whole, and the others are rebuilt.
            const bool diskRefused = error.startsWith(QString::number(DbErr::DiskFull))
                                     || error.startsWith(QString::number(DbErr::DiskError))
                                     || error.startsWith(QString::number(DbErr::NoWriteAccess));
            msgBox((diskRefused ? QString::fromUtf8("-REINDEX: Indeksene kunne ikke bygges helt på nytt: ")
                                : QString::fromUtf8("-REINDEX: Indeksene er bygget på nytt, men databasen er ikke i orden: "))
                       + error,
                   MsgIcon::Critical, g.AppTitle);
            EndProgram(1);
        }
        endJobDone();
    case CommandLineJob::Import:
    case CommandLineJob::None:
        break;
    }
    bool imported = true;
    if (line.contains(QLatin1String("-PRODIMP"))) {
        g.IsAdministrator = true;
        imported = routines::ImportProductsVBus(true);
        if (!line.contains(QLatin1String("-CUSTIMP"))) {
            if (!imported)
                EndProgram(1);
            endJobDone();
        }
        g.IsAdministrator = false;
    }
    g.IsAdministrator = true;
    imported = routines::ImportCustomersVBus(true) && imported;
    if (!imported)
        EndProgram(1);
    endJobDone();
}

// The till's name on the database, held while it runs: a till finishes
// only its own point of sale's sales, so a second till of the same name
// would take, close or cancel the first one's.
void holdPointOfSale()
{
    static std::unique_ptr<PointOfSaleLock> held;
    // A start again in this process (as the tests run it) takes the name anew.
    held.reset();
    GlobalState &g = gs();
    PointOfSaleLock::Result taken = PointOfSaleLock::take(DatabasePath(), g.PointID);
    if (taken.holder) {
        const PointOfSaleLock::Holder &other = *taken.holder;
        const QString name = g.PointID.trimmed();
        fatal(QString::fromUtf8("Kassen '%1' kjører allerede på databasen '%2' (på maskinen %3, prosess %4, startet %5).\n\n"
                                "Hver kasse som deler databasen, må ha sitt eget navn: PointID i seksjonen [General] i "
                                "innstillingsfilen, for denne kassen '%6'. Med samme navn tar kassene hverandres salg. "
                                "Gi denne kassen et eget navn, eller avslutt den andre kassen først.")
                  .arg(name.isEmpty() ? QStringLiteral("(uten navn)") : name,
                       QDir::toNativeSeparators(DatabasePath()),
                       other.host.isEmpty() ? QStringLiteral("(ukjent)") : other.host,
                       QString::number(other.pid), other.started.isEmpty() ? QStringLiteral("(ukjent)") : other.started,
                       QDir::toNativeSeparators(g.INI->FileName())),
              g.AppTitle);
    }
    held = std::move(taken.lock);
}

void start(CommandLineJob job, const QString &commandLine, const QString &programFolder)
{
    GlobalState &g = gs();
    g.ProgramFolder = programFolder;
    QDir::setCurrent(programFolder);
    g.CurrencyCode = QStringLiteral("NOK");

    g.INI = std::make_unique<INIClass>();
    g.INI->setFileName(LocateSettingsFile(programFolder));
    // A setting read as something else than its owner wrote it (a name
    // with "Ã¸" for "ø") is worse than none: the till stops and says where.
    if (const QString unreadable = ReadSettings(); !unreadable.isEmpty())
        fatal(unreadable, ProgramName);
    scannerFrame() = ScannerFrame{g.ScanPrefix, g.ScanSuffix};
    g.AppTitle = formAppTitle(g.Company, g.PointID, g.SpecialVersion);
    g.InRecalc = false;

    // Without a data folder there is no database to open.
    if (g.Datapath.trimmed().isEmpty()) {
        fatal(QString::fromUtf8("Finner ikke datamappen: innstillingen Datapath i seksjonen [General] er tom "
                                "eller mangler i innstillingsfilen '%1'.")
                  .arg(QDir::toNativeSeparators(g.INI->FileName())),
              g.AppTitle);
    }

    std::unique_ptr<ExclusiveFileUse> fileWork;
    if (job == CommandLineJob::Repair || job == CommandLineJob::Reindex)
        fileWork = holdForFileWork(job);

    openDatabase();
    if (job == CommandLineJob::None)
        holdPointOfSale();
    routines::OpenTables();
    SetAccountingFlags();

    if (job != CommandLineJob::None)
        runJob(job, commandLine);

    routines::CheckDefaultPrinter();
    routines::CheckReceiptPrinter();

    if (!routines::UpgradeDatabase()) {
        prompt().messageBox(QString::fromUtf8("Feil i databasen. Kontakt Brastel Vudezozid AS på ")
                                + QString::fromUtf8(build::SupportPhone) + QLatin1Char('.'),
                            MsgButtons::OK, MsgIcon::Critical, QStringLiteral("Alvorlig feil"));
        EndProgram(1);
    }

    g.BAXIEnabled = g.rsOptions && g.rsOptions->value(QStringLiteral("BAXI")).toInteger() == -1;
    routines::FinishDayEndFiles();
    routines::FinishPendingOrders();
    routines::ShowMainWindow();
}

} // namespace

CommandLineJob commandLineJob(const QString &commandLine)
{
    const QString line = commandLine.toUpper();
    if (line.contains(QLatin1String("-REPAIR")))
        return CommandLineJob::Repair;
    if (line.contains(QLatin1String("-REINDEX")))
        return CommandLineJob::Reindex;
    if (line.contains(QLatin1String("-PRODIMP")) || line.contains(QLatin1String("-CUSTIMP")))
        return CommandLineJob::Import;
    return CommandLineJob::None;
}

QString formAppTitle(const QString &company, const QString &pointID, const QString &specialVersion)
{
    if (specialVersion == QLatin1String("100"))
        return QStringLiteral("Serviceordre for Vesmo & Drakk");
    QString title = QStringLiteral("Butikk for ") + company.toUpper() + QStringLiteral(" (KUN FOR OPPSLAG) - Ver: ")
                    + QStringLiteral("%1.%2.%3").arg(build::VersionMajor).arg(build::VersionMinor).arg(build::VersionRevision);
    const QString point = pointID.trimmed();
    if (!point.isEmpty())
        title += QStringLiteral(" (") + point + QLatin1Char(')');
    return title;
}

void EndWithUnhandledFailure(const std::exception &failure)
{
    if (const auto *db = dynamic_cast<const NumberedError *>(&failure))
        fatal(QString::number(db->number()) + QStringLiteral(" - ") + db->description(), gs().AppTitle);
    fatal(QString::fromLocal8Bit(failure.what()), gs().AppTitle);
}

void Main(const QString &commandLine, const QString &programFolder)
{
    const CommandLineJob job = commandLineJob(commandLine);
    std::optional<JobPrompt> jobPrompt;
    if (job != CommandLineJob::None)
        jobPrompt.emplace();
    // Failures that no step handles end the program with their message.
    try {
        start(job, commandLine, programFolder);
    } catch (const std::exception &e) {
        EndWithUnhandledFailure(e);
    }
}

} // namespace br
