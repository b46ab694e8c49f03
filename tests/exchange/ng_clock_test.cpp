#include "exchange/ng_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/clock.h"
#include "tests/exchange/ng_clock_mode.h"
#include "tests/support/frozen_clock.h"

namespace {

TEST(NgClock, RealModeReadsTheMonotonicClockNotTheCalendar)
{
    FrozenClock calendar(1'000'000);  // a frozen calendar must not matter
    const uint64_t before = static_cast<uint64_t>(pelkClock::monotonicMilliseconds());
    const uint64_t now = ngClock::nowMilliseconds();
    ngClock::takeABreak(0, 20'000);
    const uint64_t later = ngClock::nowMilliseconds();
    EXPECT_GE(now, before);
    EXPECT_GE(later - now, 20u);
    EXPECT_TRUE(ngClock::takeRecordedSleeps().empty());
}

TEST(NgClock, OffsetIsAddedToRealReadingsAndSleepsStayReal)
{
    for (int64_t offset : {int64_t{3'600'000}, int64_t{-5'000}}) {
        OffsetNgClock clock(offset);
        const int64_t before = pelkClock::monotonicMilliseconds();
        const int64_t now = static_cast<int64_t>(ngClock::nowMilliseconds());
        const int64_t after = pelkClock::monotonicMilliseconds();
        EXPECT_GE(now, before + offset);
        EXPECT_LE(now, after + offset);

        const int64_t start = pelkClock::monotonicMilliseconds();
        ngClock::takeABreak(0, 10'000);
        EXPECT_GE(pelkClock::monotonicMilliseconds() - start, 10);
        EXPECT_TRUE(ngClock::takeRecordedSleeps().empty());
    }
    ngClock::useRealTime();
    const int64_t now = static_cast<int64_t>(ngClock::nowMilliseconds());
    EXPECT_LE(now, pelkClock::monotonicMilliseconds());
    EXPECT_GE(now, pelkClock::monotonicMilliseconds() - 1000);
}

// Virtual sleeps move the clock by the length the socket's sleep gives its
// arguments, and are recorded in microseconds.
TEST(NgClock, VirtualSleepsMoveTheClockAndAreRecorded)
{
    VirtualNgClock clock;
    EXPECT_EQ(ngClock::nowMilliseconds(), ngClock::kVirtualStartMilliseconds);

    struct Case {
        int seconds;
        int microseconds;
        int64_t length;
    };
    const std::vector<Case> cases = {
        {0, 33'000, 33'000}, {0, -1, 50'000},         {0, 0, 500},       {-3, 0, 500},
        {-3, 2'000, 2'000},  {2, 500'000, 2'500'000}, {1, 0, 1'000'000}, {0, 500, 500},
    };
    uint64_t expectedUs = ngClock::kVirtualStartMilliseconds * 1000;
    std::vector<int64_t> expectedRecord;
    for (const Case& c : cases) {
        ngClock::takeABreak(c.seconds, c.microseconds);
        expectedUs += static_cast<uint64_t>(c.length);
        expectedRecord.push_back(c.length);
        EXPECT_EQ(ngClock::nowMilliseconds(), expectedUs / 1000)
            << c.seconds << "s " << c.microseconds << "us";
    }
    EXPECT_EQ(ngClock::takeRecordedSleeps(), expectedRecord);
    EXPECT_TRUE(ngClock::takeRecordedSleeps().empty());

    // Setting the mode again restarts the clock and empties the record.
    ngClock::takeABreak(0, 1000);
    ngClock::useVirtualTime(5000);
    EXPECT_EQ(ngClock::nowMilliseconds(), 5000u);
    EXPECT_TRUE(ngClock::takeRecordedSleeps().empty());
}

// Readings wrap as the pacers' unsigned arithmetic expects, from any start.
TEST(NgClock, VirtualClockStartedNearTheTopWrapsToZero)
{
    const uint64_t start = UINT64_MAX - 5;
    VirtualNgClock clock(start);
    EXPECT_EQ(ngClock::nowMilliseconds(), start);
    ngClock::takeABreak(0, 2'500);
    EXPECT_EQ(ngClock::nowMilliseconds(), start + 2);
    ngClock::takeABreak(0, 8'500);
    EXPECT_EQ(ngClock::nowMilliseconds(), 5u);
}

// A virtual sleep costs no real time; a pause before a retry still takes
// about 1 ms each, so a retrying thread leaves room to the holder.
TEST(NgClock, VirtualSleepsReturnAtOnceAndRetriesPause)
{
    VirtualNgClock clock;
    int64_t start = pelkClock::monotonicMilliseconds();
    for (int i = 0; i < 1000; ++i)
        ngClock::takeABreak(0, 18'000);
    // Five hours of virtual sleep; a loaded machine may still take seconds.
    EXPECT_LT(pelkClock::monotonicMilliseconds() - start, 60'000);

    start = pelkClock::monotonicMilliseconds();
    for (int i = 0; i < 50; ++i)
        ngClock::pauseBeforeRetry(0, 18'000);
    EXPECT_GE(pelkClock::monotonicMilliseconds() - start, 50);
    EXPECT_EQ(ngClock::nowMilliseconds(), ngClock::kVirtualStartMilliseconds + 1050 * 18);
    EXPECT_EQ(ngClock::takeRecordedSleeps().size(), 1050u);
}

}  // namespace
