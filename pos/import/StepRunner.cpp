/*
 * Settles what becomes of a failed step: it is recorded first, then passed over, waited out or put
 * to the operator, as the policy in force says. The two policies at the end differ only in the
 * pause on the lock count.
 */
#include "import/StepRunner.h"

#include "base/Helpers.h"
#include "core/ShowError.h"
#include "db/DbError.h"

#include <algorithm>

namespace br {

void StepRunner::handle(const NumberedError &e)
{
    // Recorded before the quiet test, so failures() and firstDiskFailure() also cover what a quiet
    // stretch passes over.
    ++m_failures;
    if (m_firstDiskFailure.isEmpty()
        && (e.number() == DbErr::DiskFull || e.number() == DbErr::DiskError || e.number() == DbErr::NoWriteAccess))
        m_firstDiskFailure = QString::number(e.number()) + QStringLiteral(" - ") + e.description();
    if (m_quiet > 0)
        return;
    const int number = e.number();
    if (std::find(m_policy.passedOver.begin(), m_policy.passedOver.end(), number) != m_policy.passedOver.end())
        return;
    if (number == DbErr::LockCountExceeded && m_policy.pauseOnLockCount) {
        // The engine's lock count frees itself after a while; the step is
        // given up all the same.
        Pause(2);
        return;
    }
    if (m_beforeQuestion)
        m_beforeQuestion();
    if (m_policy.report)
        m_policy.report(e);
    else
        ShowError(e);
    if (m_afterQuestion)
        m_afterQuestion();
}

ErrorPolicy fullImportPolicy()
{
    return {{DbErr::NoSuchItem, DbErr::NoCurrentRow}, true, {}};
}

ErrorPolicy updatePolicy()
{
    return {{DbErr::NoSuchItem, DbErr::NoCurrentRow}, false, {}};
}

} // namespace br
