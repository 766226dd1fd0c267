#pragma once

#include "base/Password.h"
#include "base/Value.h"

#include <QByteArray>
#include <QString>

namespace br {

// Who is logged in.
enum class LoginRole { None, Superuser, Administrator };

// Shows the login dialog modally; the outcome is in gs().IsAdministrator and
// gs().IsSuperuser.
void ShowLogin();
// Ends any login: clears the rights, the status-bar panel and the menu mark,
// and sets the entry fields by the rights string (when it has six characters).
void LogOut();

// The gate of the back-office actions that only the administrator may run:
// asks for the login when the administrator is not logged in. False, and
// logged out, when the operator did not log in as the administrator.
bool requireAdministrator();

} // namespace br
