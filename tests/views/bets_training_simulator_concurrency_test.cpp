// The bets views in training mode with the simulator itself behind the
// cancel-all entry: the standalone view on a market that closes and opens
// again, and one ladder's deltas, while the simulator places, copies its
// bets into the store and cancels, and the exchange client's update
// retires bets under betsLock alone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "market/bet_tools.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "sim/simulator.h"
#include "tests/views/views_fixture.h"
#include "tests/views/views_services.h"
#include "views/market_views.h"

namespace {

constexpr int kMarket = 7106;

class BetsTrainingSimulatorConcurrency : public ViewsTest {
protected:
    void TearDown() override
    {
        ViewsApp::setTrainingFlag(false);
        pelkMarketServices::installSimulatorOrders(nullptr, nullptr, nullptr, nullptr);
        ViewsTest::TearDown();
    }
};

TEST_F(BetsTrainingSimulatorConcurrency, TrainingViewsBesideTheSimulatorAndRetiredBets)
{
    simulator::instance();  // installs its entries
    ViewsApp::setWallet(100000);
    pelkMarket* market = follow(kMarket);
    ASSERT_NE(market, nullptr);
    market->set_mName("Race 1");
    market->numberOfWinners = 1;
    market->inPlayText = "false";
    market->displayOrder = {{0, "11-0"}, {1, "22-0"}};
    for (const char* key : {"11-0", "22-0"}) {
        pelkRunners& runner = market->runners[key];
        runner.set_selectionId(key);
        runner.backPrices = {{2.0, 30}, {1.5, 10}};
        runner.layPrices = {{2.5, 20}, {4.0, 5}};
    }
    market->ladders[0].putRunner("11-0", "Alpha", "");
    std::shared_ptr<pelkMarket> hold = market->keepAlive();
    market->unlock();
    ViewsApp::setTrainingFlag(true);

    std::atomic<bool> stop{false};
    std::thread views([&] {
        bool closed = false;
        while (!stop.load()) {
            pelkMarket* live = client->marketFind("view", kMarket, 1, false);
            if (live == nullptr)
                continue;
            closed = !closed;
            live->statusCode = closed ? pelkMarket::kStatusClosed : 0;
            ovviews::getLadderBets(live, &live->ladders[0], true);
            live->unlock();
            ovviews::getBets(std::to_string(kMarket), "1", nullptr);
        }
    });
    std::thread retirer([&] {
        while (!stop.load()) {
            marketBets& store = *hold->bets;
            pelkLockHold bets(store.betsLock);
            if (!store.betsById.empty())
                store.retireBet(store.betsById.begin()->first);
        }
    });
    // The views thread closes the market every other turn, and a closed
    // market refuses training bets at once: on a loaded machine all 150
    // tries of both workers can fall while it sleeps closed. So the workers
    // go on, up to a deadline, until at least one bet has landed.
    std::atomic<int> placed{0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto more = [&](int i) {
        return i < 150 || (placed.load() == 0 && std::chrono::steady_clock::now() < deadline);
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < 2; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; more(i); ++i) {
                pelkBetTools tool;
                tool.mMarketId = kMarket;
                tool.mExchangeId = 1;
                tool.mSelectionId = (i + t) % 2 ? "11-0" : "22-0";
                tool.mSide = i % 2;
                tool.mPrice = i % 3 ? 2.0 : 3.0;
                tool.mStake = 2;
                tool.mPersistence = 1;
                if (pelkMarketServices::placeSimulatedBet(tool))
                    ++placed;
                else
                    std::this_thread::yield();
                pelkMarketServices::simulatedBetStatus(*hold->bets);
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    stop = true;
    views.join();
    retirer.join();

    EXPECT_GT(placed.load(), 0);
    pelkMarket* live = client->marketFind("test", kMarket, 1, false);
    ASSERT_NE(live, nullptr);
    live->statusCode = 0;
    const std::string reply = ovviews::getBets("", "", live);
    live->unlock();
    EXPECT_TRUE(parses("<r>" + reply + "</r>")) << reply;
}

}  // namespace
