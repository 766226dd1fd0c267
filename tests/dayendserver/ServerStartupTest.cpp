/*
 * Checks how the day-end server comes up: the two ini files read into the shared state behind
 * server(), the small date and path helpers, and the whole start through Main. Tests that need
 * files build a ServerFolder first, and dialogs are queued in a ScriptedPrompt before the call
 * that raises them. Main runs the whole chain from settings to window, while narrower tests call
 * ReadSettings, OpenDatabases and OpenTables themselves, in that order, since each relies on what
 * the one before left in server(). Where the program would end, a handler turns that into an
 * exception the test can catch.
 */
#include "ServerFolder.h"

#include "ScriptedPrompt.h"
#include "TestHelpers.h"

#include "base/EndProgram.h"
#include "dayendserver/FrmServerMain.h"
#include "dayendserver/ServerDates.h"
#include "dayendserver/ServerStartup.h"
#include "dayendserver/ServerState.h"
#include "db/DatabaseFileLock.h"
#include "db/DbError.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

using namespace br;
using br::test::ServerFolder;
using br::test::T;

namespace {

// Turns the end of the program into a ProgramEnded exception for as long as the object lives, so a
// test can look at the exit code and the state left behind instead of losing the whole test
// process.
struct EndProgramThrows
{
    // setEndProgramHandler returns the handler it replaces, so one call both installs the throwing
    // one and saves what the destructor must put back.
    EndProgramThrows() : previous(setEndProgramHandler(throwProgramEnded)) {}
    ~EndProgramThrows() { setEndProgramHandler(previous); }
    EndProgramHandler previous;
};

} // namespace

TEST(ServerSettings, ReadAsTheRulesSay)
{
    ServerFolder folder;
    // 300 characters, more than the 254 that are kept. One copy goes in each file, so the cut is
    // checked for both.
    const QString longValue(300, QLatin1Char('x'));
    folder.writeSettings(QStringLiteral("BRDayEndServer.ini"),
                         {QStringLiteral("Pattern=*.XML"), QStringLiteral("DayEndCommand=") + longValue});
    folder.writeSettings(QStringLiteral("BrastelPOS.ini"),
                         {QStringLiteral("Datapath=  D:\\Data\\  "), QStringLiteral("VoucherFileName=C:\\v\\NOW().txt"),
                          QStringLiteral("PointID=Kasse 1"), QStringLiteral("AccountingSystem=sap"),
                          QStringLiteral("SAPServer=") + longValue});
    ReadSettings(folder.path());
    const ServerState &s = server();
    EXPECT_EQ(s.Pattern, QStringLiteral("*.XML"));
    // A value that is too long is cut, not refused: of 300 characters the first 254 remain.
    EXPECT_EQ(s.DayEndCommand, QString(254, QLatin1Char('x')));
    EXPECT_EQ(s.SAPServer, QString(254, QLatin1Char('x')));
    EXPECT_EQ(s.Datapath, QStringLiteral("D:\\Data"));
    // NOW() is still plain text here; reading the settings does not expand it.
    EXPECT_EQ(s.VoucherFileName, QStringLiteral("C:\\v\\NOW().txt"));
    EXPECT_EQ(s.AppTitle, T("Dagsoppgjør for BrastelPOS (Kasse 1)"));
    EXPECT_EQ(s.AccountingSystem, QStringLiteral("sap"));
    // The value is kept as written, but only the exact spelling SAP counts, so "sap" does not
    // choose SAP.
    EXPECT_FALSE(s.usesSAP());
    // Neither file above has an Overwrite line, and an absent value reads as "0", not as an empty
    // string.
    EXPECT_EQ(s.Overwrite, QStringLiteral("0"));
}

