/*
 * Fills the shared ServerState from the two settings files, opens the databases and the till's
 * cursors from it, and puts up the window. The order matters: OpenDatabases takes its folder from
 * Datapath and the choice of sales tables from AccountingSystem, and OpenTables works on the
 * connection that OpenDatabases stored. Unreadable settings, an empty Datapath or a database that
 * fails to open lead to a message and EndProgram, while a failing cursor can be left behind and
 * start-up continued.
 */
#include "dayendserver/ServerStartup.h"

#include "base/EndProgram.h"
#include "base/INIClass.h"
#include "base/Paths.h"
#include "dayendserver/FrmServerMain.h"
#include "dayendserver/ServerDatabase.h"
#include "dayendserver/ServerState.h"
#include "db/DbError.h"
#include "prompt/OperatorPrompt.h"

#include <QDir>

#include <memory>

namespace br {

namespace {

// The sole owner of the window, empty until Main fills it and again after closeServerWindow.
std::unique_ptr<FrmServerMain> &window()
{
    static std::unique_ptr<FrmServerMain> frmMain;
    return frmMain;
}

QString read(const INIClass::Snapshot &ini, const char *key)
{
    QString value;
    ini.ReadValue(QStringLiteral("General"), QLatin1String(key), value);
    return value;
}

QString databasePath(const char *fileName)
{
    return joinPath(localPath(server().Datapath), QLatin1String(fileName));
}

// One table to open: the pointer to member lets a single loop fill the different cursor fields of
// ServerState, and primaryKey says whether the cursor is also put on the index PrimaryKey.
struct CursorStep
{
    const char *table;
    std::unique_ptr<Recordset> ServerState::*member;
    bool primaryKey;
};

constexpr CursorStep openOrder[] = {
    {"Products", &ServerState::rsProducts, true},   {"Customers", &ServerState::rsCustomers, true},
    {"PriceMatrix", &ServerState::rsPriceMatrix, false}, {"SelBuy", &ServerState::rsSelBuy, true},
    {"Sales", &ServerState::rsSales, false},         {"SalesLines", &ServerState::rsSalesLines, false},
    {"Options", &ServerState::rsOptions, false},     {"Tax", &ServerState::rsTax, false},
};

// A missing index is only reported. Any other error asks whether to end the program; after a No
// this returns, and OpenTables goes on with the next step.
void reportCursorFailure(const DbError &e)
{
    ServerState &s = server();
    if (e.number() == DbErr::NoSuchIndex) {
        prompt().messageBox(QStringLiteral("Problemer med indeksering. Ta en backup og kjør deretter reindeksering fra "
                                           "System-menyen.\n")
                                + QString::number(e.number()) + QLatin1Char('\n') + e.description(),
                            MsgButtons::OK, MsgIcon::Exclamation, s.AppTitle);
        return;
    }
    if (prompt().messageBox(QString::number(e.number()) + QStringLiteral(" - ") + e.description()
                                + QStringLiteral("\n\nSkal programmet avsluttes?"),
                            MsgButtons::YesNo, MsgIcon::None, s.AppTitle)
        == MsgResult::Yes)
        EndProgram(1);
}

} // namespace

QString cleanDatapath(const QString &value)
{
    // Trimming comes first, so a backslash followed by blanks is still found at the end. Only one
    // is cut: "C:\Data\\" keeps its first.
    QString path = value.trimmed();
    if (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

QString overwriteFlag(const QString &value)
{
    const QString upper = value.toUpper();
    return upper == QLatin1String("JA") || upper == QLatin1String("YES") || value == QLatin1String("1")
               ? QStringLiteral("1")
               : QStringLiteral("0");
}

QString ReadSettings(const QString &programFolder)
{
    ServerState &s = server();
    s.programFolder = programFolder;
    // The servers read a value through a buffer of 255 characters; each
    // file is read once.
    INIClass file(INIClass::ServerValueBufferSize);
    file.setFileName(joinPath(programFolder, QStringLiteral("BRDayEndServer.ini")));
    INIClass::Snapshot ini = file.ReadFile();
    QString unreadable = ini.Unreadable();
    s.Pattern = read(ini, "Pattern");
    s.DayEndCommand = read(ini, "DayEndCommand");
    s.AppTitle = QStringLiteral("Dagsoppgjør for BrastelPOS");

    file.setFileName(joinPath(programFolder, QStringLiteral("BrastelPOS.ini")));
    ini = file.ReadFile();
    // The report on the first file wins. Reading goes on either way, so AppTitle is set by the
    // time Main shows the message.
    if (unreadable.isEmpty())
        unreadable = ini.Unreadable();
    s.Datapath = cleanDatapath(read(ini, "Datapath"));
    s.NoDayEnd = read(ini, "NoDayEnd");
    s.VoucherFileName = read(ini, "VoucherFileName");
    s.EDIFileName = read(ini, "EDIFileName");
    s.PointID = read(ini, "PointID");
    if (s.PointID.trimmed().size() > 20)
        s.PointID = s.PointID.left(20);
    // A PointID of " 7 " makes the title "Dagsoppgjør for BrastelPOS (7)"; a blank one leaves the
    // title without brackets.
    if (!s.PointID.trimmed().isEmpty())
        s.AppTitle += QStringLiteral(" (") + s.PointID.trimmed() + QLatin1Char(')');
    s.AccountingSystem = read(ini, "AccountingSystem");
    s.SAPServer = read(ini, "SAPServer");
    s.SAPCompanyDatabase = read(ini, "SAPCompanyDatabase");
    s.SAPUserName = read(ini, "SAPUserName");
    s.SAPPassword = read(ini, "SAPPassword");
    s.SAPUseTrusted = read(ini, "SAPUseTrusted");
    s.SAPDBUser = read(ini, "SAPDBUser");
    s.SAPDBPassword = read(ini, "SAPDBPassword");
    s.SAPOrders = read(ini, "SAPOrders");
    s.Overwrite = overwriteFlag(read(ini, "Overwrite"));
    return unreadable;
}

namespace dayendserver {

void OpenDatabases()
{
    ServerState &s = server();
    auto till = std::make_shared<Database>();
    till->open(databasePath("BrastelPOS.mdb"));
    s.db = till;

    // The till's connection is already in the shared state here, so it stays there if this call
    // throws.
    s.cnServer = openServerDatabase(databasePath("BRDayEndServer.mdb"), s.usesSAP());
}

void OpenTables()
{
    ServerState &s = server();
    // Opening and choosing the index are tried separately, so that a failure in either is reported
    // on its own and the remaining tables still get their turn.
    for (const CursorStep &step : openOrder) {
        auto &cursor = s.*step.member;
        try {
            cursor = s.db->OpenRecordset(QLatin1String(step.table), dbOpenTable);
        } catch (const DbError &e) {
            reportCursorFailure(e);
        }
        if (!step.primaryKey)
            continue;
        try {
            // After a failed open the cursor is still null at start-up. Throwing here turns that
            // into an ordinary report instead of a call through a null pointer, so a table with
            // primaryKey set that cannot be opened is reported twice: first the open error, then
            // this one.
            if (!cursor)
                throw DbError(DbErr::ObjectClosed,
                              QStringLiteral("Tabellen %1 er ikke åpnet.").arg(QLatin1String(step.table)));
            cursor->setIndex(QStringLiteral("PrimaryKey"));
        } catch (const DbError &e) {
            reportCursorFailure(e);
        }
    }
}

} // namespace dayendserver

FrmServerMain &Main(const QString &programFolder)
{
    QDir::setCurrent(programFolder);
    ServerState &s = server();
    if (const QString unreadable = ReadSettings(programFolder); !unreadable.isEmpty()) {
        prompt().messageBox(unreadable + QStringLiteral(" Programmet avsluttes."), MsgButtons::OK, MsgIcon::Critical,
                            s.AppTitle);
        EndProgram(1);
    }
    if (s.Datapath.isEmpty()) {
        prompt().messageBox(QStringLiteral("Innstillingen Datapath i 'BrastelPOS.ini' er tom, så databasene kan ikke "
                                           "åpnes. Programmet avsluttes."),
                            MsgButtons::OK, MsgIcon::Critical, s.AppTitle);
        EndProgram(1);
    }
    try {
        dayendserver::OpenDatabases();
    } catch (const DbError &e) {
        prompt().messageBox(QString::number(e.number()) + QStringLiteral(" - ") + e.description()
                                + QStringLiteral("\n\nDagsoppgjørsserveren kan ikke kjøre uten databasene. Ingenting "
                                                 "er overført. Programmet avsluttes."),
                            MsgButtons::OK, MsgIcon::Critical, s.AppTitle);
        EndProgram(1);
    }
    dayendserver::OpenTables();
    // Stored before Show, so that code running while the window comes up already finds it through
    // serverWindow().
    window() = std::make_unique<FrmServerMain>();
    window()->Show();
    return *window();
}

void closeServerWindow()
{
    // Destroys the window, so the reference Main returned must not be used afterwards. With no
    // window this does nothing.
    window().reset();
}

FrmServerMain *serverWindow()
{
    return window().get();
}

} // namespace br
