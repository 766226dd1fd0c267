#include "base/Clock.h"
#include "TestClock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace br;

namespace {

// The system clock with its thread wait noted instead of done.
class NotedWaits : public SystemClock
{
public:
    std::vector<double> waits;

protected:
    void wait(double seconds) override { waits.push_back(seconds); }
};

} // namespace

TEST(Clock, SystemSleepIsOneWaitOfTheThreadNotABusyLoop)
{
    NotedWaits system;
    system.sleep(0.2);
    system.sleep(0);
    system.sleep(-3);
    EXPECT_EQ(system.waits, std::vector<double>{0.2});
}

TEST(Clock, TestClockIsTheProgramsClockWhileItLives)
{
    const QDateTime start(QDate(2024, 12, 31), QTime(23, 59, 30));
    {
        TestClock outer(start);
        EXPECT_EQ(br::clock().now(), start);
        br::clock().sleep(45.5); // sleeping on a test clock only moves it on
        EXPECT_EQ(br::clock().now(), QDateTime(QDate(2025, 1, 1), QTime(0, 0, 15, 500)));
        {
            TestClock inner;
            EXPECT_EQ(&br::clock(), &inner);
        }
        EXPECT_EQ(&br::clock(), &outer);
    }
    EXPECT_NE(dynamic_cast<SystemClock *>(&br::clock()), nullptr);
}
