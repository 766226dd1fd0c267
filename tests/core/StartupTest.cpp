#include "core/BuildInfo.h"
#include "core/Connections.h"
#include "core/CoreRoutines.h"
#include "db/Database.h"
#include "base/EndProgram.h"
#include "core/GlobalState.h"
#include "base/INIClass.h"
#include "core/NewDatabase.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "core/Startup.h"
#include "TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace br {
namespace {

using test::T;

QString version()
{
    return QStringLiteral("%1.%2.%3").arg(build::VersionMajor).arg(build::VersionMinor).arg(build::VersionRevision);
}

struct TitleCase
{
    const char *company;
    const char *pointID;
    const char *specialVersion;
    const char *expectedWithoutVersion; // "%v" stands for the version
};

TEST(AppTitle, IsFormedFromCompanyTillAndEdition)
{
    // The company is put in capitals, Æ and Ø included, and the till name is trimmed and left out
    // with its brackets when blank. The edition must be exactly 100 to replace the whole title:
    // "100 " and 0100 give the ordinary one.
    const TitleCase cases[] = {
        {"kiosken", "", "", "Butikk for KIOSKEN (KUN FOR OPPSLAG) - Ver: %v"},
        {"Bær & Brød", "  Kasse 2 ", "", "Butikk for BÆR & BRØD (KUN FOR OPPSLAG) - Ver: %v (Kasse 2)"},
        {"Kiosken", "   ", "", "Butikk for KIOSKEN (KUN FOR OPPSLAG) - Ver: %v"},
        {"", "", "", "Butikk for  (KUN FOR OPPSLAG) - Ver: %v"},
        {"Kiosken", "K1", "100", "Serviceordre for Vesmo & Drakk"},
        {"Kiosken", "", "100 ", "Butikk for KIOSKEN (KUN FOR OPPSLAG) - Ver: %v"},
        {"Kiosken", "", "0100", "Butikk for KIOSKEN (KUN FOR OPPSLAG) - Ver: %v"},
    };
    for (const TitleCase &c : cases) {
        EXPECT_EQ(T(c.expectedWithoutVersion).replace(QStringLiteral("%v"), version()),
                  formAppTitle(T(c.company), T(c.pointID), T(c.specialVersion)))
            << c.company << "|" << c.pointID << "|" << c.specialVersion;
    }
}

class StartupTest : public ::testing::Test
{
protected:
    // The root folder starts without a settings file, so the one in the program folder is used
    // unless a test writes another. Datapath leads to the data folder, where the database must
    // already lie under the name BrastelPOS.mdb for the real OpenConnections to find it.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid() && program.isValid() && data.isValid());
        resetGlobalState();
        recordRoutines();
        previousEnd = setEndProgramHandler(throwProgramEnded);
        previousRoot = qgetenv("BRASTELPOS_ROOT");
        qputenv("BRASTELPOS_ROOT", root.path().toLocal8Bit());
        // Kept because Main makes the program folder the current one; TearDown goes back.
        previousFolder = QDir::currentPath();
        CreateNewDatabase(data.filePath(QStringLiteral("BrastelPOS.mdb")));
        writeSettings(program.path(), {{"Datapath", data.path()}, {"Company", "kiosken"}, {"PointID", " K2 "}});
    }

    void TearDown() override
    {
        // The last binding made is the first put back.
        while (!bindings.empty())
            bindings.pop_back();
        resetGlobalState();
        setEndProgramHandler(previousEnd);
        qputenv("BRASTELPOS_ROOT", previousRoot);
        QDir::setCurrent(previousFolder);
    }

    // Sets single keys and leaves the others in the file alone, so a test can change one value on
    // top of those from SetUp.
    static void writeSettings(const QString &folder, std::initializer_list<std::pair<const char *, QString>> values)
    {
        INIClass ini;
        ini.setFileName(QDir(folder).filePath(QStringLiteral("BrastelPOS.ini")));
        for (const auto &[key, value] : values)
            ASSERT_TRUE(ini.WriteValue(QStringLiteral("General"), QString::fromLatin1(key), value));
    }

    // Binds a routine for this test.
    template <class Signature, class F>
    void bindFor(Routine<Signature> &routine, F function)
    {
        // A shared_ptr<void> still destroys the object as the type it was made with, so bindings
        // of different signatures fit in one vector. A test may bind a routine again over the one
        // from SetUp; TearDown undoes them newest first, so that each binding puts back what it
        // found.
        bindings.push_back(std::make_shared<test::ScopedBinding<Signature>>(routine, std::move(function)));
    }

