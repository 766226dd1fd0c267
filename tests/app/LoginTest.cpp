/*
 * Checks that a typed password gives the right role, and that the role shows in the global rights
 * flags, the main window's status panel and menu mark, and the entry fields. The tests put
 * password hashes or blanks in the Options table where they need them, queue the prompts they
 * expect, then drive a dialog directly or let ShowLogin open a scripted one. Prompts must be
 * queued before the call that raises them. The flags and the main window are shared program state,
 * so the fixture resets the window around each test.
 */
#include "core/FrmLogin.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "core/Login.h"
#include "ScriptedPrompt.h"
#include "TillDatabase.h"
#include "app/TillRoutines.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace br {
namespace {

using test::T;

// Few iterations keep the tests quick; the form names its own count.
QString quickHash(const QString &password)
{
    return EncodePassword(password, 1000);
}

const QString WrongPassword = T("Oppgitt passord var hverken for superbruker eller administrator.\n"
                                "Husk at det er forskjell mellom store og små bokstaver.");

class LoginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bindTillRoutines();
        resetFrmMain();
        gs().AppTitle = QStringLiteral("Butikk for TEST");
    }
    void TearDown() override { resetFrmMain(); }

    void setPasswords(const QString &administrator, const QString &superuser)
    {
        // The values are stored as given, so callers pass hashes, or a blank for a password that
        // is not set.
        till.db().Execute(QStringLiteral("UPDATE Options SET AdministratorPWD = ?, SuperuserPWD = ?"),
                          {Value(administrator), Value(superuser)}, dbFailOnError);
    }

    // The operator types a password and presses OK in a shown dialog.
    void typeAndOK(FrmLogin &login, const QString &typed)
    {
        login.txtPassword.setText(typed);
        login.cmdOK_Click();
    }

    QString panel3() { return frmMain().StatusBar.panel(3).text; }

    test::TillDatabase till;
    ScriptedPrompt script;
    // Must come after script, which it refers to: members are destroyed in reverse order, so the
    // scope is gone before its script.
    ScopedPrompt scope{script};
};

struct PasswordCase
{
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    const char *administrator; // "" for blank
    const char *superuser;
    const char *typed;
    int role; // 0 refused, 1 superuser, 2 administrator
};

class LoginPasswordTest : public LoginTest, public ::testing::WithParamInterface<PasswordCase>
{
};

