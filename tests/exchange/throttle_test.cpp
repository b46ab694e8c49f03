// Pacing on the virtual client clock: every sleep a call takes is recorded,
// so the waits are exact and no test sleeps for real.
#include "exchange/throttle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "exchange/ng_clock.h"
#include "tests/exchange/ng_clock_mode.h"

namespace {

using Sleeps = std::vector<int64_t>;

class Pacing : public ::testing::Test {
protected:
    uint64_t pace(const std::string& operation, long market)
    {
        return throttle.waitForTimeSlot(operation, "", 0, market);
    }

    VirtualNgClock clock;  // before the throttle: its pacers read it when built
    ngThrottle throttle;
};

// An operation without a pacer meets the global pacer alone (30 a second):
// a whole interval when idle or never called, the rest of the interval when
// called within it, but never less than 18 ms.
TEST_F(Pacing, GlobalPacerWaitsTheRestOfItsIntervalAtLeast18Ms)
{
    struct Step {
        const char* what;
        int64_t idleMs;
        Sleeps sleeps;
    };
    const std::vector<Step> steps = {
        {"first call", 0, {33}},
        {"5 ms after the last", 5, {28}},
        {"32 ms after the last", 32, {18}},
        {"one interval after the last", 33, {}},
        {"after a second of idleness", 1000, {33}},
    };
    for (const Step& step : steps) {
        clock.advance(step.idleMs);
        const uint64_t before = ngClock::nowMilliseconds();
        const uint64_t granted = pace("noSuchOperation", 7);
        const Sleeps sleeps = clock.sleepsMs();
        EXPECT_EQ(sleeps, step.sleeps) << step.what;
        int64_t slept = 0;
        for (int64_t ms : sleeps)
            slept += ms;
        EXPECT_EQ(granted, before + slept) << step.what;
    }
    EXPECT_EQ(throttle.findPacer(7, "noSuchOperation"), nullptr);
}

TEST_F(Pacing, FirstCallAboutNoMarketWaitsForItsPacerThenTheGlobalOne)
{
    pace("getAccountFunds", 0);
    EXPECT_EQ(clock.sleepsMs(), (Sleeps{50, 33}));
}

// A first reservation counts the last call 200 ms back.
TEST_F(Pacing, FirstReservationWaitsByRate)
{
    const std::vector<std::pair<int, Sleeps>> cases = {{5, {}}, {10, {100}}, {20, {50}}};
    for (const auto& [rate, sleeps] : cases) {
        ngMarketThrottleAPI pacer(7, rate, 1);
        const uint64_t granted = pacer.waitForTimeSlot(ngMarketThrottleAPI::kReserve);
        EXPECT_EQ(granted, ngClock::nowMilliseconds());
        EXPECT_EQ(clock.sleepsMs(), sleeps) << rate << " a second";
        EXPECT_TRUE(pacer.snapshot().reserved);
    }
}

TEST_F(Pacing, PacersAreBuiltPerMarketWithTheirRatesAndIds)
{
    const std::vector<std::pair<std::string, int>> rates = {
        {"listMarketCatalogue", 5}, {"listMarketBook", 5},    {"listMarketProfitandLoss", 5},
        {"placeOrders", 10},        {"cancelOrders", 10},     {"replaceOrders", 10},
        {"updateOrders", 10},       {"listCurrentOrders", 5}, {"getAccountFunds", 5},
        {"getAccountDetails", 5},   {"listEvents", 5},        {"listClearedOrders", 5},
    };
    EXPECT_EQ(throttle.globalPacer().id(), 1000);
    EXPECT_EQ(throttle.globalPacer().interval(), 33u);

    int nextId = 1001;
    for (long market : {42L, 0L, -3L}) {
        EXPECT_EQ(throttle.findPacer(market, "listMarketBook"), nullptr);
        pace("placeOrders", market);
        for (const auto& [operation, rate] : rates) {
            const auto pacer = throttle.findPacer(market, operation);
            ASSERT_NE(pacer, nullptr) << operation;
            const int expected = market < 1 ? 20 : rate;
            EXPECT_EQ(pacer->callsPerSecond(), expected) << operation << " of " << market;
            EXPECT_EQ(pacer->interval(), 1000u / expected) << operation;
            EXPECT_EQ(pacer->marketNumber(), market);
            EXPECT_EQ(pacer->id(), nextId++) << operation;
        }
    }
}

TEST_F(Pacing, CallsOfOneMarketAndOperationKeepTheirIntervalOthersDoNot)
{
    pace("listMarketBook", 7);
    EXPECT_EQ(clock.sleepsMs(), (Sleeps{33}));
    pace("listMarketBook", 7);
    EXPECT_EQ(clock.sleepsMs(), (Sleeps{200, 33}));
    pace("updateOrders", 7);  // its own pacer: first reservation at 10 a second
    EXPECT_EQ(clock.sleepsMs(), (Sleeps{100, 33}));
    pace("listMarketBook", 8);
    EXPECT_EQ(clock.sleepsMs(), (Sleeps{33}));
}

// A holder that never stamps keeps the next caller retrying in 18 ms steps
// until the reservation is older than 2000 ms; the holder's late stamp is
// still recorded.
TEST_F(Pacing, StaleReservationIsBrokenByTheNextCaller)
{
    pace("listMarketBook", 7);
    const auto pacer = throttle.findPacer(7, "listMarketBook");
    ASSERT_NE(pacer, nullptr);
    const std::optional<uint64_t> held = pacer->tryReserve();
    ASSERT_TRUE(held);
    const uint64_t reserved = *held;
    clock.sleepsMs();

    pace("listMarketBook", 7);
    // The reservation dates from before its own 200 ms wait, so the caller
    // is refused while 200 + 18 k <= 2000: k = 0..100.
    Sleeps expected(101, 18);
    expected.push_back(33);
    EXPECT_EQ(clock.sleepsMs(), expected);

    const uint64_t totalBefore = pacer->snapshot().totalCalls;
    const double averageBefore = pacer->snapshot().average;
    EXPECT_EQ(pacer->waitForTimeSlot(reserved + 5), reserved + 5);
    const ngMarketThrottleAPI::Snapshot after = pacer->snapshot();
    EXPECT_EQ(after.totalCalls, totalBefore + 1);
    EXPECT_EQ(after.lastTime, reserved + 5);
    EXPECT_FALSE(after.reserved);
    // Its grant is older than the breaker's stamp: its wait is unknown, so
    // the average is left alone rather than wrapped to some 1.8e19 ms.
    EXPECT_EQ(after.average, averageBefore);
}

// The named requests take any time as a time, 0 and 1 included.
TEST_F(Pacing, StampOfAnyTimeIsACall)
{
    ngMarketThrottleAPI pacer(7, 5, 1);
    ASSERT_TRUE(pacer.tryReserve());
    EXPECT_FALSE(pacer.tryReserve());
    for (uint64_t t : {uint64_t{1}, uint64_t{0}, ngClock::nowMilliseconds()}) {
        EXPECT_EQ(pacer.stamp(t), t);
        EXPECT_EQ(pacer.snapshot().lastTime, t);
        EXPECT_FALSE(pacer.snapshot().reserved);
    }
    EXPECT_EQ(pacer.snapshot().totalCalls, 3u);
    EXPECT_EQ(clock.sleepsMs(), Sleeps{});
}

TEST_F(Pacing, ReservationWithinTwoSecondsIsBusy)
{
    ngMarketThrottleAPI pacer(7, 5, 1);
    ASSERT_NE(pacer.waitForTimeSlot(ngMarketThrottleAPI::kReserve), ngMarketThrottleAPI::kBusy);
    clock.advance(2000);
    EXPECT_EQ(pacer.waitForTimeSlot(ngMarketThrottleAPI::kReserve), ngMarketThrottleAPI::kBusy);
    clock.advance(1);
    const uint64_t broken = pacer.waitForTimeSlot(ngMarketThrottleAPI::kReserve);
    EXPECT_EQ(broken, ngClock::nowMilliseconds());
    EXPECT_FALSE(pacer.snapshot().reserved);
    EXPECT_EQ(clock.sleepsMs(), Sleeps{});
}

// Six book polls of one market: the sixth rolls both windows, so each
// reports the five calls of its first second; the market's average follows
// the 33 ms global waits by halves, the global one stays 0.
TEST_F(Pacing, StatsGiveTheLastCompletedSecondAndTheAverageWait)
{
    int calls = -1;
    double average = -1;
    throttle.getStats(9, calls, average);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(average, 0.0);
    EXPECT_EQ(throttle.findPacer(9, "listMarketBook"), nullptr) << "the look-up creates no pacers";

    for (int i = 0; i < 6; ++i)
        pace("listMarketBook", 9);
    throttle.getStats(9, calls, average);
    EXPECT_EQ(calls, 5);
    EXPECT_DOUBLE_EQ(average, 32.484375);  // 16.5, 24.75, 28.875, 30.9375, 31.96875, ...
    throttle.getStats(0, calls, average);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(average, 0.0);
}

TEST_F(Pacing, DroppedMarketGetsNewPacersWithHigherIds)
{
    pace("listMarketBook", 7);
    pace("listMarketBook", 8);
    const auto old = throttle.findPacer(7, "listMarketBook");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->id(), 1002);

