/*
 * Remembers in m_gaveLogin whether allow() brought about the login, so that windowClosed() ends no
 * other.
 */
#include "backoffice/AdministratorWrites.h"

#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "core/Login.h"

namespace br {

bool AdministratorWrites::allow()
{
    const bool before = gs().IsAdministrator;
    if (!requireAdministrator())
        return false;
    // Stays set when a later write finds that login still in force.
    if (!before)
        m_gaveLogin = true;
    return true;
}

void AdministratorWrites::windowClosed()
{
    if (m_gaveLogin && gs().IsAdministrator)
        routines::LogOut();
    m_gaveLogin = false;
}

} // namespace br
