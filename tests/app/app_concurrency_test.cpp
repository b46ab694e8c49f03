/*
 * Races eight threads into one shared timer over fifty rounds and checks that exactly one of them
 * is told the interval has passed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/simple_timer.h"
#include "tests/support/frozen_clock.h"

namespace {

// Callers that race past the interval together: exactly one refreshes.
TEST(SimpleTimerConcurrency, OneOfManyRacingCallersSeesTheElapse)
{
    constexpr int kThreads = 8;
    FrozenClock clock(1'700'000'000);
    SimpleTimer timer;
    for (int round = 0; round < 50; ++round) {
        // The timer elapses only when more than 120 s have gone by, so steps of 121 s make every
        // round start with one elapse due.
        clock.set(1'700'000'000 + round * 121);
        std::atomic<int> ready{0};
        std::atomic<int> elapsed{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&] {
                ++ready;
                // Spinning until all eight have arrived makes their calls overlap.
                while (ready.load() < kThreads) {
                }
                if (timer.elapsed())
                    ++elapsed;
            });
        for (auto& t : threads)
            t.join();
        ASSERT_EQ(elapsed.load(), 1) << "round " << round;
    }
}

}  // namespace
