#include "db/Database.h"
#include "base/EndProgram.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/INIClass.h"
#include "core/NewDatabase.h"
#include "ScriptedPrompt.h"
#include "core/Startup.h"
#include "TestHelpers.h"
#include "app/TillRoutines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace br {
namespace {

using test::T;

// The whole start with the program's own routines, on a data folder whose
// database a test prepares; the operator prompt is a script.
class TillStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid() && program.isValid() && data.isValid());
        bindTillRoutines();
        resetGlobalState();
        resetFrmMain();
        previousEnd = setEndProgramHandler(throwProgramEnded);
        previousRoot = qgetenv("BRASTELPOS_ROOT");
        qputenv("BRASTELPOS_ROOT", root.path().toLocal8Bit());
        previousFolder = QDir::currentPath();
        INIClass ini;
        ini.setFileName(QDir(program.path()).filePath(T("BrastelPOS.ini")));
        ASSERT_TRUE(ini.WriteValue(T("General"), T("Datapath"), data.path()));
    }

    void TearDown() override
    {
        resetFrmMain();
        resetGlobalState();
        setEndProgramHandler(previousEnd);
        qputenv("BRASTELPOS_ROOT", previousRoot);
        QDir::setCurrent(previousFolder);
    }

    QString database() const { return data.filePath(T("BrastelPOS.mdb")); }

    struct Outcome
    {
        std::optional<int> status; // nullopt: the main window is up
        std::string standardError;
    };

    Outcome start(const QString &commandLine)
    {
        Outcome out;
        ScopedPrompt scope(script);
        testing::internal::CaptureStderr();
        try {
            Main(commandLine, program.path());
        } catch (const ProgramEnded &e) {
            out.status = e.exitCode;
        }
        out.standardError = testing::internal::GetCapturedStderr();
        return out;
    }

    QTemporaryDir root, program, data;
    ScriptedPrompt script;
    EndProgramHandler previousEnd = nullptr;
    QByteArray previousRoot;
    QString previousFolder;
};

