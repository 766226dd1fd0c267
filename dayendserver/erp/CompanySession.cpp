/*
 * Gives changing calls a common frame: call clears the last error and runs the work, and refuse
 * records what went wrong.
 */
#include "erp/CompanySession.h"

#include "db/DbError.h"

namespace br::erp {

int CompanySession::call(const std::function<int()> &work, bool endsTransactionWhenRefused)
{
    last = {};
    if (injected) {
        const Injected next = *injected;
        // Taken out before the work runs, so the hook affects one call only.
        injected.reset();
        if (next.refuse) {
            last = {next.code, next.text};
            return next.code != 0 ? next.code : -1;
        }
        const int result = work();
        if (result == 0)
            last = {next.code, next.text};
        return result;
    }
    const int result = work();
    if (result != 0 && endsTransactionWhenRefused && inTransaction) {
        db.Rollback();
        inTransaction = false;
    }
    return result;
}

int CompanySession::refuse(int code, const QString &text)
{
    last = {code, text};
    return code != 0 ? code : -1;
}

int CompanySession::requireConnected()
{
    return connected ? 0 : refuse(errors::NotConnected, QStringLiteral("Not connected to a company"));
}

// The br:: is needed, since the bool member inTransaction would otherwise hide the function of
// that name.
void CompanySession::write(const std::function<void()> &work)
{
    // A savepoint inside the company transaction, so a failing write leaves
    // nothing half done in it either.
    br::inTransaction(db, work);
}

} // namespace br::erp
