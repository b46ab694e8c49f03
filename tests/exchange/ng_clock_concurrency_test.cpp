/*
 * Checks that threads can share the exchange clock, whose mode, virtual time and record of sleeps
 * are common to all callers. One test has four threads sleep on virtual time and compares the sums
 * once all have joined; the other changes the mode under three threads that keep reading and
 * sleeping.
 */
#include "exchange/ng_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/exchange/ng_clock_mode.h"

namespace {

// Sleeps of several threads on the virtual clock all move it and are all
// recorded.
TEST(NgClockThreads, VirtualSleepsOfManyThreadsAddUp)
{
    VirtualNgClock clock;
    constexpr int kThreads = 4;
    constexpr int kSleeps = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < kSleeps; ++i)
                ngClock::takeABreak(0, 18'000);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // 4 x 40 sleeps of 18 ms make 2,880 ms; an update lost between threads would leave less.
    EXPECT_EQ(ngClock::nowMilliseconds(),
              ngClock::kVirtualStartMilliseconds + kThreads * kSleeps * 18);
    const std::vector<int64_t> sleeps = ngClock::takeRecordedSleeps();
    EXPECT_EQ(sleeps, std::vector<int64_t>(kThreads * kSleeps, 18'000));
}

// Modes switched by one thread while others read and sleep.
TEST(NgClockThreads, ModeSwitchesWhileOthersReadAndSleep)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                EXPECT_GT(ngClock::nowMilliseconds(), 0u);
                ngClock::takeABreak(0, 500);
            }
            ngClock::takeRecordedSleeps();
        });
    }
    for (int i = 0; i < 200; ++i) {
        switch (i % 3) {
        case 0: ngClock::useVirtualTime(); break;
        case 1: ngClock::setOffset(i * 1000); break;
        default: ngClock::useRealTime(); break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop.store(true);
    for (std::thread& thread : threads)
        thread.join();
    // The last round, 199, set an offset of 199,000 ms, which would otherwise stay in force after
    // this test.
    ngClock::useRealTime();
}

}  // namespace
