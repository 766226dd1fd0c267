#include "Database.h"
#include "Login.h"
#include "NewDatabase.h"
#include "TestHelpers.h"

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

} // namespace
} // namespace br
