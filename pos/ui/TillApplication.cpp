#include "TillApplication.h"

#include "Startup.h"

namespace br {

bool deliverOrEnd(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (const std::exception &e) {
        EndWithUnhandledFailure(e);
    }
}

bool TillApplication::notify(QObject *receiver, QEvent *event)
{
    return deliverOrEnd([&] { return QApplication::notify(receiver, event); });
}

} // namespace br
