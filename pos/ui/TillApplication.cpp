#include "tillui/TillApplication.h"

#include "db/DbError.h"
#include "core/GlobalState.h"
#include "prompt/OperatorPrompt.h"
#include "core/Startup.h"

namespace br {

bool deliverOrEnd(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (const DbError &e) {
        // A busy database the operator gave up on: what the step stored is
        // whole or not there, and the till goes on.
        if (e.number() != DbErr::Locked)
            EndWithUnhandledFailure(e);
        msgBox(QStringLiteral("%1 - %2").arg(e.number()).arg(e.description()), MsgIcon::Exclamation, gs().AppTitle);
        return false;
    } catch (const std::exception &e) {
        EndWithUnhandledFailure(e);
    }
}

bool TillApplication::notify(QObject *receiver, QEvent *event)
{
    return deliverOrEnd([&] { return QApplication::notify(receiver, event); });
}

} // namespace br
