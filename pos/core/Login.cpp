/*
 * Login state lives in two flags of gs(), which the gate reads again once the modal dialog has
 * closed.
 */
#include "core/Login.h"

#include "core/CoreRoutines.h"
#include "core/FrmLogin.h"
#include "core/GlobalState.h"
#include "prompt/OperatorPrompt.h"

namespace br {

void ShowLogin()
{
    FrmLogin login;
    login.Show(true);
}

void LogOut()
{
    GlobalState &g = gs();
    g.IsAdministrator = false;
    g.IsSuperuser = false;
    routines::ShowLoginState(LoginRole::None);
}

bool requireAdministrator()
{
    if (gs().IsAdministrator)
        return true;
    routines::ShowLogin();
    if (gs().IsAdministrator)
        return true;
    // A superuser login made in the dialog does not pass and is cleared too.
    routines::LogOut();
    return false;
}

} // namespace br
