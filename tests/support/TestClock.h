#pragma once

#include "base/Clock.h"

#include <QElapsedTimer>

#include <utility>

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

// The system's clock moved to another day: it reads `start` plus the real
// time since it was made, and waits in real time. A test whose runs are
// compared with one another (a killed run's files with a whole one's) keeps
// one date while it runs, across midnight too; a process forked from the
// test reads the same clock.
class ShiftedClock : public SystemClock
{
public:
    explicit ShiftedClock(QDateTime start = QDateTime(QDate(2024, 2, 3), QTime(8, 0)))
        : m_start(std::move(start)), m_previous(setClock(this))
    {
        m_since.start();
    }
    ~ShiftedClock() override { setClock(m_previous); }
    ShiftedClock(const ShiftedClock &) = delete;
    ShiftedClock &operator=(const ShiftedClock &) = delete;

    QDateTime now() const override { return m_start.addMSecs(m_since.elapsed()); }

private:
    QDateTime m_start;
    QElapsedTimer m_since;
    Clock *m_previous;
};

// A clock that moves on by `step` seconds at each reading, the program's
// clock while it lives: what reads the clock twice for one moment (a date
// and a time of one record) shows two moments.
class TickingClock : public Clock
{
public:
    TickingClock(QDateTime first, qint64 step) : m_next(std::move(first)), m_step(step), m_previous(setClock(this)) {}
    ~TickingClock() override { setClock(m_previous); }
    TickingClock(const TickingClock &) = delete;
    TickingClock &operator=(const TickingClock &) = delete;

    QDateTime now() const override { return std::exchange(m_next, m_next.addSecs(m_step)); }
    void sleep(double seconds) override { m_next = m_next.addMSecs(static_cast<qint64>(seconds * 1000.0)); }

private:
    mutable QDateTime m_next;
    qint64 m_step;
    Clock *m_previous;
};

} // namespace br
