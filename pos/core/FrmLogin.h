#pragma once

#include "form/Form.h"
#include "core/Login.h"

namespace br {

// The login dialog "Pålogging": one password for the administrator or the
// superuser. ShowLogin (Login.h) creates it and shows it modally.
class FrmLogin : public Form
{
public:
    FrmLogin();

    // Index 0 "&Brukernavn:", index 1 "&Passord:".
    BR_CONTROL_ARRAY(Label, lblLabels);
    // Shown greyed out; nothing reads it.
    BR_CONTROL(TextBox, txtUserName);
    BR_CONTROL(TextBox, txtPassword);
    // OK is the default button (Enter), Cancel the cancel button (Escape).
    BR_CONTROL(CommandButton, cmdOK, "OK");
    BR_CONTROL(CommandButton, cmdCancel, "Cancel");

    // Each time the dialog becomes the active window. With no password set
    // for either role, the operator chooses the administrator's (typed
    // twice, masked) and is logged in as the administrator.
    void Form_Activate() override;
    BR_HANDLER(cmdOK_Click);
    BR_HANDLER(cmdCancel_Click);

private:
    void grant(LoginRole role);
    bool chooseAdministratorPassword();
};

} // namespace br