TEST(ServerSettings, MissingFilesLeaveEverythingEmpty)
{
    ServerFolder folder;
    // No settings file has been written, and ReadSettings must still return normally. The title
    // then falls back to the bare program name without parentheses.
    ReadSettings(folder.path());
    EXPECT_TRUE(server().Pattern.isEmpty());
    EXPECT_TRUE(server().Datapath.isEmpty());
    EXPECT_EQ(server().AppTitle, T("Dagsoppgjør for BrastelPOS"));
}

TEST(ServerSettings, PointIDInTheTitle)
{
    // A point of blanks only counts as none, so no empty parentheses appear in the title. A long
    // one is cut to 20 characters: the 25 letters A to Y end at T.
    const struct
    {
        const char *value;
        const char *title;
    } cases[] = {
        {"Kasse 1", "Dagsoppgjør for BrastelPOS (Kasse 1)"},
        {"   ", "Dagsoppgjør for BrastelPOS"},
        {"", "Dagsoppgjør for BrastelPOS"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", "Dagsoppgjør for BrastelPOS (ABCDEFGHIJKLMNOPQRST)"},
        {"Førde", "Dagsoppgjør for BrastelPOS (Førde)"}, // the file in UTF-8, as a Linux editor writes it
    };
    for (const auto &c : cases) {
        // A new folder for each case, so that a PointID is read only from the file written for it.
        ServerFolder folder;
        folder.writeSettings(QStringLiteral("BrastelPOS.ini"), {QStringLiteral("PointID=") + T(c.value)});
        ReadSettings(folder.path());
        EXPECT_EQ(server().AppTitle, T(c.title)) << c.value;
    }
}

TEST(ServerSettings, DatapathAndOverwriteRules)
{
    // Blanks go first and then one trailing backslash. In the other order the blank at the end
    // would hide the backslash, and it would stay.
    EXPECT_EQ(cleanDatapath(QStringLiteral("  D:\\Data\\ ")), QStringLiteral("D:\\Data"));
    EXPECT_EQ(cleanDatapath(QStringLiteral("D:\\")), QStringLiteral("D:"));
    // Only one backslash is taken: of the two at the end, one remains.
    EXPECT_EQ(cleanDatapath(QStringLiteral("D:\\Data\\\\")), QStringLiteral("D:\\Data\\"));
    // Case does not matter for the words that mean yes.
    for (const char *yes : {"ja", "Yes", "YES", "1", "jA"})
        EXPECT_EQ(overwriteFlag(QLatin1String(yes)), QStringLiteral("1")) << yes;
    // The value is compared untrimmed and as text, so "ja " with a blank and "01" both count as
    // no.
    for (const char *no : {"", "0", "01", "nei", " ja", "ja ", "1 "})
        EXPECT_EQ(overwriteFlag(QLatin1String(no)), QStringLiteral("0")) << '"' << no << '"';
}

TEST(ServerDates, DateToYMDText)
{
    EXPECT_EQ(DateToYMDText(QDate(2005, 3, 5)), QStringLiteral("20050305"));
    EXPECT_EQ(DateToYMDText(QDate(2005, 12, 31)), QStringLiteral("20051231"));
    EXPECT_EQ(DateToYMDText(QDate(1899, 12, 30)), QStringLiteral("18991230"));
    // The year is written without leading zeros, so the year 999 gives seven digits instead of
    // eight.
    EXPECT_EQ(DateToYMDText(QDate(999, 1, 2)), QStringLiteral("9990102"));
}

TEST(ServerDates, YMDToDateText)
{
    // The first eight digits are read as year, month and day, so 200512251 gives the same date as
    // 20051225. Anything that is no real date gives an empty text: month 13, 29 February in 2023
    // (but not in the leap year 2024), zero and negative numbers.
    const struct
    {
        qint32 number;
        const char *text;
    } cases[] = {
        {20051225, "25.12.2005"}, {200512251, "25.12.2005"}, {10000001, ""}, // month 00
        {10000000, ""},           {0, ""},                   {-20051225, ""},
        {20241301, ""},           {20240229, "29.02.2024"},  {20230229, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(YMDToDateText(c.number), QLatin1String(c.text)) << c.number;
}

TEST(ServerStartup, MakesTheServerDatabaseAndOpensTheWindow)
{
    ServerFolder folder;
    folder.makeTillDatabase();
    folder.writeStandardSettings({QStringLiteral("PointID=Kasse 2")});
    // The two files form one data set, and its name in the list is what stands before
    // "DayEndSales", here Kasse1.
    folder.addDataSet(QStringLiteral("Kasse1DayEndSales.XML"), QStringLiteral("Kasse1DayEndSalesLines.XML"));
    ScriptedPrompt prompt;
    ScopedPrompt scoped(prompt);
    // Queued before Main, because Main itself shows the window. The empty function means that
    // nothing is done with the form.
    prompt.expectForm(QStringLiteral("frmMain"), [](Form &) {});

    FrmServerMain &window = Main(folder.path());
    prompt.verify();

    // The working directory can come back with symbolic links resolved, so the folder's path is
    // resolved too before the two are compared.
    EXPECT_EQ(QDir::currentPath(), QDir(folder.path()).canonicalPath());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.ListDayEnd.items(), QStringList{QStringLiteral("Kasse1")});
    ServerState &s = server();
    // ASSERT and not EXPECT, as the lines below use the pointer and would crash on null.
    ASSERT_TRUE(s.cnServer);
    for (const char *table : {"Sales", "SalesLines", "DataSetRuns"})
        EXPECT_TRUE(s.cnServer->tableExists(QLatin1String(table))) << table;
    // The new table is held against the definition it should be made from, so a column added to
    // salesTable needs no change here.
    EXPECT_EQ(s.cnServer->Fields(QStringLiteral("Sales")).size(), salesTable(false).columns.size());
    for (const auto *cursor : {&s.rsProducts, &s.rsCustomers, &s.rsPriceMatrix, &s.rsSelBuy, &s.rsSales,
                               &s.rsSalesLines, &s.rsOptions, &s.rsTax})
        EXPECT_TRUE(*cursor);
    EXPECT_EQ(s.rsProducts->Index(), QStringLiteral("PrimaryKey"));
}

TEST(ServerStartup, EmptyDatapathStopsBeforeAnyDatabase)
{
    ServerFolder folder;
    folder.makeTillDatabase();
    // Trimming leaves a single backslash, and cleanDatapath takes that too, so the path ends up
    // empty although the line in the file is not.
    folder.writeSettings(QStringLiteral("BrastelPOS.ini"), {QStringLiteral("Datapath=  \\  ")});
    ScriptedPrompt prompt;
    ScopedPrompt scoped(prompt);
    EndProgramThrows ends;
    prompt.expectMessage(QStringLiteral("Datapath"), MsgResult::OK)
        .withTitle(T("Dagsoppgjør for BrastelPOS"))
        .withIcon(MsgIcon::Critical);
    try {
        Main(folder.path());
        // Reached only if Main returns. FAIL records the failure and leaves the test; it throws
        // nothing, so the catch below does not see it.
        FAIL() << "the server went on";
    } catch (const ProgramEnded &end) {
        EXPECT_EQ(end.exitCode, 1);
    }
    // The till database lies ready in the folder, so an unset db shows that the start stopped
    // before opening it, not that the opening failed.
    EXPECT_FALSE(server().db);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder.dataPath()).filePath(QStringLiteral("BRDayEndServer.mdb"))));
}

