#include "ExportServerFolder.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

// The export server as a program, copied into a folder of its own: the
// settings file beside it chooses between the window and the unattended
// export, which needs no window system and answers on standard error.
namespace br {
namespace {

using test::AccountingServer;
using test::ExportServerFolder;
using test::T;

struct Outcome
{
    bool ended = false;
    int status = -1;
    QString errors;
    QString output;
};

class ServerProgram : public ::testing::Test
{
protected:
    ServerProgram()
    {
        program = folder.path(T("BRPServer"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(BR_EXPORT_SERVER_PROGRAM), program));
    }

    // Runs the program with no display at all: a window system it tried to
    // reach would end it at once. Gives up after `waitMs`.
    Outcome run(const QString &platform, int waitMs)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(T("DISPLAY"));
        env.remove(T("WAYLAND_DISPLAY"));
        env.insert(T("QT_QPA_PLATFORM"), platform);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QDir::tempPath());
        p.start(program, {});
        EXPECT_TRUE(p.waitForStarted());
        Outcome out;
        out.ended = p.waitForFinished(waitMs);
        if (!out.ended) {
            p.kill();
            p.waitForFinished();
        }
        out.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        out.errors = QString::fromLocal8Bit(p.readAllStandardError());
        out.output = QString::fromLocal8Bit(p.readAllStandardOutput());
        return out;
    }

    ExportServerFolder folder;
    QString program;
};

TEST_F(ServerProgram, AnyModeButManualExportsAtStartWithoutADisplay)
{
    for (const char *mode : {"manual", "", "Planlagt"}) {
        SCOPED_TRACE(mode);
        for (int i = 0; i < 4; ++i)
            QFile::remove(folder.dat(i));
        folder.writeStandardSettings(T(mode));
        folder.writeQuery(T("Product.sql"), test::standardProductQuery);
        const Outcome out = run(T("xcb"), 60000);
        ASSERT_TRUE(out.ended);
        EXPECT_EQ(out.status, 0) << out.errors.toStdString();
        EXPECT_EQ(out.errors, QString());
        EXPECT_EQ(out.output, QString());
        for (int i = 0; i < 4; ++i)
            EXPECT_GT(PersistedRecordset::open(folder.dat(i)).RecordCount(), 0) << i;
    }
}

// The failures of the unattended mode go to standard error and end it with
// status 1: without a settings file the empty settings are refused before
// any connection is tried; a connection that cannot be made names the
// query and its file, never the password.
TEST_F(ServerProgram, TheUnattendedModeReportsFailuresOnStandardError)
{
    const QString password = T("HemmeligPassord42");
    struct Case
    {
        bool settings;
        QStringList said;
    };
    const Case cases[] = {
        {false, {T("BRPServer: Innstillingen XMLFileNameForProducts i "), T("Ingen data er lagt ut.")}},
        {true, {T("BRPServer: Utleggelsen av produkter til ") + folder.dat(0) + T(" mislyktes")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        QFile::remove(folder.path(T("BRPServer.ini")));
        if (c.settings)
            folder.writeStandardSettings(QString(), AccountingServer::instance().connectString(0, password));
        const Outcome out = run(T("xcb"), 60000);
        ASSERT_TRUE(out.ended);
        EXPECT_EQ(out.status, 1);
        for (const QString &s : c.said)
            EXPECT_TRUE(out.errors.contains(s)) << out.errors.toStdString();
        EXPECT_FALSE(out.errors.contains(password));
        EXPECT_FALSE(QFile::exists(folder.dat(0)));
    }
}

// "Manual" shows the window and waits for the operator: nothing is exported
// meanwhile.
TEST_F(ServerProgram, TheManualModeShowsTheWindowAndWaits)
{
    folder.writeStandardSettings(T("Manual"));
    for (int i = 0; i < 4; ++i)
        folder.writeQuery(test::exportNames[i] + T(".sql"), T("SELECT 1 AS A"));
    const Outcome out = run(T("offscreen"), 1500);
    EXPECT_FALSE(out.ended) << out.errors.toStdString();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(QFile::exists(folder.dat(i))) << i;
}

} // namespace
} // namespace br