    // Routines that note what ran; the database is opened for real.
    void recordRoutines()
    {
        // The (admin) mark is taken from the global state at the moment of the call, which shows
        // whether administrator rights were already set when the routine ran.
        auto note = [this](const char *what) {
            calls << QString::fromLatin1(what);
            if (gs().IsAdministrator)
                calls.last() += QStringLiteral("(admin)");
        };
        // The unqualified call reaches the real function, not the routine slot being bound, so it
        // does not call itself.
        bindFor(routines::OpenConnections, [note] {
            note("OpenConnections");
            OpenConnections();
        });
        bindFor(routines::OpenTables, [note] {
            note("OpenTables");
            OpenTables();
        });
        bindFor(routines::RepairDatabase, [this, note](QString *error) {
            note("RepairDatabase");
            // The success flags are read through this when the routine runs, so a test can change
            // them after SetUp has made the bindings.
            if (!repairSucceeds)
                *error = QStringLiteral("3343 - Databasefilen er skadet");
            return repairSucceeds;
        });
        bindFor(routines::ReindexDatabase, [this, note](QString *error) {
            note("ReindexDatabase");
            if (!reindexSucceeds)
                *error = QStringLiteral("3015 - Indeksen 'PrimaryKey' i tabellen 'Products' kunne ikke lages.");
            return reindexSucceeds;
        });
        bindFor(routines::ImportProductsVBus, [this, note](bool silent) {
            // The imports are expected to be asked for silence, since a command line job has no
            // operator to answer.
            EXPECT_TRUE(silent);
            note("ImportProductsVBus");
            return importSucceeds;
        });
        bindFor(routines::ImportCustomersVBus, [this, note](bool silent) {
            EXPECT_TRUE(silent);
            note("ImportCustomersVBus");
            return importSucceeds;
        });
        bindFor(routines::CheckDefaultPrinter, [note] { note("CheckDefaultPrinter"); });
        bindFor(routines::CheckReceiptPrinter, [note] { note("CheckReceiptPrinter"); });
        bindFor(routines::UpgradeDatabase, [this, note] {
            note("UpgradeDatabase");
            return upgradeSucceeds;
        });
        bindFor(routines::FinishDayEndFiles, [note] { note("FinishDayEndFiles"); });
        bindFor(routines::FinishPendingOrders, [note] { note("FinishPendingOrders"); });
        bindFor(routines::ShowMainWindow, [note] { note("ShowMainWindow"); });
    }

    // Runs the start-up; the exit status when the program ended, else nullopt.
    std::optional<int> run(const QString &commandLine)
    {
        // The scripted prompt is in place for the length of this call only. A job that ends
        // normally also arrives as ProgramEnded, with status 0; nullopt means that Main returned.
        ScopedPrompt scope(script);
        try {
            Main(commandLine, program.path());
        } catch (const ProgramEnded &e) {
            return e.exitCode;
        }
        return std::nullopt;
    }

    QTemporaryDir root, program, data;
    ScriptedPrompt script;
    QStringList calls;
    std::vector<std::shared_ptr<void>> bindings;
    bool repairSucceeds = true;
    bool reindexSucceeds = true;
    bool importSucceeds = true;
    bool upgradeSucceeds = true;
    EndProgramHandler previousEnd = nullptr;
    QByteArray previousRoot;
    QString previousFolder;
};

struct ModeCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique.
    const char *name;
    const char *commandLine;
    QStringList jobs; // after OpenConnections and OpenTables
    std::optional<int> exitCode;
};

class CommandLineTest : public StartupTest, public ::testing::WithParamInterface<ModeCase>
{
};

const QStringList Opened{QStringLiteral("OpenConnections"), QStringLiteral("OpenTables")};
// The order matters: the database is upgraded before unfinished day-end files and orders are dealt
// with, and the window comes last. The missing (admin) mark means that an ordinary start runs
// without administrator rights.
const QStringList Normal{QStringLiteral("CheckDefaultPrinter"), QStringLiteral("CheckReceiptPrinter"),
                         QStringLiteral("UpgradeDatabase"), QStringLiteral("FinishDayEndFiles"),
                         QStringLiteral("FinishPendingOrders"), QStringLiteral("ShowMainWindow")};

TEST_P(CommandLineTest, FirstSwitchFoundDecides)
{
    const ModeCase c = GetParam();
    EXPECT_EQ(c.exitCode, run(QString::fromLatin1(c.commandLine)));
    // The full list is compared, so a job that also checked printers, upgraded the database or
    // showed the main window would fail.
    EXPECT_EQ(Opened + c.jobs, calls);
    script.verify();
}

