#include "market/market_bets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "market/market.h"
#include "market/market_services.h"

namespace {

constexpr double kMinimum = 2.0;

void useMinimum()
{
    pelkMarketServices::installExchange(nullptr, nullptr, [] { return kMinimum; });
}

}  // namespace

// Placements at 1000 add allowances while views spend them: every
// allowance is spent exactly once and none goes below zero.
TEST(BetStoreConcurrency, AllowancesRaceWithChecks)
{
    useMinimum();
    gBetAtMax = 0;
    constexpr int kPlacements = 2000;
    std::atomic<int> shown{0};
    std::atomic<bool> placing{true};

    std::thread placer([&] {
        for (int i = 0; i < kPlacements; ++i)
            ++gBetAtMax;
        placing = false;
    });
    std::vector<std::thread> viewers;
    for (int t = 0; t < 3; ++t) {
        viewers.emplace_back([&] {
            while (placing || gBetAtMax.load() > 0) {
                pelkBet bet;
                bet.price = 1000;
                bet.size = kMinimum;
                if (bet.isOK2Display())
                    ++shown;
                EXPECT_GE(gBetAtMax.load(), 0);
            }
        });
    }
    placer.join();
    for (std::thread& viewer : viewers)
        viewer.join();
    EXPECT_EQ(shown.load(), kPlacements);
    EXPECT_EQ(gBetAtMax.load(), 0);
}

// The library's paths that take more than one lock run against each other:
// a walk of the in-progress list the documented way (betsLock, then
// progressLock, betFind and a tool look-up for each entry), clear() under
// the market lock, and the two cancels. ThreadSanitizer's lock-order check
// fails the test when any of them takes its locks out of the written order.
TEST(BetStoreConcurrency, MultiLockPathsFollowTheLockOrder)
{
    useMinimum();
    pelkMarket market(1, 1);
    marketBets& store = *market.bets;
    for (long long id = 1; id <= 50; ++id) {
        pelkBet* bet = store.betCreate(id);
        bet->selectionId = "1-0";
        bet->price = 3.0;
        bet->size = 5;
        bet->status = 4;
    }
    const auto addEntry = [&store] {
        auto* entry = new pelkBetsInProgress(true);  // the store owns it
        entry->active = true;
        entry->selectionId = "1-0";
        entry->price = 3.0;
        entry->size = 5;
        entry->requestedSize = 5;
        store.addInProgress(entry);
    };
    const auto addTool = [&market](const char* runner) {
        auto* tool = new pelkBetTools();
        tool->mSelectionId = runner;
        tool->mInProgress.active = true;
        market.addTool(tool);
        market.bets->addInProgress(&tool->mInProgress);
    };

    for (int i = 0; i < 5; ++i)
        addEntry();

    // The order check needs each path once; the rounds make them overlap.
    constexpr int kRounds = 200;
    std::thread walker([&] {
        for (int round = 0; round < kRounds; ++round) {
            store.lock();
            store.progressLock.lock();
            for (pelkBetsInProgress* entry : store.inProgress)
                store.betFind(entry);
            market.toolFind("L1");
            store.progressLock.unlock();
            store.unlock();
        }
    });
    std::thread clearer([&] {
        for (int round = 0; round < kRounds; ++round) {
            market.lock("clearer");
            store.clear();
            for (int i = 0; i < 5; ++i)
                addEntry();
            market.unlock("clearer");
        }
    });
    std::thread canceller([&] {
        for (int round = 0; round < kRounds; ++round) {
            addTool("1-0");
            addTool("2-0");
            market.cancelSelectionTools("1-0");
            market.cancelTools();
        }
    });
    walker.join();
    clearer.join();
    canceller.join();
    EXPECT_TRUE(market.tools.empty());
    EXPECT_EQ(store.inProgress.size(), 5u);
}

// Threads creating the same ids at once get one record per id.
TEST(BetStoreConcurrency, CreationIsOnePerId)
{
    marketBets store(1, 1);
    std::vector<std::vector<pelkBet*>> seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (long long id = 1; id <= 500; ++id)
                seen[t].push_back(store.betFind(id, true));
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(store.betsById.size(), 500u);
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(seen[t], seen[0]);
}
