#pragma once

#include "Controls.h"
#include "FormModel.h"

#include <QString>

namespace br {

// The login dialog "Pålogging": one password for the administrator or the
// superuser. ShowLogin (Login.h) creates it and shows it modally.
class FrmLogin : public FormModel, public ControlContainer
{
public:
    FrmLogin();

    QString Caption;

    // Index 0 "&Brukernavn:", index 1 "&Passord:".
    ControlArray<Label> lblLabels;
    // Shown greyed out; nothing reads it.
    TextBox txtUserName;
    // Typed characters show as PasswordChar.
    TextBox txtPassword;
    static constexpr char16_t PasswordChar = u'*';
    // OK is the default button (Enter), Cancel the cancel button (Escape).
    CommandButton cmdOK;
    CommandButton cmdCancel;

    // Each time the dialog becomes the active window. With no password set
    // for either role, the operator chooses the administrator's (typed
    // twice, masked) and is logged in as the administrator.
    void Form_Activate();
    void cmdOK_Click();
    void cmdCancel_Click();

private:
    enum class Role { Administrator, Superuser };
    void grant(Role role);
    bool chooseAdministratorPassword();

    bool m_activating = false;
};

} // namespace br
