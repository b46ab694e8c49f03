// Pacing on the real clock with several threads. Only lower bounds are
// asserted: a loaded machine may make every call later, never earlier.
#include "exchange/throttle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "exchange/ng_clock.h"

namespace {

struct Grant {
    uint64_t at;
    long market;
    std::string operation;
};

// Grants sorted by time; each pair of neighbours at least `gap` apart.
void expectSpacedBy(std::vector<uint64_t> times, uint64_t gap, const std::string& what)
{
    std::sort(times.begin(), times.end());
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], gap) << what << ", grants " << i - 1 << " and " << i;
}

TEST(PacingThreads, TwoPollersOfOneBookAreAtLeast200MsApart)
{
    ngThrottle throttle;
    std::mutex lock;
    std::vector<uint64_t> grants;
    std::vector<std::thread> pollers;
    for (int t = 0; t < 2; ++t) {
        pollers.emplace_back([&] {
            for (int i = 0; i < 3; ++i) {
                const uint64_t at = throttle.waitForTimeSlot("listMarketBook", "", 0, 17);
                std::lock_guard guard(lock);
                grants.push_back(at);
            }
        });
    }
    for (std::thread& poller : pollers)
        poller.join();
    ASSERT_EQ(grants.size(), 6u);
    expectSpacedBy(grants, 200, "one market's book");
    EXPECT_EQ(throttle.findPacer(17, "listMarketBook")->snapshot().totalCalls, 6u);
}

// Eight threads over ten market numbers and the calls about no market: the
// global pacer spaces every grant by its interval, each market pacer the
// grants of its market and operation by its own.
TEST(PacingThreads, EightThreadsKeepEveryInterval)
{
    const std::vector<std::pair<std::string, uint64_t>> operations = {
        {"listMarketBook", 200}, {"updateOrders", 100}, {"listMarketCatalogue", 200}};
    ngThrottle throttle;
    std::mutex lock;
    std::vector<Grant> grants;
    const uint64_t end = ngClock::nowMilliseconds() + 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (unsigned step = t; ngClock::nowMilliseconds() < end; step += 7) {
                // Market 0 (calls about no market) now and then.
                const long market = step % 11;
                const std::string& operation = operations[step % operations.size()].first;
                const uint64_t at = throttle.waitForTimeSlot(operation, "", 0, market);
                std::lock_guard guard(lock);
                grants.push_back({at, market, operation});
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    ASSERT_GE(grants.size(), 8u);
    std::vector<uint64_t> all;
    std::map<std::pair<long, std::string>, std::vector<uint64_t>> byPacer;
    for (const Grant& grant : grants) {
        all.push_back(grant.at);
        byPacer[{grant.market, grant.operation}].push_back(grant.at);
    }
    expectSpacedBy(all, 33, "global");
    for (const auto& [key, times] : byPacer) {
        const auto pacer = throttle.findPacer(key.first, key.second);
        ASSERT_NE(pacer, nullptr);
        expectSpacedBy(times, pacer->interval(), key.second + " of " + std::to_string(key.first));
    }
}

// Dropping a market while others pace it and read its statistics: the
// pacers they hold stay valid (the sanitizers watch), and each call after a
// drop builds new pacers.
TEST(PacingThreads, DropMarketRacesPacingAndStats)
{
    ngThrottle throttle;
    std::atomic<bool> stop{false};
    std::atomic<int> paced{0};
    std::vector<std::thread> threads;
    for (const char* operation : {"listMarketBook", "updateOrders"}) {
        threads.emplace_back([&, operation] {
            while (!stop.load()) {
                throttle.waitForTimeSlot(operation, "", 0, 5);
                ++paced;
            }
        });
    }
    threads.emplace_back([&] {
        while (!stop.load()) {
            int calls = 0;
            double average = 0;
            throttle.getStats(5, calls, average);
            EXPECT_GE(calls, 0);
            EXPECT_GE(average, 0.0);
            std::this_thread::yield();
        }
    });
    threads.emplace_back([&] {
        while (!stop.load()) {
            throttle.dropMarket(5);
            ngClock::takeABreak(0, 5'000);
        }
    });
    ngClock::takeABreak(1, 500'000);
    stop.store(true);
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_GE(paced.load(), 2);
    throttle.dropMarket(5);
    throttle.waitForTimeSlot("listMarketBook", "", 0, 5);
    EXPECT_GT(throttle.findPacer(5, "listMarketBook")->id(), 1012);
}

}  // namespace
