#include "foundation/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/frozen_clock.h"

// The seconds and microseconds of a timeval come from one reading of the
// clock: a second that turns between two readings must not give a
// microsecond field outside 0..999999.
TEST(Clock, TimevalFieldsComeFromOneReading)
{
    FrozenClock frozen(0);
    pelkClock::freezeAt(1700000000999999LL);
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        while (!stop.load()) {
            pelkClock::freezeAt(1700000000999999LL);
            pelkClock::freezeAt(1700000001000000LL);
        }
    });
    int torn = 0;
    for (int i = 0; i < 2000000 && torn == 0; ++i) {
        const timeval tv = pelkClock::nowTimeval();
        const int64_t us = static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
        if (tv.tv_usec < 0 || tv.tv_usec > 999999
            || (us != 1700000000999999LL && us != 1700000001000000LL))
            ++torn;
    }
    stop.store(true);
    ticker.join();
    EXPECT_EQ(torn, 0);
}