// A switch is found anywhere in the command line, whatever its letter case, even inside
// x-ReIndexing. Rank decides, not position: repair comes before reindex, and reindex before the
// imports. The two imports do not shut each other out; with both given, products run first even
// when -CUSTIMP is written first. Without a known switch the ordinary start follows.
INSTANTIATE_TEST_SUITE_P(
    Modes, CommandLineTest,
    ::testing::Values(
        ModeCase{"None", "", Normal, std::nullopt},
        ModeCase{"Unknown", "-OTHER /x", Normal, std::nullopt},
        ModeCase{"Repair", "-REPAIR", {"RepairDatabase(admin)"}, 0},
        ModeCase{"ReindexLowerCase", "-reindex", {"ReindexDatabase(admin)"}, 0},
        ModeCase{"InsideALongerWord", "x-ReIndexing", {"ReindexDatabase(admin)"}, 0},
        ModeCase{"RepairBeatsReindex", "-REINDEX -REPAIR", {"RepairDatabase(admin)"}, 0},
        ModeCase{"ReindexBeatsProductImport", "-PRODIMP -REINDEX", {"ReindexDatabase(admin)"}, 0},
        ModeCase{"ProductsOnly", "-PRODIMP", {"ImportProductsVBus(admin)"}, 0},
        ModeCase{"CustomersOnly", "-custimp", {"ImportCustomersVBus(admin)"}, 0},
        ModeCase{"BothImports", "-PRODIMP -CUSTIMP", {"ImportProductsVBus(admin)", "ImportCustomersVBus(admin)"}, 0},
        ModeCase{"BothImportsOtherOrder", "-CUSTIMP -PRODIMP",
                 {"ImportProductsVBus(admin)", "ImportCustomersVBus(admin)"}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StartupTest, FailedJobsEndWithAFailureStatusAndTheReasonOnStandardError)
{
    repairSucceeds = false;
    reindexSucceeds = false;
    const std::pair<const char *, const char *> jobs[] = {
        {"-REPAIR", "BrastelPOS: -REPAIR: Reparasjonen av databasen mislyktes: 3343 - Databasefilen er skadet"},
        {"-REINDEX", "BrastelPOS: -REINDEX: Indeksene er bygget på nytt, men databasen er ikke i orden: 3015 - "},
    };
    for (const auto &[job, reason] : jobs) {
        // Each round is a new start in the same process, so what the previous one left in the
        // global state has to go first.
        resetGlobalState();
        testing::internal::CaptureStderr();
        EXPECT_EQ(1, run(QString::fromLatin1(job)));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, err.find(reason)) << err;
    }

    importSucceeds = false;
    resetGlobalState();
    calls.clear();
    // A failed product import does not keep the customer import from running; the failure shows in
    // the status after both.
    EXPECT_EQ(1, run(QStringLiteral("-PRODIMP -CUSTIMP")));
    EXPECT_EQ((Opened + QStringList{"ImportProductsVBus(admin)", "ImportCustomersVBus(admin)"}), calls);
}

TEST_F(StartupTest, SettingsTitleAndFlagsAreInPlaceBeforeTheDatabaseOpens)
{
    writeSettings(program.path(), {{"AccountingSystem", "sap"}});
    // Takes the place of the recording version, so the checks run at the very moment the database
    // is about to open; looking after run could not show that the values were there in time. The
    // real OpenConnections is still called, as the later steps need the database.
    bindFor(routines::OpenConnections, [&] {
        EXPECT_EQ(T("Butikk for KIOSKEN (KUN FOR OPPSLAG) - Ver: %1 (K2)").arg(version()), gs().AppTitle);
        EXPECT_EQ(QStringLiteral("NOK"), gs().CurrencyCode);
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link.
        EXPECT_EQ(QDir(program.path()).canonicalPath(), QDir::current().canonicalPath());
        OpenConnections();
    });
    EXPECT_EQ(std::nullopt, run(QString()));
    EXPECT_TRUE(gs().UseSAP);
    EXPECT_FALSE(gs().UseGlobal);
}

TEST_F(StartupTest, SettingsFileAtTheRootWinsOverTheProgramFolder)
{
    writeSettings(root.path(), {{"Datapath", data.path()}, {"Company", "Roten"}});
    EXPECT_EQ(std::nullopt, run(QString()));
    EXPECT_TRUE(gs().AppTitle.startsWith(QStringLiteral("Butikk for ROTEN ")));
    // The root file has no PointID, and the one in the program folder is not used to fill the gap:
    // the files are not merged.
    EXPECT_FALSE(gs().AppTitle.contains(QStringLiteral("(K2)")));
}

TEST_F(StartupTest, BaxiIsOnOnlyForTrue)
{
    // True is stored as -1, so a 1 in the field does not switch BAXI on.
    for (const auto &[stored, enabled] : {std::pair{-1, true}, std::pair{1, false}, std::pair{0, false}}) {
        resetGlobalState();
        {
            // The inner block destroys this Database before the start-up opens the same file.
            Database db;
            db.open(data.filePath(QStringLiteral("BrastelPOS.mdb")));
            db.Execute(QStringLiteral("UPDATE Options SET BAXI = ?"), {Value(stored)}, dbFailOnError);
        }
        calls.clear();
        EXPECT_EQ(std::nullopt, run(QString()));
        EXPECT_EQ(enabled, gs().BAXIEnabled) << stored;
    }
}

TEST_F(StartupTest, FailedUpgradeEndsWithTheFatalMessage)
{
    upgradeSucceeds = false;
    script.expectMessage(T("Feil i databasen. Kontakt Brastel Vudezozid AS på %1.").arg(T(build::SupportPhone)),
                         MsgResult::OK)
        .withIcon(MsgIcon::Critical)
        .withTitle(QStringLiteral("Alvorlig feil"));
    EXPECT_EQ(1, run(QString()));
    // The upgrade ran after the printer checks, so calls is not empty here; what counts is that
    // the window never came.
    EXPECT_FALSE(calls.contains(QStringLiteral("ShowMainWindow")));
}

TEST_F(StartupTest, MissingOrBlankDataFolderStopsBeforeTheDatabase)
{
    for (const char *datapath : {"", "   "}) {
        resetGlobalState();
        calls.clear();
        writeSettings(program.path(), {{"Datapath", QString::fromLatin1(datapath)}});
        // An ordinary start tells the operator and also writes to standard error, where the name
        // of the missing key is given. Nothing may be noted in calls, since the stop comes before
        // OpenConnections.
        script.expectMessage(T("Finner ikke datamappen"), MsgResult::OK).withIcon(MsgIcon::Critical);
        testing::internal::CaptureStderr();
        EXPECT_EQ(1, run(QString()));
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Datapath"));
        EXPECT_TRUE(calls.isEmpty());
        script.verify();
    }

    // No settings file at all reads as a blank data folder; a job says so on
    // standard error alone.
    resetGlobalState();
    QFile::remove(QDir(program.path()).filePath(QStringLiteral("BrastelPOS.ini")));
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, run(QStringLiteral("-REPAIR")));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Finner ikke datamappen"));
    EXPECT_TRUE(calls.isEmpty());
}