TEST_P(LoginPasswordTest, TypedPasswordGivesItsRole)
{
    const PasswordCase c = GetParam();
    // A blank administrator password is stored as one space, a blank superuser password as an
    // empty QString; an empty box must match neither.
    setPasswords(*c.administrator ? quickHash(T(c.administrator)) : QStringLiteral(" "),
                 *c.superuser ? quickHash(T(c.superuser)) : QString());
    if (c.role == 0)
        script.expectMessage(WrongPassword, MsgResult::OK).withIcon(MsgIcon::Critical).withTitle(gs().AppTitle);

    FrmLogin login;
    login.setVisible(true);
    // With at least one password set, activation must not ask for a new one, so no input is queued
    // here.
    login.Form_Activate();
    typeAndOK(login, T(c.typed));
    script.verify();

    // Role 2 sets both flags, role 1 only the superuser's, role 0 neither.
    EXPECT_EQ(c.role == 2, gs().IsAdministrator);
    EXPECT_EQ(c.role >= 1, gs().IsSuperuser);
    EXPECT_EQ(c.role == 0, login.isVisible());
    EXPECT_EQ(c.role != 0, frmMain().mnuFileLogin.checked());
    EXPECT_EQ(c.role == 2   ? QStringLiteral("Logget på som SYSTEM")
              : c.role == 1 ? QStringLiteral("Logget på som SUPERBRUKER")
                            : QString(),
              panel3());
    if (c.role != 0)
        EXPECT_EQ(Bevel::Inset, frmMain().StatusBar.panel(3).bevel);
    else
        EXPECT_EQ(T(c.typed), login.txtPassword.text());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginPasswordTest,
    ::testing::Values(PasswordCase{"Administrator", "Sjef", "Vakt", "Sjef", 2},
                      PasswordCase{"Superuser", "Sjef", "Vakt", "Vakt", 1},
                      PasswordCase{"OtherCase", "Sjef", "Vakt", "sjef", 0},
                      PasswordCase{"TrailingBlank", "Sjef", "Vakt", "Sjef ", 0},
                      PasswordCase{"SamePasswordIsTheAdministrators", "Felles", "Felles", "Felles", 2},
                      PasswordCase{"EmptyBoxWithBlankAdministrator", "", "Vakt", "", 0},
                      PasswordCase{"EmptyBoxWithBlankSuperuser", "Sjef", "", "", 0},
                      PasswordCase{"AdministratorWithBlankSuperuser", "Sjef", "", "Sjef", 2},
                      PasswordCase{"Norwegian", "Blåbærsyltetøy", "Vakt", "Blåbærsyltetøy", 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LoginTest, FirstRunChoosesTheAdministratorPasswordTypedTwiceMasked)
{
    setPasswords(QStringLiteral(" "), QString());
    // The handler runs inside ShowLogin, and its Form_Activate raises the questions queued below,
    // so the form stands first.
    script.expectForm<FrmLogin>(QStringLiteral("frmLogin"), [](FrmLogin &login) { login.Form_Activate(); }).modal();
    // Three rounds: the spaces are refused before any repeat is asked; Ny1 and Ny2 differ, so the
    // choice starts over from the first question; the last pair matches and is stored.
    script.expectInput(T("Velg et passord for administrator:"), QStringLiteral("   ")).masked().withTitle(gs().AppTitle);
    script.expectMessage(T("Passordet kan ikke være blankt."), MsgResult::OK);
    script.expectInput(T("Velg et passord for administrator:"), QStringLiteral("Ny1")).masked();
    script.expectInput(T("en gang til"), QStringLiteral("Ny2")).masked();
    script.expectMessage(T("Passordene var ikke like."), MsgResult::OK);
    script.expectInput(T("Velg et passord for administrator:"), QStringLiteral("Ny1")).masked();
    script.expectInput(T("en gang til"), QStringLiteral("Ny1")).masked();

    ShowLogin();
    script.verify();
    EXPECT_TRUE(gs().IsAdministrator);
    EXPECT_EQ(QStringLiteral("Logget på som SYSTEM"), panel3());

    // The chosen password is stored hashed and opens the next login.
    const QString stored = till.scalar("SELECT AdministratorPWD FROM Options").toText();
    EXPECT_TRUE(PasswordMatches(QStringLiteral("Ny1"), stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("Ny1")));

    LogOut();
    script.expectForm<FrmLogin>(QStringLiteral("frmLogin"), [this](FrmLogin &login) {
        login.Form_Activate();
        typeAndOK(login, QStringLiteral("Ny1"));
    });
    ShowLogin();
    EXPECT_TRUE(gs().IsAdministrator);
}

TEST_F(LoginTest, FirstRunCancelledGrantsNothing)
{
    // Set beforehand to show that cancelling takes a right away, not just that it grants none.
    gs().IsSuperuser = true;
    script.expectForm<FrmLogin>(QStringLiteral("frmLogin"), [](FrmLogin &login) { login.Form_Activate(); });
    script.expectInput(T("Velg et passord for administrator:"), std::nullopt).masked();
    ShowLogin();
    script.verify();
    EXPECT_FALSE(gs().IsAdministrator);
    EXPECT_FALSE(gs().IsSuperuser);
    EXPECT_TRUE(till.scalar("SELECT AdministratorPWD FROM Options").isNull());
}

TEST_F(LoginTest, CancelClearsTheRightsAndLeavesTheMarks)
{
    setPasswords(quickHash(QStringLiteral("Sjef")), QString());
    gs().IsAdministrator = true;
    gs().IsSuperuser = true;
    // Set by hand as an administrator login leaves them, so the checks below cannot pass on a
    // fresh window's defaults.
    frmMain().StatusBar.setPanelText(3, QStringLiteral("Logget på som SYSTEM"));
    frmMain().mnuFileLogin.setChecked(true);

    script.expectForm<FrmLogin>(QStringLiteral("frmLogin"), [](FrmLogin &login) {
        login.Form_Activate();
        login.cmdCancel.click();
    });
    ShowLogin();
    EXPECT_FALSE(gs().IsAdministrator);
    EXPECT_FALSE(gs().IsSuperuser);
    EXPECT_EQ(QStringLiteral("Logget på som SYSTEM"), panel3());
    EXPECT_TRUE(frmMain().mnuFileLogin.checked());
}

TEST_F(LoginTest, RightsStringLocksTheEntryFieldsOutsideALogin)
{
    setPasswords(quickHash(QStringLiteral("Sjef")), QString());
    FrmMain &main = frmMain();
    // Order in every vector below: description, quantity, price, discount.
    auto states = [&] {
        return std::vector<bool>{main.tbDescription.enabled(), main.tbQty.enabled(), main.tbPrice.enabled(),
                                 main.tbDiscount.enabled()};
    };
    const std::vector<bool> locked{false, false, false, false};
    const std::vector<bool> open{true, true, true, true};

    // The second to fifth characters are 1, and all four fields lock.
    gs().ColumnFlags = QStringLiteral("011110");
    LogOut();
    EXPECT_EQ(locked, states());
    EXPECT_EQ(QString(), panel3());
    EXPECT_FALSE(main.mnuFileLogin.checked());

    FrmLogin login;
    login.setVisible(true);
    typeAndOK(login, QStringLiteral("Sjef"));
    // The rights string is still 011110: an administrator's login overrides it.
    EXPECT_EQ(open, states());

    script.expectMessage(WrongPassword, MsgResult::OK);
    FrmLogin again;
    again.setVisible(true);
    typeAndOK(again, QStringLiteral("feil"));
    // The refused attempt applies the rights string again, locking the fields that the earlier
    // login had opened.
    EXPECT_EQ(locked, states());

    // One character per field: "0" opens, "1" locks.
    gs().ColumnFlags = QStringLiteral("010100");
    LogOut();
    // The second and fourth characters lock description and price; quantity and discount open. The
    // extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((std::vector<bool>{false, true, false, true}), states());

    // A rights string of another length changes no field anywhere.
    gs().ColumnFlags = QStringLiteral("1111");
    LogOut();
    // Applied, 1111 would lock all four fields; the earlier pattern stays, so four characters
    // instead of six are passed over.
    EXPECT_EQ((std::vector<bool>{false, true, false, true}), states());
    script.expectMessage(WrongPassword, MsgResult::OK);
    FrmLogin third;
    third.setVisible(true);
    typeAndOK(third, QStringLiteral("feil"));
    // A refused password takes the same path as logging out: the string of the wrong length leaves
    // the fields alone here too.
    EXPECT_EQ((std::vector<bool>{false, true, false, true}), states());
    script.verify();
}

} // namespace
} // namespace br
