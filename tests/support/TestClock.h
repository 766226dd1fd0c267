#pragma once

#include "base/Clock.h"

namespace br {

// A settable clock that is the program's clock while it lives; the clock set
// before comes back afterwards.
class TestClock : public SettableClock
{
public:
    explicit TestClock(QDateTime start = QDateTime(QDate(2024, 2, 3), QTime(14, 5, 9)))
        : SettableClock(std::move(start)), m_previous(setClock(this)) {}
    ~TestClock() override { setClock(m_previous); }
    TestClock(const TestClock &) = delete;
    TestClock &operator=(const TestClock &) = delete;

private:
    Clock *m_previous;
};

} // namespace br