// Either settings file with a line in neither UTF-8 nor Windows-1252 stops
// the server before any database, naming the file and the line.
TEST(ServerStartup, AnUnreadableSettingsFileStopsNamingItsLine)
{
    for (const char *name : {"BrastelPOS.ini", "BRDayEndServer.ini"}) {
        SCOPED_TRACE(name);
        ServerFolder folder;
        folder.makeTillDatabase();
        folder.writeStandardSettings();
        // Replaces one of the two standard files just written. Byte 0x90 has no character in
        // Windows-1252 and cannot begin one in UTF-8. It stands in the Pattern line, the third
        // after [General] and Datapath, hence "linje 3" in the message.
        folder.write(T(name), "[General]\r\nDatapath=" + folder.dataPath().toUtf8() + "\r\nPattern=\x90\r\n");
        ScriptedPrompt prompt;
        ScopedPrompt scoped(prompt);
        EndProgramThrows ends;
        prompt.expectMessage(T("Innstillingsfilen '%1' kan ikke leses: linje 3 har tegn som verken er UTF-8 eller "
                               "Windows-1252.")
                                 .arg(QDir(folder.path()).filePath(T(name))),
                             MsgResult::OK)
            .withIcon(MsgIcon::Critical);
        try {
            Main(folder.path());
            FAIL() << "the server went on";
        } catch (const ProgramEnded &end) {
            EXPECT_EQ(end.exitCode, 1);
        }
        prompt.verify();
        EXPECT_FALSE(server().db);
    }
}

