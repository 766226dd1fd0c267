/*
 * Runs the till's start inside the test process on temporary folders, with scripted prompts, and
 * checks the window and global state it leaves.
 */
#include "base/EndProgram.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/INIClass.h"
#include "core/NewDatabase.h"
#include "ScriptedPrompt.h"
#include "core/Startup.h"
#include "app/TillRoutines.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace br {
namespace {

// The whole start on a new database, with the program's own routines.
TEST(Startup, NewDatabaseStartsIntoTheMainWindow)
{
    QTemporaryDir root, program, data;
    ASSERT_TRUE(root.isValid() && program.isValid() && data.isValid());
    bindTillRoutines();
    resetGlobalState();
    resetFrmMain();
    const QByteArray previousRoot = qgetenv("BRASTELPOS_ROOT");
    // The current folder belongs to the whole process, so a change during the start would outlast
    // this test.
    const QString previousFolder = QDir::currentPath();
    qputenv("BRASTELPOS_ROOT", root.path().toLocal8Bit());
    CreateNewDatabase(data.filePath(QStringLiteral("BrastelPOS.mdb")));
    INIClass ini;
    // The settings lie in the folder passed to Main, and only their Datapath leads to the
    // database's folder.
    ini.setFileName(QDir(program.path()).filePath(QStringLiteral("BrastelPOS.ini")));
    ASSERT_TRUE(ini.WriteValue(QStringLiteral("General"), QStringLiteral("Datapath"), data.path()));

    ScriptedPrompt script;
    {
        ScopedPrompt scope(script);
        // Not modal and with an empty handler, so the window is still open for the checks after
        // Main.
        script.expectForm(QStringLiteral("frmMain"), [](Form &) {}).modal(false);
        Main(QString(), program.path());
        script.verify();
    }
    EXPECT_TRUE(frmMain().isVisible());
    EXPECT_EQ(gs().AppTitle, frmMain().caption());
    EXPECT_FALSE(gs().IsAdministrator);
    ASSERT_TRUE(gs().rsTax);
    EXPECT_EQ(1, gs().rsTax->RecordCount()); // the default tax row

    // Both resets run before the temporary folders are deleted at the end of the scope.
    resetFrmMain();
    resetGlobalState();
    qputenv("BRASTELPOS_ROOT", previousRoot);
    QDir::setCurrent(previousFolder);
}

} // namespace
} // namespace br
