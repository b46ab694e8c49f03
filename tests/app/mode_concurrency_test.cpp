// Mode switches against threads that use the bet stores in the system lock
// order, and switches racing each other: no deadlock, no race, and the three
// mode flags agree at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "exchange/betfair_ng.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "tests/support/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;

// Gives each test a client made under a temporary HOME. The members go in reverse order, so the
// client's share is dropped before the HOME. The tests join their threads before they return,
// since those threads use the client and locals by reference.
class ModeConcurrency : public ::testing::Test {
protected:
    void SetUp() override { client = pelkBetfairNg::instance(); }
    TempHome home;
    std::shared_ptr<pelkBetfairNg> client;
};

TEST_F(ModeConcurrency, SwitchWhileBetsAreAddedAndWalked)
{
    // The markets come back locked and must be released here, or the threads below would wait on
    // them.
    for (int number = 1; number <= 4; ++number) {
        pelkMarket* market = client->marketFind("test", number, 1, true);
        ASSERT_NE(market, nullptr);
        market->unlock();
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> users;
    for (int t = 0; t < 2; ++t) {
        // The number t is copied because the loop changes it while the thread runs.
        users.emplace_back([&, t] {
            // Thread 0 counts from 1 and thread 1 from 1,000,001, which keeps their bet ids apart.
            long long betId = 1 + t * 1'000'000;
            while (!stop.load()) {
                // The id picks the market in turn: 1 gives market 2, 4 gives market 1.
                pelkMarket* market =
                    client->marketFind("user", 1 + static_cast<int>(betId % 4), 1, false);
                if (!market)
                    continue;
                marketBets& store = *market->bets;
                {
                    // The order is market, bets, progress, positions, tools. The inner block
                    // releases the last four before the market is unlocked; another order could
                    // deadlock against the switch.
                    pelkLockHold bets(store.betsLock);
                    pelkLockHold progress(store.progressLock);
                    store.betCreate(betId++)->status = 3;  // matched: never blocks training
                    store.addInProgress(new pelkBetsInProgress(true));
                    int walked = 0;
                    // Counts entries with a valid marker; a total below the list's size would mean
                    // that a dead entry was still listed.
                    for (pelkBetsInProgress* entry : store.inProgress)
                        walked += entry->marker == pelkBetsInProgress::kValidMarker;
                    EXPECT_EQ(walked, static_cast<int>(store.inProgress.size()));
                    pelkLockHold positions(store.positionsLock);
                    pelkLockHold tools(market->toolsLock);
                }
                market->unlock();
            }
        });
    }
    const auto end = Clock::now() + std::chrono::seconds(1);
    for (int i = 0; Clock::now() < end; ++i) {
        std::string mode = i % 2 ? "trading" : "training";
        EXPECT_EQ(gApp.setOperatingMode(mode), "");
    }
    // Must come before the joins, or the threads would not end.
    stop = true;
    for (std::thread& user : users)
        user.join();
}

TEST_F(ModeConcurrency, OppositeSwitchesLeaveFlagsAgreeing)
{
    pelkMarket* market = client->marketFind("test", 5, 1, true);
    ASSERT_NE(market, nullptr);
    market->unlock();
    std::vector<std::thread> switchers;
    const auto end = Clock::now() + std::chrono::seconds(2);
    // Two threads ask for each mode, so the final mode is left to chance and only agreement can be
    // checked.
    for (int t = 0; t < 4; ++t) {
        switchers.emplace_back([&, t] {
            while (Clock::now() < end) {
                std::string mode = t % 2 ? "trading" : "training";
                gApp.setOperatingMode(mode);
            }
        });
    }
    for (std::thread& switcher : switchers)
        switcher.join();
    // Read after the joins, when no switch is running.
    const bool training = gApp.mTrainingMode.load();
    EXPECT_EQ(client->trainingMode(), training);
    EXPECT_EQ(gBetSimulator.load(), training);
    EXPECT_EQ(gApp.getOperatingMode(), training ? "training" : "trading");
}

// The refusal check walks the cache by position: a market that leaves the
// cache behind the walk must not hide the one after it.
TEST_F(ModeConcurrency, MarketDeletedDuringCheckHidesNoWaitingBet)
{
    pelkMarket* gone = client->marketFind("test", 1, 1, true);  // key "1-1", walked first
    ASSERT_NE(gone, nullptr);
    gone->statusCode = 2;
    gone->unlock();
    // Stays locked by this thread until the market before it is deleted.
    pelkMarket* held = client->marketFind("test", 2, 1, true);  // "2-1": the walk waits here
    ASSERT_NE(held, nullptr);
    pelkMarket* waiting = client->marketFind("test", 3, 1, true);  // "3-1": open, one bet waits
    ASSERT_NE(waiting, nullptr);
    waiting->statusCode = 0;
    // Status 4 is a waiting bet, the one that must cause the refusal.
    waiting->bets->betCreate(77)->status = 4;
    waiting->unlock();

    std::string result;
    std::thread switcher([&] {
        std::string mode = "training";
        result = gApp.setOperatingMode(mode);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the walk reach "2-1"
    // Moves "3-1" from position 2 to position 1, counting from 0. A walk that simply went on from
    // "2-1" to position 2 would miss it.
    client->marketDelete(gone);
    // Must come before the join, as the switcher is waiting for this lock.
    held->unlock();
    switcher.join();
    EXPECT_EQ(result, "You cannot switch to training mode while you have active unmatched bets.");
    EXPECT_EQ(gApp.getOperatingMode(), "trading");
}

}  // namespace