// Garbage over the pages of a table filled last: the schema and the eight
// tables still open, the file is damaged.
void damage(const QString &path)
{
    {
        Database db;
        db.open(path);
        TableSpec junk;
        junk.name = T("Junk");
        ColumnSpec text;
        text.name = T("Text");
        text.size = 255;
        junk.columns = {text};
        db.CreateTable(junk);
        db.BeginTrans();
        for (int i = 0; i < 800; ++i)
            db.Execute(T("INSERT INTO Junk (Text) VALUES (?)"), {Value(QString(200, QChar(u'a' + i % 26)))}, dbFailOnError);
        db.CommitTrans();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(f.size() - 20 * 4096);
    f.write(QByteArray(20 * 4096, '\x5a'));
}

struct JobCase
{
    const char *name;
    const char *commandLine;
    const char *database; // good, empty (cannot be opened), damaged, without Options
    int status;
    std::vector<const char *> onStandardError;
};

class CommandLineJob : public TillStart, public ::testing::WithParamInterface<JobCase>
{
};

// The script holds no answer: a job that asked anything would fail the test.
TEST_P(CommandLineJob, EndsWithItsStatusAndAsksNobody)
{
    const JobCase c = GetParam();
    const std::string state = c.database;
    if (state == "empty") {
        ASSERT_TRUE(test::writeBytes(database(), QByteArray()));
    } else {
        CreateNewDatabase(database());
        if (state == "damaged")
            damage(database());
        if (state == "without Options") {
            Database db;
            db.open(database());
            db.DeleteTable(T("Options"));
        }
    }
    const Outcome out = start(QString::fromLatin1(c.commandLine));
    EXPECT_EQ(out.status, std::optional<int>(c.status)) << out.standardError;
    for (const char *text : c.onStandardError)
        EXPECT_NE(out.standardError.find(text), std::string::npos) << text << "\n" << out.standardError;
    if (c.onStandardError.empty()) {
        EXPECT_EQ(out.standardError, "");
    }
    EXPECT_TRUE(script.asked().empty());
}

const char *const notOurs = "BrastelPOS: 3343 - Filen";
const char *const asked = "Skal programmet avsluttes?";
const char *const nobodyAnswers = "Ingen kan svare på spørsmålet";
// A new database names no accounting system: the product or customer source
// cannot be opened, and the error's question ends the job.
const char *const importFails = "Skal programmet avslutte (data blir ikke lagret)?";

INSTANTIATE_TEST_SUITE_P(
    Jobs, CommandLineJob,
    ::testing::Values(
        JobCase{"RepairGood", "-REPAIR", "good", 0, {}},
        JobCase{"RepairEmpty", "-REPAIR", "empty", 1, {notOurs}},
        JobCase{"RepairDamaged", "-REPAIR", "damaged", 1, {"-REPAIR: Reparasjonen av databasen mislyktes: 3343 - "}},
        JobCase{"RepairWithoutOptions", "-REPAIR", "without Options", 1, {asked, nobodyAnswers}},
        JobCase{"ReindexGood", "-REINDEX", "good", 0, {}},
        JobCase{"ReindexEmpty", "-REINDEX", "empty", 1, {notOurs}},
        JobCase{"ReindexDamaged", "-REINDEX", "damaged", 1, {"-REINDEX: Indeksene er bygget på nytt, men databasen er ikke i orden: 3343 - "}},
        JobCase{"ReindexWithoutOptions", "-REINDEX", "without Options", 1, {asked, nobodyAnswers}},
        JobCase{"ProductsGood", "-PRODIMP", "good", 1, {importFails, nobodyAnswers}},
        JobCase{"ProductsEmpty", "-PRODIMP", "empty", 1, {notOurs}},
        JobCase{"ProductsDamaged", "-PRODIMP", "damaged", 1, {importFails, nobodyAnswers}},
        JobCase{"ProductsWithoutOptions", "-PRODIMP", "without Options", 1, {asked, nobodyAnswers}},
        JobCase{"CustomersGood", "-CUSTIMP", "good", 1, {importFails, nobodyAnswers}},
        JobCase{"CustomersEmpty", "-CUSTIMP", "empty", 1, {notOurs}},
        JobCase{"CustomersWithoutOptions", "-CUSTIMP", "without Options", 1, {asked, nobodyAnswers}}),
    [](const auto &info) { return std::string(info.param.name); });

// Answering No to ending the program leaves that table's cursor unopened; the
// start goes on, and whatever uses the cursor then fails with a number the
// failure handler shows, never a crash.
TEST_F(TillStart, EachMissingTableAnsweredNoGoesOnWithoutACrash)
{
    for (const char *table : {"Products", "Customers", "PriceMatrix", "SelBuy", "Sales", "SalesLines", "Options", "Tax"}) {
        SCOPED_TRACE(table);
        resetGlobalState();
        resetFrmMain();
        QFile::remove(database());
        CreateNewDatabase(database());
        {
            Database db;
            db.open(database());
            db.DeleteTable(QString::fromLatin1(table));
        }
        const QString question = T("3078 - Finner ikke tabellen eller spørringen '%1'.").arg(QString::fromLatin1(table));
        // Once at the start and once when the upgrade opens the tables again.
        // The printer checks before the upgrade read Options already.
        const bool mainWindowUsesIt = std::string(table) == "Options";
        script.expectMessage(question, MsgResult::No).withButtons(MsgButtons::YesNo);
        if (!mainWindowUsesIt) {
            script.expectMessage(question, MsgResult::No).withButtons(MsgButtons::YesNo);
            script.expectForm(T("frmListDialog"), [](Form &list) { list.unload(); }).modal();
        }
        if (mainWindowUsesIt) {
            script.expectMessage(T("91 - Objektvariabelen er ikke satt: tabellmarkøren rsOptions er ikke åpen."), MsgResult::OK)
                .withIcon(MsgIcon::Critical);
        } else {
            // The window's look for sales left open (which reads their lines)
            // meets the missing table first.
            if (std::string(table) == "Sales" || std::string(table) == "SalesLines")
                script.expectMessage(T("Salg som ikke ble avsluttet sist, kunne ikke finnes.\n") + question, MsgResult::OK);
            script.expectForm(T("frmMain")).modal(false);
        }
        const Outcome out = start(QString());
        script.verify();
        EXPECT_EQ(out.status, mainWindowUsesIt ? std::optional<int>(1) : std::nullopt);
        if (!mainWindowUsesIt) {
            EXPECT_TRUE(frmMain().isVisible());
        }
    }
}

} // namespace
} // namespace br
