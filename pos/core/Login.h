#pragma once

#include <QString>

namespace br {

// Shows the login dialog modally; the outcome is in gs().IsAdministrator and
// gs().IsSuperuser.
void ShowLogin();
// Ends any login: clears the rights, the status-bar panel and the menu mark,
// and locks again the entry fields the rights string locks.
void LogOut();

// The stored form of a password (never the password itself), and the check of
// a typed password against a stored form.
QString EncodePassword(const QString &password);
bool PasswordMatches(const QString &typed, const QString &stored);

} // namespace br
