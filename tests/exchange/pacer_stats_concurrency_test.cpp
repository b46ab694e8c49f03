// The call-rate figures a view reads while a caller sleeps in a pacer: they
// come at once, never after the sleep, and are the figures of the calls
// before it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "exchange/market_throttle.h"
#include "exchange/ng_clock.h"
#include "exchange/throttle.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs `ask` while a thread sleeps in `sleeper` (started first); true when
// `ask` returned before that sleep ended.
template <typename Sleep, typename Ask>
bool answeredDuringTheSleep(Sleep sleeper, Ask ask, std::chrono::milliseconds into)
{
    std::atomic<bool> slept{false};
    std::thread sleeping([&] {
        sleeper();
        slept = true;
    });
    // The sleeper is inside its sleep well before this ends.
    std::this_thread::sleep_for(into);
    ask();
    const bool before = !slept.load();
    sleeping.join();
    return before;
}

TEST(PacerStats, APacerAnswersWhileItsCallerSleeps)
{
    // One call a second: its first wait sleeps a whole second, holding the
    // pacer.
    ngMarketThrottleAPI pacer(9, 1, 1001);
    int calls = -1;
    double average = -1;
    EXPECT_TRUE(answeredDuringTheSleep([&] { pacer.wait(); },
                                       [&] { pacer.getStats(calls, average); },
                                       std::chrono::milliseconds(150)));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(average, 0);
    // What the wait set after its sleep is read as before: the average goes
    // half way to the interval in whole seconds.
    pacer.getStats(calls, average);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(average, 0.5);
}

// A market's book pacer reserved by the price loop: its second reservation
// sleeps the rest of 200 ms holding the pacer; the figures of the market
// still come at once, and so do those of the global pacer while a call
// about no market sleeps in it.
TEST(PacerStats, TheThrottleAnswersWhileABookCallSleeps)
{
    ngThrottle throttle;
    throttle.waitForTimeSlot("listMarketBook", "", 0, 42);  // builds the market's pacers
    int calls = -1;
    double average = -1;
    Clock::duration took{};
    EXPECT_TRUE(
        answeredDuringTheSleep([&] { throttle.waitForTimeSlot("listMarketBook", "", 0, 42); },
                               [&] {
                                   const auto start = Clock::now();
                                   throttle.getStats(42, calls, average);
                                   throttle.getStats(0, calls, average);
                                   took = Clock::now() - start;
                               },
                               std::chrono::milliseconds(40)));
    EXPECT_LT(took, std::chrono::milliseconds(100));
}

}  // namespace