TEST(ServerStartup, MissingTillDatabaseEndsWithTheEngineMessage)
{
    ServerFolder folder;
    // The settings are in order but makeTillDatabase is left out, so the start gets as far as
    // opening the till's file and fails there.
    folder.writeStandardSettings();
    ScriptedPrompt prompt;
    ScopedPrompt scoped(prompt);
    EndProgramThrows ends;
    // The message begins with the engine's error number, and only that part is given, which leaves
    // the engine free to change its wording.
    prompt.expectMessage(QString::number(DbErr::FileNotFound) + QStringLiteral(" - "), MsgResult::OK);
    EXPECT_THROW(Main(folder.path()), ProgramEnded);
}

TEST(ServerStartup, TheTillsRepairIsRefusedWhileTheServerHoldsItsDatabase)
{
    ServerFolder folder;
    folder.makeTillDatabase();
    folder.writeStandardSettings();
    ReadSettings(folder.path());
    dayendserver::OpenDatabases();
    const QString till = QDir(folder.dataPath()).filePath(QStringLiteral("BrastelPOS.mdb"));
    // The till's repair needs the file to itself. With the server's connection open, the claim
    // must fail with InUse.
    EXPECT_EQ(test::errorOf([&] { ExclusiveFileUse use(till); }), DbErr::InUse);
    // The cursor is let go before its database. With both gone the same claim succeeds, and
    // errorOf gives 0 for no error.
    server().rsProducts.reset();
    server().db.reset();
    EXPECT_EQ(test::errorOf([&] { ExclusiveFileUse use(till); }), 0);
}

TEST(ServerStartup, MissingKeyIsReportedOnceAndStartGoesOn)
{
    ServerFolder folder;
    // The products table is there but lacks its primary key, so the table opens and only the
    // choice of index fails.
    folder.makeTillDatabase({.productsKey = false});
    folder.writeStandardSettings({QStringLiteral("PointID=K1")});
    ReadSettings(folder.path());
    dayendserver::OpenDatabases();
    ScriptedPrompt prompt;
    ScopedPrompt scoped(prompt);
    // Queued after OpenDatabases has returned, so the message has to come from OpenTables.
    prompt.expectMessage(QStringLiteral("Problemer med indeksering. Ta en backup og kjør deretter reindeksering fra "
                                        "System-menyen.\n3015\n"),
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation)
        .withTitle(T("Dagsoppgjør for BrastelPOS (K1)"));
    dayendserver::OpenTables();
    prompt.verify();
    // The failed index costs neither the products cursor nor the tables opened after it: customers
    // still get their index and the tax table opens.
    EXPECT_TRUE(server().rsProducts);
    EXPECT_EQ(server().rsCustomers->Index(), QStringLiteral("PrimaryKey"));
    EXPECT_TRUE(server().rsTax);
}

