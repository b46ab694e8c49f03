// The active-bets maps shared between the reader of current orders and the
// views that clear, rebuild and count them on other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "market/market.h"
#include "tests/exchange/client_fixture.h"

namespace {

using CurrentOrdersConcurrency = ClientTest;

TEST_F(CurrentOrdersConcurrency, ReadsWhileViewsClearRebuildAndCount)
{
    ASSERT_EQ(login(), 0);
    exchange.options(R"({"page_size":2})");
    exchange.markets(R"({"load":[{"marketId":"1.500","book":{"runners":[{"selectionId":11}]}}]})");
    for (int i = 0; i < 5; ++i)
        exchange.orders(
            R"({"place":{"marketId":"1.500","instructions":[{"orderType":"LIMIT","selectionId":11,)"
            R"("side":"BACK","limitOrder":{"size":2,"price":)"
            + std::to_string(20 + i) + R"(,"persistenceType":"LAPSE"}}]}})");
    // The names' fallback finds this market under the active-bets lock.
    pelkMarket* market = client->marketFind("test", 500, 1, true);
    market->set_mName("Followed");
    market->unlock();
    exchange.faults(R"({"op":"listMarketCatalogue","kind":"status","times":1000})");

    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread reader([&] {
        for (int i = 0; i < 10; ++i)
            if (client->getCurrentBets(1) != 0)
                ++failures;
        done = true;
    });
    // The view's refresh: clear, read, regroup, all under the lock.
    std::thread view([&] {
        while (!done) {
            client->lockActiveBets();
            client->activeBets().clear();
            client->activeBetMarkets().clear();
            for (const auto& [id, bet] : client->activeBets())
                client->activeBetMarkets()[bet.marketName] =
                    bfActiveBetMarketsC{bet.marketId, bet.exchangeId};
            client->unlockActiveBets();
        }
    });
    // The account view's count, and a market user taking the market lock.
    std::thread counter([&] {
        while (!done) {
            client->lockActiveBets();
            const size_t bets = client->activeBets().size();
            const size_t markets = client->activeBetMarkets().size();
            client->unlockActiveBets();
            EXPECT_LE(bets, 5u);
            EXPECT_LE(markets, 1u);
            if (pelkMarket* m = client->marketFind("test", 500, 1, false))
                m->unlock();
        }
    });
    reader.join();
    view.join();
    counter.join();
    EXPECT_EQ(failures.load(), 0);

    ASSERT_EQ(client->getCurrentBets(1), 0);
    client->lockActiveBets();
    EXPECT_EQ(client->activeBets().size(), 5u);
    for (const auto& [id, bet] : client->activeBets())
        EXPECT_EQ(bet.marketName, "Followed");
    client->unlockActiveBets();
}

}  // namespace
