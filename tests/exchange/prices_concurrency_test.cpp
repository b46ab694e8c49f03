// One market under every book path at once: two price copies, the status
// and traded-volume reads and a background bet-status update, while books
// are published and a view reads ladders and bets under the market lock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "exchange/betfair_ng.h"
#include "tests/exchange/prices_book_fixture.h"

namespace {

using PricesConcurrency = PricesBookTest;

// Book n: a ladder of n % 5 + 1 levels a side and bets whose ids change
// with n, so the store both gains and retires bets.
std::string book(int n)
{
    std::string back, lay;
    for (int level = 0; level <= n % 5; ++level) {
        back += (level ? "," : "") + std::string(R"({"price":)")
                + std::to_string(2.0 - level * 0.02) + R"(,"size":)" + std::to_string(10 + level)
                + "}";
        lay += (level ? "," : "") + std::string(R"({"price":)")
               + std::to_string(2.02 + level * 0.02) + R"(,"size":)" + std::to_string(5 + level)
               + "}";
    }
    const std::string bet = std::to_string(100 + n % 7);
    return R"({"marketId":"1.777001","status":")" + std::string(n % 11 == 0 ? "SUSPENDED" : "OPEN")
           + R"(","betDelay":)" + std::to_string(n % 3 == 0 ? 0 : 5)
           + R"(,"runners":[{"selectionId":11,"ex":{"availableToBack":[)" + back
           + R"(],"availableToLay":[)" + lay + R"(],"tradedVolume":[{"price":2.0,"size":)"
           + std::to_string(n) + R"(}]},"orders":[{"betId":")" + bet
           + R"(","status":"EXECUTABLE","side":"BACK","price":2.0,"size":10,"sizeMatched":4,"sizeRemaining":6}],)"
             R"("matches":[{"betId":")"
           + bet
           + R"(","side":"BACK","price":2.0,"size":4,"matchDate":"2023-11-14T22:13:20.000Z"}]}]})";
}

TEST_F(PricesConcurrency, CopiesReadsAndBetUpdatesLeaveCompleteLaddersAndBets)
{
    publish(book(1));
    std::atomic<bool> stop{false};
    std::atomic<int> copies{0};
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int n = 2; n < 200; ++n)
            publish(book(n));
        stop = true;
    });
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            while (!stop)
                if (copy() == 0)
                    ++copies;
        });
    threads.emplace_back([&] {
        while (!stop) {
            client->getMarketStatus(market.get());
            client->getMarketTradedVolumeCompressed(market.get());
            client->getBetStatus(market->bets.get());
        }
    });
    threads.emplace_back([&] {
        while (!stop) {
            market->lock();
            const pelkRunners& runner = market->runners.at("11-0");
            if (runner.backPrices.size() != runner.backPriceList.size()
                || runner.layPrices.size() != runner.layPriceList.size())
                ++torn;
            market->bets->lock();
            for (const auto& [id, bet] : market->bets->betsById)
                if (bet->size != bet->matchedSize + bet->unmatchedSize)
                    ++torn;
            market->bets->unlock();
            market->unlock();
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_GT(copies.load(), 0);
    EXPECT_EQ(torn.load(), 0);

    // The last book, copied once more, is what the market shows.
    ASSERT_EQ(copy(), 0);
    EXPECT_EQ(market->runners.at("11-0").backPrices.size(), 199u % 5 + 1);
    ASSERT_EQ(market->bets->betsById.size(), 1u);
    EXPECT_EQ(market->bets->betsById.begin()->first, 100 + 199 % 7);
}

}  // namespace
