#pragma once

#include <QDateTime>

#include <utility>

namespace br {

// The one source of time. Tests set a clock of their own.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Waits the given seconds without using the processor.
    virtual void sleep(double seconds) = 0;
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override;
    // One wait of the thread; nothing for no time or less.
    void sleep(double seconds) override;

protected:
    // Blocks the thread (a steady clock, so a change of the wall clock does
    // not shorten or stretch it).
    virtual void wait(double seconds);
};

// A clock that stands still until it is set or advanced; sleep advances it.
class SettableClock : public Clock
{
public:
    explicit SettableClock(QDateTime start = QDateTime(QDate(2024, 2, 3), QTime(14, 5, 9)))
        : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    void sleep(double seconds) override { advance(seconds); }
    void set(const QDateTime &now) { m_now = now; }
    void advance(double seconds) { m_now = m_now.addMSecs(static_cast<qint64>(seconds * 1000.0)); }

private:
    QDateTime m_now;
};

// The program's clock: the system clock unless a test has set another.
Clock &clock();
// nullptr returns to the system clock. Returns the clock set before.
Clock *setClock(Clock *clock);

} // namespace br
