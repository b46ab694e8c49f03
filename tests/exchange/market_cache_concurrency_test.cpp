// The market cache under threads: look-ups racing a logout's deletions,
// markets held or awaited across their deletion, one market per key however
// many threads create it, and a client's end with markets and pollers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "exchange/market_poller.h"
#include "exchange/market_retirement.h"
#include "market/market.h"
#include "tests/exchange/client_fixture.h"

namespace {

using MarketCacheThreads = ClientTest;

// Deletes every market in the map as the logout does: walk, release, delete.
void deleteAll(pelkBetfairNg& client)
{
    while (pelkMarket* market = client.marketAt("logout", 0)) {
        market->unlock("logout");
        client.marketDelete(market);
    }
}

}  // namespace

TEST_F(MarketCacheThreads, LookUpsRaceALogoutThatDeletesEveryMarket)
{
    const long liveBefore = ngMarketRetirement::live();
    std::atomic<bool> stop{false};
    std::atomic<long> lookUps{0};
    std::vector<std::thread> users;
    for (int t = 0; t < 4; ++t)
        users.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) {
                pelkMarket* market = client->marketFind("user", 1 + (i + t) % 12, 1, true);
                if (!market)
                    continue;
                market->totalMatched += 1;  // under its lock
                market->lastBookMs = i;
                if (i % 3 == 0) {
                    // A nested look-up of a market it holds.
                    pelkMarket* again =
                        client->marketFindAndLock("user", market->marketId, 1, false);
                    if (again)
                        again->unlock();
                }
                market->unlock("user");
                ++lookUps;
            }
        });
    std::thread logout([&] {
        // 200 passes, each after the users have made a few more look-ups, so
        // the race is exercised however slowly the users start or run (a
        // loaded machine under a sanitizer); only a hang of a minute ends it
        // short.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int pass = 0; pass < 200; ++pass) {
            const long seen = lookUps;
            while (lookUps < seen + 10 && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            if (std::chrono::steady_clock::now() >= giveUp)
                break;
            deleteAll(*client);
            ngMarketRetirement::reap();
        }
    });
    logout.join();
    stop = true;
    for (std::thread& user : users)
        user.join();
    EXPECT_GE(lookUps.load(), 2000);
    deleteAll(*client);
    ngMarketRetirement::reap();
    EXPECT_EQ(client->marketCount(), 0u);
    EXPECT_EQ(ngMarketRetirement::live(), liveBefore);
}

TEST_F(MarketCacheThreads, AMarketHeldAcrossItsDeletionLivesUntilUnlocked)
{
    const long liveBefore = ngMarketRetirement::live();
    std::atomic<pelkMarket*> held{nullptr};
    std::atomic<bool> deleted{false};
    std::atomic<bool> used{false};
    std::thread holder([&] {
        pelkMarket* market = client->marketFind("holder", 50, 1, true);
        held = market;
        while (!deleted)
            std::this_thread::yield();
        // Still ours to use until we unlock it.
        market->totalMatched = 12.5;
        market->catalogueOrder[1] = "11-0";
        used = market->totalMatched == 12.5 && market->isRetired();
        market->unlock("holder");
    });
    while (!held)
        std::this_thread::yield();
    client->marketDelete(held);
    EXPECT_EQ(client->marketCount(), 0u);
    EXPECT_EQ(ngMarketRetirement::reap(), 0u);
    EXPECT_EQ(ngMarketRetirement::live(), liveBefore + 1);
    deleted = true;
    holder.join();
    EXPECT_TRUE(used);
    EXPECT_EQ(ngMarketRetirement::reap(), 1u);
    EXPECT_EQ(ngMarketRetirement::live(), liveBefore);
}

TEST_F(MarketCacheThreads, ALookUpWaitingForAMarketBeingDeletedGetsItAlive)
{
    const long liveBefore = ngMarketRetirement::live();
    pelkMarket* market = client->marketFind("owner", 60, 1, true);
    std::atomic<bool> started{false};
    int waiterResult = 0;
    pelkMarket* waited = nullptr;
    std::thread waiter([&] {
        started = true;
        waited = client->marketFind("waiter", 60, 1, false);  // blocks on our lock
        if (waited)
            waiterResult = waited->getMarket();  // retired by now: -6, unlocked
    });
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it block in the lock
    client->marketDelete(market);
    ngMarketRetirement::reap();  // held by us and awaited: kept
    EXPECT_EQ(ngMarketRetirement::live(), liveBefore + 1);
    market->unlock("owner");
    waiter.join();
    ASSERT_EQ(waited, market);
    EXPECT_EQ(waiterResult, -6);
    EXPECT_EQ(ngMarketRetirement::reap(), 1u);
    EXPECT_EQ(ngMarketRetirement::live(), liveBefore);
}

TEST_F(MarketCacheThreads, ThreadsCreatingOneKeyBuildOneMarket)
{
    const long liveBefore = ngMarketRetirement::live();
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<pelkMarket*> found(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (ready < kThreads)
                std::this_thread::yield();
            found[static_cast<size_t>(t)] = client->marketFind("creator", 70, 1, true);
            if (found[static_cast<size_t>(t)])
                found[static_cast<size_t>(t)]->unlock();
        });
    for (std::thread& thread : threads)
        thread.join();
    for (pelkMarket* market : found)
        EXPECT_EQ(market, found[0]);
    EXPECT_EQ(client->marketCount(), 1u);
    EXPECT_EQ(ngMarketRetirement::live(), liveBefore + 1);
}

TEST_F(MarketCacheThreads, AnEndedClientInUseElsewhereBuildsNoClientWhenItGoes)
{
    const long built = pelkBetfairNg::clientsBuilt();
    const long liveBefore = ngMarketRetirement::live();
    std::shared_ptr<pelkBetfairNg> elsewhere = client;
    client->marketFind("test", 80, 1, true)->unlock();
    pelkMarket* closing = client->marketFind("test", 81, 1, true);
    closing->statusCode = pelkMarket::kStatusClosed;
    closing->unlock();
    client->closedMarketList().marketAppend(client->marketRemove(closing));
    std::shared_ptr<ngMarket> poller = client->bookPoller(80, 1, true);
    client.reset();
    pelkBetfairNg::terminate();
    std::thread user([&, held = std::move(elsewhere)]() mutable {
        pelkMarket* market = held->marketFind("user", 80, 1, false);
        if (market)
            market->unlock();
        int slot = -1;
        poller->getCurrentMarketBook(slot);
        held.reset();  // the ended client goes here
    });
    user.join();
    poller.reset();
    EXPECT_EQ(pelkBetfairNg::clientsBuilt(), built);
    EXPECT_EQ(ngMarketRetirement::live(), liveBefore);
}
