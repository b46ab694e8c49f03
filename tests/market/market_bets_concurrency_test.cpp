#include "market/market_bets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

// One thread walks the in-progress list the documented way (betsLock, then
// progressLock, then betFind) while another takes the store lock first and
// then adds and removes entries: ThreadSanitizer's lock-order check sees
// both paths.
TEST(BetStoreConcurrency, InProgressWalkFollowsTheLockOrder)
{
    useMinimum();
    // Entries outlive the store that lists them.
    std::vector<pelkBetsInProgress> entries(20, pelkBetsInProgress(false));
    marketBets store(1, 1);
    for (long long id = 1; id <= 50; ++id) {
        pelkBet* bet = store.betCreate(id);
        bet->selectionId = "1-0";
        bet->price = 3.0;
        bet->size = 5;
        bet->status = 4;
    }
    for (pelkBetsInProgress& entry : entries) {
        entry.active = true;
        entry.selectionId = "1-0";
        entry.price = 3.0;
        entry.size = 5;
        entry.requestedSize = 5;
        store.addInProgress(&entry);
    }

    std::thread walker([&] {
        for (int round = 0; round < 200; ++round) {
            store.lock();
            store.progressLock.lock();
            for (pelkBetsInProgress* entry : store.inProgress)
                store.betFind(entry);
            store.progressLock.unlock();
            store.unlock();
        }
    });
    std::thread storeFirst([&] {
        pelkBetsInProgress extra(false);
        for (int round = 0; round < 200; ++round) {
            store.lock();
            store.betFind(static_cast<long long>(round % 60) + 1, true);
            store.addInProgress(&extra);
            store.removeInProgress(&extra);
            store.unlock();
        }
    });
    walker.join();
    storeFirst.join();
    EXPECT_EQ(store.inProgress.size(), entries.size());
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
