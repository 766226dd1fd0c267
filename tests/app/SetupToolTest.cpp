#include "BaxiCtrl.h"
#include "BaxiSimulator.h"
#include "Database.h"
#include "GlobalState.h"
#include "INIClass.h"
#include "Login.h"
#include "NewDatabase.h"
#include "TestHelpers.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace br {
namespace {

using test::T;

// The shop's administrator sets the passwords again on the machine, with the
// set-up tool, when they are in a form no login can match.
class SetupTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        CreateNewDatabase(database());
        Database db;
        db.open(database());
        db.Execute(T("UPDATE Options SET AdministratorPWD = ?, SuperuserPWD = ?"), {Value(T("ÿþý")), Value(T("Zq"))},
                   dbFailOnError);
    }

    QString database() const { return data.filePath(T("BrastelPOS.mdb")); }

    int setPassword(const QString &role, const QByteArray &typed, QString *output = nullptr)
    {
        QProcess tool;
        tool.start(QString::fromUtf8(BR_SETUP_PROGRAM), {T("--set-password"), role, data.path()});
        tool.write(typed);
        tool.closeWriteChannel();
        if (!tool.waitForFinished(60000))
            return -1;
        if (output)
            *output = QString::fromLocal8Bit(tool.readAllStandardOutput() + tool.readAllStandardError());
        return tool.exitCode();
    }

    QString stored(const char *column)
    {
        Database db;
        db.open(database(), Database::OpenMode::ReadOnly);
        return db.OpenRecordset(T("SELECT %1 FROM Options").arg(QLatin1String(column)), dbOpenSnapshot)->value(0).toText();
    }

    QTemporaryDir data;
};

TEST_F(SetupTool, SetsEachPasswordAgainAsALoginMatchesIt)
{
    EXPECT_EQ(setPassword(T("administrator"), T("Ny sjef æøå\n").toLocal8Bit()), 0);
    EXPECT_TRUE(PasswordMatches(T("Ny sjef æøå"), stored("AdministratorPWD")));
    EXPECT_EQ(stored("SuperuserPWD"), T("Zq"));

    // A blank superuser password removes it.
    EXPECT_EQ(setPassword(T("superuser"), "\n"), 0);
    EXPECT_TRUE(stored("SuperuserPWD").isEmpty());
}

TEST_F(SetupTool, RefusesABlankAdministratorAndAnUnknownRole)
{
    QString said;
    EXPECT_EQ(setPassword(T("administrator"), "  \n", &said), 1);
    EXPECT_TRUE(said.contains(T("cannot be blank"))) << said.toStdString();
    EXPECT_EQ(setPassword(T("kasserer"), "x\n"), 1);
    EXPECT_EQ(setPassword(T("administrator"), ""), 1); // no input at all
    EXPECT_EQ(stored("AdministratorPWD"), T("ÿþý"));
}

// The sample register has the card terminal on; its data folder says that
// the simulator stands in for it, and how it answers.
TEST(SetupToolSample, NamesTheCardTerminalSimulatorAndGivesItsAnswers)
{
    QTemporaryDir data;
    QProcess tool;
    tool.start(QString::fromUtf8(BR_SETUP_PROGRAM), {T("--create-sample"), data.path()});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    resetGlobalState();
    gs().INI = std::make_unique<INIClass>();
    gs().INI->setFileName(data.filePath(T("BrastelPOS.ini")));
    ReadSettings();
    EXPECT_EQ(configuredCardTerminal(), CardTerminalModule::Simulator);
    const QString answers = baxiSettingsFile(gs().Datapath);
    EXPECT_EQ(QFileInfo(answers).absolutePath(), QFileInfo(data.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(answers));
    const BaxiSimulatorSettings s = readBaxiSimulatorSettings(answers);
    EXPECT_EQ(s.answer, BaxiSimulatorSettings::Answer::Approved);
    EXPECT_EQ(s.answerDelay, 3.0);
    resetGlobalState();

    Database db;
    db.open(data.filePath(T("BrastelPOS.mdb")), Database::OpenMode::ReadOnly);
    EXPECT_EQ(db.OpenRecordset(T("SELECT BAXI FROM Options"), dbOpenSnapshot)->value(0).toInteger(), -1);
}

} // namespace
} // namespace br