// A settings file with a line in neither UTF-8 nor Windows-1252 stops the
// till before the database, naming the file and the line.
TEST_F(StartupTest, AnUnreadableSettingsFileStopsNamingItsLine)
{
    const QString file = QDir(program.path()).filePath(QStringLiteral("BrastelPOS.ini"));
    QFile ini(file);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\r\nDatapath=" + data.path().toUtf8() + "\r\nCompany=F\xf8rde \x81\r\n");
    ini.close();
    script.expectMessage(T("Innstillingsfilen '%1' kan ikke leses: linje 3 har tegn som verken er UTF-8 eller "
                           "Windows-1252.")
                             .arg(file),
                         MsgResult::OK)
        .withIcon(MsgIcon::Critical);
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, run(QString()));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("linje 3"));
    EXPECT_TRUE(calls.isEmpty());
    script.verify();
}

TEST_F(StartupTest, DatabaseThatCannotOpenEndsWithItsFailure)
{
    QFile::remove(data.filePath(QStringLiteral("BrastelPOS.mdb")));
    script.expectMessage(QStringLiteral("3024 - "), MsgResult::OK).withIcon(MsgIcon::Critical);
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, run(QString()));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("3024"));
    // OpenConnections notes its name before it fails, and OpenTables is not reached.
    EXPECT_EQ(QStringList{QStringLiteral("OpenConnections")}, calls);
    script.verify();

    // A job asks nobody: the failure is on standard error only.
    resetGlobalState();
    calls.clear();
    testing::internal::CaptureStderr();
    // The switch is already known when the database fails to open, so the job reports on standard
    // error and ends with 1 without starting to reindex.
    EXPECT_EQ(1, run(QStringLiteral("-REINDEX")));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("BrastelPOS: 3024 - "));
    EXPECT_EQ(QStringList{QStringLiteral("OpenConnections")}, calls);
}

} // namespace
} // namespace br
