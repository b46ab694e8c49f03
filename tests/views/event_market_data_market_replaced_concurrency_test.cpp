// Two windows poll lists naming a market twice while a third thread takes
// that market out of the cache and puts a fresh one in its place: every
// reply well formed, no report under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "exchange/betfair_ng.h"
#include "exchange/closed_markets.h"
#include "market/market.h"
#include "tests/views/event_market_data_fixture.h"

namespace {

using EventMarketDataMarketReplacedConcurrency = EventPollTest;

// Only 502 is replaced; 501 stays cached, so each list mixes a lasting market with one that may
// vanish at any moment.
TEST_F(EventMarketDataMarketReplacedConcurrency, MarketReplacedBetweenPolls)
{
    addMarket(kMarket);
    addMarket(502);
    std::atomic<bool> stop{false};
    std::atomic<int> malformed{0};
    std::atomic<int> polls{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w)
        threads.emplace_back([&, w] {
            Poll p;
            // 4294967797 is 2^32 + 501, so an entry narrowed to 32 bits would come out as 501.
            p.list = w == 0 ? "501,502,501" : "502,501,502,4294967797";
            p.ladderMarket = w == 0 ? kMarket : 502;
            p.uniqueId = w == 0 ? "A" : "B";
            for (int i = 0; !stop.load(); ++i) {
                p.delta = i % 3 != 0;
                if (!parses(poll(p)))
                    ++malformed;
                ++polls;
            }
        });
    threads.emplace_back([&] {
        while (!stop.load()) {
            pelkMarket* market = client->marketFind("replace", 502, 1, false);
            if (market != nullptr) {
                // out keeps the removed market alive to the end of this block, so the unlock
                // through the raw pointer below still has an object to work on.
                std::shared_ptr<pelkMarket> out = client->marketRemove(market);
                if (out)
                    client->closedMarketList().marketAppend(out);
                market->unlock();
            }
            // A poll may have created 502 again in the gap, as polling a listed market that is not
            // cached does; this then finds that one. It is filled before the unlock.
            pelkMarket* fresh = client->marketFind("replace", 502, 1, true);
            if (fresh != nullptr) {
                fillCatalogue(*fresh);
                fresh->eventShown = true;
                fresh->unlock();
            }
        }
    });

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end && polls.load() < 400)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(malformed.load(), 0);
    // Zero malformed replies would also hold with no polls at all, so at least three must have
    // run.
    EXPECT_GT(polls.load(), 2);
}

}  // namespace
