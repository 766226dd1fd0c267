/*
 * Hands out one replaceable, program-wide clock whose default reads the system time and blocks the
 * calling thread to sleep.
 */
#include "base/Clock.h"

#include <chrono>
#include <thread>
#include <utility>

namespace br {

namespace {
SystemClock systemClock;
Clock *currentClock = &systemClock;
} // namespace

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

void SystemClock::sleep(double seconds)
{
    if (seconds <= 0)
        return;
    wait(seconds);
}

void SystemClock::wait(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

Clock &clock()
{
    return *currentClock;
}

Clock *setClock(Clock *c)
{
    // A null argument becomes the system clock, so clock() can dereference the pointer unchecked.
    return std::exchange(currentClock, c ? c : &systemClock);
}

} // namespace br
