#include "Startup.h"

#include "BuildInfo.h"
#include "CoreRoutines.h"
#include "NumberedError.h"
#include "EndProgram.h"
#include "GlobalState.h"
#include "OperatorPrompt.h"

#include <QDir>

#include <cstdio>
#include <exception>

namespace br {

namespace {

void toStandardError(const QString &text)
{
    std::fprintf(stderr, "BrastelPOS: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Ends the program with a message that names the failure.
[[noreturn]] void fatal(const QString &text, const QString &title)
{
    toStandardError(text);
    prompt().messageBox(text, MsgButtons::OK, MsgIcon::Critical, title);
    EndProgram(1);
}

// The first command-line job found, in the order the till looks for them;
// "-PRODIMP" with "-CUSTIMP" runs both imports. Ends the program when a job ran.
void runCommandLineMode(const QString &commandLine)
{
    const QString line = commandLine.toUpper();
    GlobalState &g = gs();
    if (line.contains(QLatin1String("-REPAIR"))) {
        g.IsAdministrator = true;
        QString error;
        if (!routines::RepairDatabase(&error)) {
            toStandardError(QStringLiteral("-REPAIR: ") + error);
            EndProgram(1);
        }
        EndProgram(0);
    }
    if (line.contains(QLatin1String("-REINDEX"))) {
        g.IsAdministrator = true;
        routines::RebuildIndexes();
        EndProgram(0);
    }
    bool imported = true;
    if (line.contains(QLatin1String("-PRODIMP"))) {
        g.IsAdministrator = true;
        imported = routines::ImportProductsVBus(true);
        if (!line.contains(QLatin1String("-CUSTIMP")))
            EndProgram(imported ? 0 : 1);
        g.IsAdministrator = false;
    }
    if (line.contains(QLatin1String("-CUSTIMP"))) {
        g.IsAdministrator = true;
        imported = routines::ImportCustomersVBus(true) && imported;
        EndProgram(imported ? 0 : 1);
    }
}

void start(const QString &commandLine, const QString &programFolder)
{
    GlobalState &g = gs();
    g.ProgramFolder = programFolder;
    QDir::setCurrent(programFolder);
    g.CurrencyCode = QStringLiteral("NOK");

    g.INI = std::make_unique<INIClass>();
    g.INI->setFileName(LocateSettingsFile(programFolder));
    ReadSettings();
    g.AppTitle = formAppTitle(g.Company, g.PointID, g.SpecialVersion);
    g.InRecalc = false;

    // Without a data folder there is no database to open.
    if (g.Datapath.trimmed().isEmpty()) {
        fatal(QString::fromUtf8("Finner ikke datamappen: innstillingen Datapath i seksjonen [General] er tom "
                                "eller mangler i innstillingsfilen %1.")
                  .arg(QDir::toNativeSeparators(g.INI->FileName())),
              g.AppTitle);
    }

    routines::OpenConnections();
    routines::OpenTables();
    SetAccountingFlags();

    runCommandLineMode(commandLine);

    routines::CheckDefaultPrinter();
    routines::CheckReceiptPrinter();

    if (!routines::UpgradeDatabase()) {
        prompt().messageBox(QString::fromUtf8("Feil i databasen. Kontakt Brastel Vudezozid AS på ")
                                + QString::fromUtf8(build::SupportPhone) + QLatin1Char('.'),
                            MsgButtons::OK, MsgIcon::Critical, QStringLiteral("Alvorlig feil"));
        EndProgram(1);
    }

    g.BAXIEnabled = g.rsOptions && g.rsOptions->value(QStringLiteral("BAXI")).toInteger() == -1;
    routines::ShowMainWindow();
}

} // namespace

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
    // Failures that no step handles end the program with their message.
    try {
        start(commandLine, programFolder);
    } catch (const std::exception &e) {
        EndWithUnhandledFailure(e);
    }
}

} // namespace br