    throttle.dropMarket(7);
    throttle.dropMarket(12345);  // never paced: nothing happens
    EXPECT_EQ(throttle.findPacer(7, "listMarketBook"), nullptr);
    EXPECT_NE(throttle.findPacer(8, "listMarketBook"), nullptr);
    EXPECT_EQ(old->snapshot().totalCalls, 1u) << "a pacer looked up before the drop stays valid";

    pace("listMarketBook", 7);
    const auto fresh = throttle.findPacer(7, "listMarketBook");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->id(), 1026);  // after 1001..1024 of markets 7 and 8
    EXPECT_EQ(fresh->snapshot().totalCalls, 1u);
}

// A global grant after the clock's readings wrapped is still later than the
// reservation it follows: its wait counts in the average.
TEST(PacingAcrossTheWrap, StampAfterTheClockWrappedCountsItsWait)
{
    VirtualNgClock clock(UINT64_MAX - 19);
    ngThrottle throttle;
    // No wait for the reservation at 5 a second; the global pacer's first
    // call waits 33 ms, past the top.
    EXPECT_EQ(throttle.waitForTimeSlot("listMarketBook", "", 0, 7), 13u);
    EXPECT_EQ(clock.sleepsMs(), (Sleeps{33}));
    const ngMarketThrottleAPI::Snapshot pacer = throttle.findPacer(7, "listMarketBook")->snapshot();
    EXPECT_EQ(pacer.lastTime, 13u);
    EXPECT_EQ(pacer.totalCalls, 1u);
    EXPECT_DOUBLE_EQ(pacer.average, 16.5);
}

TEST(PacerRate, BelowOneCallPerSecondIsRefused)
{
    EXPECT_THROW(ngMarketThrottleAPI(1, 0, 1), std::invalid_argument);
    EXPECT_THROW(ngMarketThrottleAPI(1, -5, 1), std::invalid_argument);
}

}  // namespace
