#include "Clock.h"
#include "TestClock.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <functional>

using namespace br;

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double wallSecondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(Clock, SystemSleepWaitsWithoutSpinning)
{
    SystemClock system;
    const double cpuBefore = cpuSeconds();
    const double wall = wallSecondsOf([&] { system.sleep(0.2); });
    const double cpu = cpuSeconds() - cpuBefore;
    EXPECT_GE(wall, 0.19);
    EXPECT_LT(wall, 5.0);
    // A busy wait would burn about the whole 0.2 s.
    EXPECT_LT(cpu, 0.1);

    EXPECT_LT(wallSecondsOf([&] { system.sleep(0); system.sleep(-3); }), 0.1);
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
