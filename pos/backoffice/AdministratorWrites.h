#pragma once

namespace br {

// The administrator right of a window that writes to the database and
// outlives the login it was opened under: each write asks for the right as
// it happens (requireAdministrator), and a login given for a write ends when
// the window closes. A login that was in force before stays.
class AdministratorWrites
{
public:
    AdministratorWrites() = default;
    ~AdministratorWrites() = default;
    AdministratorWrites(const AdministratorWrites &) = delete;
    AdministratorWrites &operator=(const AdministratorWrites &) = delete;

    // True when the administrator is logged in, after a login when needed.
    bool allow();
    // The window closes: logs out a login that allow() asked for.
    void windowClosed();

private:
    bool m_gaveLogin = false;
};

} // namespace br
