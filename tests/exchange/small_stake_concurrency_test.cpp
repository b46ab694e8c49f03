// Small-stake calls running their steps on one market while book polls
// run the bet-status update on its store (reading the entries' bet ids and
// deadlines that every step writes), a thread walks the in-progress list,
// and another reads the instructions' small-stake flag and stake under the
// market lock as the tools tick does.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/exchange/order_batches_fixture.h"
#include "tests/exchange/store_traffic.h"

namespace {

using SmallStakeConcurrency = OrderBatchTest;

TEST_F(SmallStakeConcurrency, StepsBesideThePollsTheWalkAndTheTick)
{
    pelkMarket* market = follow();
    ASSERT_NE(market, nullptr);
    delayOrders(0.01, 1000);
    std::mutex listLock;  // guards `seen`, the tools the reader may look at
    std::vector<pelkBetTools*> seen;
    std::vector<std::unique_ptr<pelkBetTools>> own;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::atomic<bool> done{false};
    std::thread placer([&] {
        for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
            std::vector<pelkBetTools*> batch;
            for (int i = 0; i < 3; ++i) {
                auto tool = std::make_unique<pelkBetTools>();
                tool->mMarketId = kMarket;
                tool->mExchangeId = 1;
                tool->mSelectionId = "12-0";
                tool->mSide = i % 2;
                tool->mStake = 0.5 + 0.25 * i;
                tool->mPrice = 4.0 + 0.1 * (round % 5);
                tool->mPlaceStatus = pelkOrderStatus::queued;
                tool->mSmallStake = true;
                market->lock();
                market->bets->addInProgress(&tool->mInProgress);
                market->unlock();
                batch.push_back(tool.get());
                std::lock_guard hold(listLock);
                seen.push_back(tool.get());
                own.push_back(std::move(tool));
            }
            client->placeBetsNewSmall(batch);
        }
    });
    std::thread tick([&] {
        double sum = 0;
        while (!done) {
            std::vector<pelkBetTools*> tools;
            {
                std::lock_guard hold(listLock);
                tools = seen;
            }
            market->lock();
            for (pelkBetTools* tool : tools)
                sum += tool->mSmallStake ? tool->mStake : 0;
            market->unlock();
            std::this_thread::yield();
        }
        EXPECT_GE(sum, 0);
    });
    StoreTraffic traffic(client, market);
    placer.join();
    done = true;
    tick.join();
    traffic.stop();

    for (const auto& tool : own) {
        EXPECT_FALSE(tool->mSmallStake);
        EXPECT_EQ(tool->mInProgress.deadline, 0);
        EXPECT_EQ(tool->mPlaceStatus, pelkOrderStatus::done);
    }
    expectReconciled(market);
    market->lock();
    for (const auto& tool : own)
        market->bets->removeInProgress(&tool->mInProgress);
    market->unlock();
}

}  // namespace
