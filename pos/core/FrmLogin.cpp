/*
 * Logs the operator in by password and keeps the two rights flags in gs(). OK compares the typed
 * text with both stored passwords; a match goes through grant, which sets the flags, tells the
 * main window and hides the dialog. Cancel clears both flags and hides it. While neither role has
 * a password, activation asks for an administrator's password first and ends in one of the same
 * two ways.
 */
#include "core/FrmLogin.h"

#include "core/CoreRoutines.h"
#include "db/Database.h"
#include "core/GlobalState.h"
#include "core/Login.h"
#include "prompt/OperatorPrompt.h"

namespace br {

namespace {

struct StoredPasswords
{
    Value administrator;
    Value superuser;
};

// Read afresh at each use: the settings dialog may have changed them.
StoredPasswords storedPasswords()
{
    auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT AdministratorPWD, SuperuserPWD FROM Options"),
                                     std::vector<Value>{}, dbOpenSnapshot);
    // With no row in Options there is no field to read, so both roles come back as Null.
    if (rs->Eof())
        return {Value::null(), Value::null()};
    return {rs->value(0), rs->value(1)};
}

} // namespace

FrmLogin::FrmLogin() : Form(QStringLiteral("frmLogin"), QString::fromUtf8("Pålogging"))
{
    lblLabels.add(0, QStringLiteral("&Brukernavn:"));
    lblLabels.add(1, QStringLiteral("&Passord:"));
    txtUserName.setEnabled(false);
    txtPassword.setPasswordChar(QLatin1Char('*'));
    // Each label stands before its box, so its access letter leads there
    // (the user name's, disabled, on to the password).
    int tab = 0;
    for (Control *c : std::initializer_list<Control *>{&lblLabels[0], &txtUserName, &lblLabels[1], &txtPassword,
                                                       &cmdOK, &cmdCancel})
        c->setTabIndex(tab++);
    setDefaultButton(&cmdOK);
    setCancelButton(&cmdCancel);
    connectHandlers();
    // The password field has the focus when the dialog opens.
    moveFocus(&txtPassword);
}

void FrmLogin::Form_Activate()
{
    const StoredPasswords stored = storedPasswords();
    // One stored password, for either role, is enough to skip the choice and leave the dialog
    // waiting for a login.
    if (isBlankPassword(stored.administrator) && isBlankPassword(stored.superuser)) {
        if (chooseAdministratorPassword())
            grant(LoginRole::Administrator);
        else
            cmdCancel_Click();
    }
}

bool FrmLogin::chooseAdministratorPassword()
{
    const QString title = gs().AppTitle;
    for (;;) {
        const auto first = prompt().inputBox(
            QString::fromUtf8("Det er ikke satt passord for administrator eller superbruker.\n"
                              "Velg et passord for administrator:"),
            title, QString(), true);
        if (!first)
            return false;
        // The trim serves this test alone: three spaces are refused, while " ab" keeps its space
        // when compared and stored.
        if (first->trimmed().isEmpty()) {
            prompt().messageBox(QString::fromUtf8("Passordet kan ikke være blankt."), MsgButtons::OK,
                                MsgIcon::Exclamation, title);
            continue;
        }
        const auto again = prompt().inputBox(QString::fromUtf8("Skriv passordet for administrator en gang til:"),
                                             title, QString(), true);
        if (!again)
            return false;
        // A mismatch starts over from the first question, since either entry may hold the slip.
        if (*again != *first) {
            prompt().messageBox(QString::fromUtf8("Passordene var ikke like. Prøv igjen."), MsgButtons::OK,
                                MsgIcon::Exclamation, title);
            continue;
        }
        gs().db->Execute(QStringLiteral("UPDATE Options SET AdministratorPWD = ?"), {Value(EncodePassword(*first))},
                         dbFailOnError);
        return true;
    }
}

void FrmLogin::cmdOK_Click()
{
    // Both passwords are checked at once, on two cores, so either login
    // waits for one hash; the administrator's wins when both match.
    const StoredPasswords stored = storedPasswords();
    // The position in the list decides the role, 0 for administrator and 1 for superuser, so its
    // order must agree with the test below.
    const std::optional<std::size_t> match =
        firstMatchingPassword(txtPassword.text(), {stored.administrator.toText(), stored.superuser.toText()});
    if (match) {
        grant(*match == 0 ? LoginRole::Administrator : LoginRole::Superuser);
        return;
    }
    // A failed try leaves the dialog open and both rights flags as they were.
    prompt().messageBox(QString::fromUtf8("Oppgitt passord var hverken for superbruker eller administrator.\n"
                                          "Husk at det er forskjell mellom store og små bokstaver."),
                        MsgButtons::OK, MsgIcon::Critical, gs().AppTitle);
    routines::ApplyFieldRights();
}

void FrmLogin::cmdCancel_Click()
{
    // This also takes away rights from an earlier login.
    gs().IsAdministrator = false;
    gs().IsSuperuser = false;
    setVisible(false);
}

void FrmLogin::grant(LoginRole role)
{
    GlobalState &g = gs();
    // An administrator gets both flags, a superuser just IsSuperuser. They are set before
    // ShowLoginState so that what it runs finds the new rights.
    g.IsAdministrator = role == LoginRole::Administrator;
    g.IsSuperuser = true;
    routines::ShowLoginState(role);
    setVisible(false);
}

} // namespace br
