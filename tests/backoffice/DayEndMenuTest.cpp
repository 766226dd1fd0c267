/*
 * Drives the menu entry for the day-end report against a test till, with login and logout replaced
 * by recorded routines and the dialogs scripted. The fixture's grant flag decides whether the
 * login gives superuser rights, and the recorder's list then shows which of the two routines the
 * click called and in what order. The dialog is not modal and outlives the click, so the fixture
 * unloads one that is still open.
 */
#include "backoffice/BackOfficeMenu.h"
#include "core/CoreRoutines.h"
#include "dayend/FrmDayEnd.h"
#include "core/GlobalState.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TillDatabase.h"
#include "salemodel/SaleModel.h"

#include <gtest/gtest.h>

namespace br {
namespace {

class DayEndMenuTest : public ::testing::Test
{
protected:
    DayEndMenuTest()
    {
        recorder.replace(routines::ShowLogin, [this] { gs().IsSuperuser = grant; });
        recorder.replace(routines::LogOut, [] { gs().IsAdministrator = gs().IsSuperuser = false; });
    }
    ~DayEndMenuTest() override
    {
        // This body runs before the members are destroyed, so the dialog closes while the till and
        // the script still exist.
        if (FrmDayEnd *open = openDayEndDialog())
            open->unload();
    }

    test::TillDatabase till;
    TestClock clock;
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    test::RoutineRecorder recorder;
    bool grant = true;
};

TEST_F(DayEndMenuTest, RefusedWhileASaleIsOpenAndWithoutTheLogin)
{
    openSale().setAmountDue(12.5);
    script.expectMessage(QString::fromUtf8("Du må avslutte gjeldende salg før du kan endre i databasen."), MsgResult::OK)
        .withIcon(MsgIcon::Information)
        .withTitle("Kasse 1");
    mnuReportsDayEnd_Click();
    EXPECT_TRUE(recorder.take().isEmpty());

    openSale().setAmountDue(0);
    grant = false;
    mnuReportsDayEnd_Click();
    // LogOut is called even after a login that granted nothing.
    EXPECT_EQ(recorder.take(), QStringList({"ShowLogin", "LogOut"}));
    EXPECT_EQ(openDayEndDialog(), nullptr);
}

TEST_F(DayEndMenuTest, OpensTheDialogNotModalAndLogsOutAtOnce)
{
    script.expectMessage("Finner ingen datoer med transaksjoner.", MsgResult::OK);
    script.expectForm("frmDayEnd", [](Form &f) { EXPECT_TRUE(f.isVisible()); }).modal(false);
    mnuReportsDayEnd_Click();
    EXPECT_EQ(recorder.take(), QStringList({"ShowLogin", "LogOut"}));
    FrmDayEnd *open = openDayEndDialog();
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isVisible());
    EXPECT_FALSE(gs().IsSuperuser);

    // The menu again shows the dialog that is open; once closed, a new one.
    open->FaceValue[9].setText("1");
    script.expectForm("frmDayEnd").modal(false);
    gs().IsSuperuser = true;
    mnuReportsDayEnd_Click();
    EXPECT_EQ(openDayEndDialog(), open);
    // The 1 typed in FaceValue[9] counts as 1000,00, so this total proves that the second click
    // kept the entries; a new dialog starts at 0,00.
    EXPECT_EQ(open->tbCash.text(), "1000,00");
    open->btCancel.press();
    script.expectMessage("Finner ingen datoer med transaksjoner.", MsgResult::OK);
    script.expectForm("frmDayEnd").modal(false);
    gs().IsSuperuser = true;
    mnuReportsDayEnd_Click();
    ASSERT_NE(openDayEndDialog(), nullptr);
    EXPECT_EQ(openDayEndDialog()->tbCash.text(), "0,00");
    script.verify();
}

} // namespace
} // namespace br
