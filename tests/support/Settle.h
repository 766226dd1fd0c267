#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

namespace br {

// Lets the windows finish what they left for later: a short wait, then every
// pass of the event loop until one finds nothing to do. A widget's later work
// comes in steps (an event posted, a zero timer that starts another, a layout
// that asks for a paint), and on a busy machine a fixed wait may run none of
// it.
inline void settle(int waitMs = 20)
{
    QTest::qWait(waitMs);
    QElapsedTimer spent;
    spent.start();
    while (QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents) && spent.elapsed() < 2000)
        QCoreApplication::sendPostedEvents();
}

} // namespace br
