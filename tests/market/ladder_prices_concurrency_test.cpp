#include "market/ladder_prices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Four threads look up interleaved on-tick and off-tick prices with the
// cache, each repeating prices so that cache hits and refreshes mix; every
// answer must equal the uncached one.
TEST(LadderPricesConcurrency, CachedLookUpsMatchUncachedUnderThreads)
{
    const ladderPrices& ladder = ladderPrices::shared();
    std::vector<double> prices;
    for (int i = 0; i < kLadderSteps; ++i) {
        prices.push_back(lPrices[i]);
        prices.push_back(lPrices[i] - 0.004);
        prices.push_back(lPrices[i] + 0.003);
    }
    prices.push_back(0.0);
    prices.push_back(1500.0);

    std::vector<int> expected;
    for (const double price : prices)
        expected.push_back(ladder.getIndex(price, false));

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (std::size_t k = 0; k < prices.size(); ++k) {
                    const std::size_t at = (k * (t + 1) + round) % prices.size();
                    for (int repeat = 0; repeat < 2; ++repeat)
                        if (ladder.getIndex(prices[at], true) != expected[at])
                            ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
