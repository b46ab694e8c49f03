/*
 * Checks pelkClock against a frozen instant, an offset from real time and the monotonic reading.
 * FrozenClock starts from whole seconds, and freezeAt() then replaces the instant in microseconds.
 */
#include "foundation/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "tests/support/frozen_clock.h"

TEST(Clock, FrozenInstantIsReadInEveryForm)
{
    FrozenClock frozen(1700000000);
    pelkClock::freezeAt(1700000000123456LL);
    EXPECT_EQ(pelkClock::now(), 1700000000);
    EXPECT_EQ(pelkClock::nowMilliseconds(), 1700000000123LL);
    EXPECT_EQ(pelkClock::nowMicroseconds(), 1700000000123456LL);
    const timeval tv = pelkClock::nowTimeval();
    EXPECT_EQ(tv.tv_sec, 1700000000);
    EXPECT_EQ(tv.tv_usec, 123456);
}

TEST(Clock, NegativeFrozenInstantsRoundDown)
{
    FrozenClock frozen(0);
    // One microsecond before the epoch. Cutting toward zero would give second 0; rounding down
    // gives second -1 with 999999 microseconds, and -1000000 + 999999 is -1 again.
    pelkClock::freezeAt(-1);
    EXPECT_EQ(pelkClock::now(), -1);
    EXPECT_EQ(pelkClock::nowMilliseconds(), -1);
    const timeval tv = pelkClock::nowTimeval();
    EXPECT_EQ(tv.tv_sec, -1);
    EXPECT_EQ(tv.tv_usec, 999999);
}

// Bounds read from the same clock as the real time: time() reads the
// kernel's coarse clock, which may lag a tick behind and fail the bound.
static time_t systemSeconds()
{
    using namespace std::chrono;
    return static_cast<time_t>(
        duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

TEST(Clock, OffsetIsAddedToRealTime)
{
    const time_t before = systemSeconds();
    pelkClock::setOffset(3600LL * 1000000);
    const time_t shifted = pelkClock::now();
    // The offset is removed before the last check, which would otherwise see an hour's difference.
    pelkClock::useRealTime();
    const time_t after = systemSeconds();
    EXPECT_GE(shifted, before + 3600);
    EXPECT_LE(shifted, after + 3600);
    EXPECT_LE(pelkClock::now() - after, 1);
}

TEST(Clock, MonotonicIgnoresTheFrozenCalendar)
{
    FrozenClock frozen(1000);
    const int64_t first = pelkClock::monotonicMicroseconds();
    // A real pause of 2 ms, so the strict comparison holds while the calendar stays at 1000.
    timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
    EXPECT_GT(pelkClock::monotonicMicroseconds(), first);
    EXPECT_EQ(pelkClock::now(), 1000);
}
