/*
 * Drives the till's login and list windows through the real Qt prompt, then checks how
 * deliverOrEnd treats an error thrown by a handler. In the window tests the operator's part is
 * queued with whenShown before the modal call, runs from the event loop while that window is up,
 * and ends by clicking a button so that the call returns. The deliverOrEnd tests show no window: a
 * scripted prompt answers the message, and a replaced end-of-program handler throws instead of
 * ending the test run. The prompt, the main form and that handler are shared by the whole program,
 * so what a test replaces has to be put back.
 */
#include "base/EndProgram.h"
#include "ui/FormView.h"
#include "backoffice/FrmListDialog.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "core/Login.h"
#include "ui/QtOperatorPrompt.h"
#include "ScriptedPrompt.h"
#include "tillui/TillApplication.h"
#include "TillDatabase.h"
#include "app/TillRoutines.h"
#include "tillui/TillViews.h"
#include "ViewTestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace br {
namespace {

using namespace viewtest;

// Sends one key press per character, with key code 0, so the edit takes its input from the event's
// text alone. The characters go through the widget's own key handling, which setText would bypass.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

class StartupViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bindTillRoutines();
        registerTillViews(qtPrompt);
        // The prompt that was in place is kept, because TearDown has to hand it back.
        previous = setPrompt(&qtPrompt);
        resetFrmMain();
    }
    void TearDown() override
    {
        // qtPrompt is a member of the fixture and dies with it, so the program-wide prompt must
        // stop pointing to it first.
        setPrompt(previous);
        resetFrmMain();
    }

    QtOperatorPrompt qtPrompt;
    OperatorPrompt *previous = nullptr;
};

TEST_F(StartupViewsTest, LoginWindowMasksThePasswordAndLogsIn)
{
    test::TillDatabase till;
    till.db().Execute(QStringLiteral("UPDATE Options SET AdministratorPWD = ?"),
                      {Value(EncodePassword(QStringLiteral("Sjef"), 1000))}, dbFailOnError);

    // The checks sit in a callback. Without this flag, a ShowLogin that returned without showing a
    // window would skip them and still pass this part.
    bool seen = false;
    whenShown(QStringLiteral("frmLogin"), [&](FormView &view) {
        seen = true;
        EXPECT_EQ(QString::fromUtf8("Pålogging"), view.windowTitle());
        const auto edits = view.findChildren<QLineEdit *>();
        ASSERT_EQ(2, edits.size());
        // The two edits are told apart by state, not by their order among the children: the
        // disabled one is the user name. If edits[0] is enabled, it is the password and edits[1]
        // the user.
        QLineEdit *user = edits[0]->isEnabled() ? edits[1] : edits[0];
        QLineEdit *password = edits[0]->isEnabled() ? edits[0] : edits[1];
        EXPECT_FALSE(user->isEnabled());
        EXPECT_EQ(QLineEdit::Password, password->echoMode());
        // Password echo mode leaves the masking character to the style, so the asterisk needs a
        // check of its own.
        EXPECT_EQ(int(u'*'), password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password));
        typeInto(password, QStringLiteral("Sjef"));
        saveShot(view, QStringLiteral("frmLogin.png"));
        auto *cancel = view.findChild<QPushButton *>(QStringLiteral("cmdCancel"));
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        for (QPushButton *b : view.findChildren<QPushButton *>()) {
            if (b->text() == QLatin1String("OK"))
                b->click();
        }
    });
    ShowLogin();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(gs().IsAdministrator);
    EXPECT_EQ(QStringLiteral("Logget på som SYSTEM"), frmMain().StatusBar.panel(3).text);
}

TEST_F(StartupViewsTest, ListWindowShowsTheLinesUntilClosed)
{
    FrmListDialog list;
    list.setCaption(QStringLiteral("Butikk for TEST"));
    list.List1.AddItem(QStringLiteral("Satt inn toptekst 3."));
    list.List1.AddItem(QStringLiteral("Satt inn toptekst 4."));

    bool seen = false;
    whenShown(QStringLiteral("frmListDialog"), [&](FormView &view) {
        seen = true;
        EXPECT_EQ(QStringLiteral("Butikk for TEST"), view.windowTitle());
        auto *lines = view.findChild<QListView *>();
        ASSERT_TRUE(lines);
        ASSERT_EQ(2, lines->model()->rowCount());
        // Rows count from 0, so row 1 is the second line added, which also checks the order.
        EXPECT_EQ(QStringLiteral("Satt inn toptekst 4."), lines->model()->index(1, 0).data().toString());
        saveShot(view, QStringLiteral("frmListDialog.png"));
        auto *close = view.findChild<QPushButton *>();
        EXPECT_EQ(QStringLiteral("&Lukk"), close->text());
        close->click();
    });
    // The form is shown modally, so this returns only after the callback's click has closed it.
    qtPrompt.showForm(list, true);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(list.isUnloaded());
}

} // namespace
} // namespace br

TEST(TillApplication, FailureInAHandlerIsShownAndEndsTheProgram)
{
    br::ScriptedPrompt script;
    br::ScopedPrompt scoped(script);
    script.expectMessage(QStringLiteral("3021 - No current record."), br::MsgResult::OK);
    // With this handler the end of the program arrives as a ProgramEnded exception carrying the
    // exit code, which the test can catch.
    const auto before = br::setEndProgramHandler(br::throwProgramEnded);
    try {
        br::deliverOrEnd([]() -> bool { throw br::DbError(3021, QStringLiteral("No current record.")); });
        // Reached only when deliverOrEnd returns normally, which this error must not allow.
        ADD_FAILURE() << "the program did not end";
    } catch (const br::ProgramEnded &ended) {
        EXPECT_EQ(ended.exitCode, 1);
    }
    br::setEndProgramHandler(before);
    // A handler that does not throw has its own result passed through.
    EXPECT_TRUE(br::deliverOrEnd([] { return true; }));
}

// A database that stayed busy after the operator gave up trying again ends
// only what was being done, never the program.
TEST(TillApplication, ABusyDatabaseIsShownAndTheTillGoesOn)
{
    br::ScriptedPrompt script;
    br::ScopedPrompt scoped(script);
    script.expectMessage(QStringLiteral("3218 - "), br::MsgResult::OK).withIcon(br::MsgIcon::Exclamation);
    const auto before = br::setEndProgramHandler(br::throwProgramEnded);
    // The inner check wants false for the abandoned handler. The outer one catches a ProgramEnded,
    // which the handler set above would throw if the program were ended.
    EXPECT_NO_THROW(EXPECT_FALSE(br::deliverOrEnd([]() -> bool {
        throw br::DbError(br::DbErr::Locked, QStringLiteral("låst"));
    })));
    br::setEndProgramHandler(before);
    script.verify();
}
