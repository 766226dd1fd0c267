#include "FrmLogin.h"

#include "Database.h"
#include "FrmMain.h"
#include "GlobalState.h"
#include "Login.h"
#include "OperatorPrompt.h"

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
    if (rs->Eof())
        return {Value::null(), Value::null()};
    return {rs->value(0), rs->value(1)};
}

} // namespace

FrmLogin::FrmLogin()
    : FormModel(QStringLiteral("frmLogin")),
      Caption(QString::fromUtf8("Pålogging")),
      txtUserName(this, QStringLiteral("txtUserName")),
      txtPassword(this, QStringLiteral("txtPassword")),
      cmdOK(this, QStringLiteral("cmdOK"), QStringLiteral("OK")),
      cmdCancel(this, QStringLiteral("cmdCancel"), QStringLiteral("Cancel"))
{
    lblLabels.add(0, this, QStringLiteral("lblLabels"), QStringLiteral("&Brukernavn:"), 0);
    lblLabels.add(1, this, QStringLiteral("lblLabels"), QStringLiteral("&Passord:"), 1);
    txtUserName.setEnabled(false);
    txtUserName.setTabIndex(0);
    txtPassword.setTabIndex(1);
    cmdOK.setTabIndex(2);
    cmdCancel.setTabIndex(3);
    cmdOK.onClick = [this] { cmdOK_Click(); };
    cmdCancel.onClick = [this] { cmdCancel_Click(); };
}

void FrmLogin::Form_Activate()
{
    // The questions below activate the dialog again when they close.
    if (m_activating || !isVisible())
        return;
    m_activating = true;
    const StoredPasswords stored = storedPasswords();
    if (isBlankPassword(stored.administrator) && isBlankPassword(stored.superuser)) {
        if (chooseAdministratorPassword())
            grant(Role::Administrator);
        else
            cmdCancel_Click();
    }
    m_activating = false;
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
        if (first->trimmed().isEmpty()) {
            prompt().messageBox(QString::fromUtf8("Passordet kan ikke være blankt."), MsgButtons::OK,
                                MsgIcon::Exclamation, title);
            continue;
        }
        const auto again = prompt().inputBox(QString::fromUtf8("Skriv passordet for administrator en gang til:"),
                                             title, QString(), true);
        if (!again)
            return false;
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
    const QString typed = txtPassword.text();
    const StoredPasswords stored = storedPasswords();
    if (!isBlankPassword(stored.administrator) && PasswordMatches(typed, stored.administrator.toText())) {
        grant(Role::Administrator);
        return;
    }
    if (!isBlankPassword(stored.superuser) && PasswordMatches(typed, stored.superuser.toText())) {
        grant(Role::Superuser);
        return;
    }
    prompt().messageBox(QString::fromUtf8("Oppgitt passord var hverken for superbruker eller administrator.\n"
                                          "Husk at det er forskjell mellom store og små bokstaver."),
                        MsgButtons::OK, MsgIcon::Critical, gs().AppTitle);
    frmMain().ApplyFieldRights();
}

void FrmLogin::cmdCancel_Click()
{
    gs().IsAdministrator = false;
    gs().IsSuperuser = false;
    setVisible(false);
}

void FrmLogin::grant(Role role)
{
    GlobalState &g = gs();
    g.IsAdministrator = role == Role::Administrator;
    g.IsSuperuser = true;

    FrmMain &main = frmMain();
    for (TextBox *field : {&main.tbDescription, &main.tbQty, &main.tbPrice, &main.tbDiscount})
        field->setEnabled(true);
    main.StatusBar.setPanelText(3, role == Role::Administrator ? QStringLiteral("Logget på som SYSTEM")
                                                               : QStringLiteral("Logget på som SUPERBRUKER"));
    main.StatusBar.setPanelBevel(3, Bevel::Inset);
    main.mnuFileLogin.setChecked(true);
    setVisible(false);
}

} // namespace br