TEST(ServerStartup, MissingTableAsksWhetherToEnd)
{
    // Both answers are tried: Yes ends the program, No leaves the absent table unopened and goes
    // on with the next.
    for (const MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
        ServerFolder folder;
        folder.makeTillDatabase({.options = false});
        folder.writeStandardSettings();
        ReadSettings(folder.path());
        dayendserver::OpenDatabases();
        ScriptedPrompt prompt;
        ScopedPrompt scoped(prompt);
        EndProgramThrows ends;
        prompt.expectMessage(QStringLiteral("3078 - "), answer).withButtons(MsgButtons::YesNo);
        if (answer == MsgResult::Yes) {
            EXPECT_THROW(dayendserver::OpenTables(), ProgramEnded);
            // The checks below hold only for the answer No.
            continue;
        }
        dayendserver::OpenTables();
        EXPECT_FALSE(server().rsOptions);
        EXPECT_TRUE(server().rsTax) << "the step after the failed one runs";
        EXPECT_TRUE(prompt.messageTexts().front().endsWith(QStringLiteral("\n\nSkal programmet avsluttes?")));
    }
}

// What the start does with a BRDayEndServer.mdb it finds: one that holds no
// table is made again, one of an earlier version keeps its rows and gets the
// tables it lacks, and a file of another program is left as it is.
TEST(ServerStartup, AServerDatabaseInPlaceIsKeptUnlessItHoldsNoTable)
{
    // The size is given because the data starts with a zero byte: measured as a C string it would
    // be empty. 4 bytes, the 15 of the text and a closing zero make 20.
    const QByteArray jet("\x00\x01\x00\x00Standard Jet DB\x00", 20);
    const struct
    {
        const char *what;
        std::function<void(const QString &path)> make;
        bool starts;
        qint64 rows; // in Sales
    } cases[] = {
        {"empty", [](const QString &path) { test::writeBytes(path, QByteArray()); }, true, 0},
        {"an earlier version's",
         [](const QString &path) {
             // Holds only Sales with one row, so the start has to add SalesLines and DataSetRuns
             // without touching that row. The database is closed when the function returns, before
             // Main opens the file.
             Database db;
             db.open(path, Database::OpenMode::Create);
             db.CreateTable(salesTable(false));
             db.Execute(QStringLiteral("INSERT INTO Sales (ID) VALUES (7)"), dbFailOnError);
         },
         true, 1},
        {"another program's", [&](const QString &path) { test::writeBytes(path, jet); }, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ServerFolder folder;
        folder.makeTillDatabase();
        folder.writeStandardSettings();
        const QString path = QDir(folder.dataPath()).filePath(QStringLiteral("BRDayEndServer.mdb"));
        c.make(path);
        ScriptedPrompt prompt;
        ScopedPrompt scoped(prompt);
        EndProgramThrows ends;
        if (c.starts) {
            // No data set was added to this folder, so the operator is told so before the window
            // shows. The two expectations stand in that order.
            prompt.expectMessage(QStringLiteral("Ingen filer er klare for overføring."), MsgResult::OK);
            prompt.expectForm(QStringLiteral("frmMain"), [](Form &) {});
            Main(folder.path());
            for (const char *table : {"Sales", "SalesLines", "DataSetRuns"})
                EXPECT_TRUE(server().cnServer->tableExists(QLatin1String(table))) << table;
            auto rs = server().cnServer->OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM Sales"));
            // 1 shows that the old row was kept; the empty file, made anew, has 0.
            EXPECT_EQ(rs->value(0).toInteger(), c.rows);
        } else {
            prompt.expectMessage(QString::number(DbErr::NotADatabase) + QStringLiteral(" - "), MsgResult::OK);
            EXPECT_THROW(Main(folder.path()), ProgramEnded);
            EXPECT_EQ(test::fileBytes(path), jet);
        }
        prompt.verify();
        // The window and server() outlive Main, so both are cleared here, or the next case would
        // start on the state of this one.
        closeServerWindow();
        resetServerState();
    }
}
