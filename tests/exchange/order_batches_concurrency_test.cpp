// The entry points on one market at once: updates whose batches overlap at
// the exchange, placements and cancellations, book polls with the
// bet-status update, a walk of the in-progress list linking entries, and
// the bet history of a second market. At the end the store and the
// exchange agree on every bet.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "tests/exchange/order_batches_fixture.h"
#include "tests/exchange/store_traffic.h"

namespace {

using BatchesConcurrency = OrderBatchTest;

TEST_F(BatchesConcurrency, EntryPointsBesideThePollsTheWalkAndTheHistory)
{
    pelkMarket* market = follow();
    ASSERT_NE(market, nullptr);
    ASSERT_NE(exchange
                  .markets(R"({"load":[{"marketId":"1.501","book":{"runners":[)"
                           R"({"selectionId":21}]}}]})")
                  .find("1.501"),
              std::string::npos);
    pelkMarket* second = client->marketFind("test", 501, 1, true);
    ASSERT_NE(second, nullptr);
    second->unlock("test");
    delayOrders(0.02, 1000);

    // Each thread owns its instructions; the placed ones are in the store's
    // in-progress list until the end.
    const auto made = [](std::vector<std::unique_ptr<pelkBetTools>>& own, double stake,
                         double price) {
        own.push_back(std::make_unique<pelkBetTools>());
        pelkBetTools* tool = own.back().get();
        tool->mMarketId = kMarket;
        tool->mExchangeId = 1;
        tool->mSelectionId = "12-0";
        tool->mStake = stake;
        tool->mPrice = price;
        return tool;
    };
    std::vector<std::unique_ptr<pelkBetTools>> updates;
    std::vector<std::unique_ptr<pelkBetTools>> placements;
    std::vector<std::string> standingIds;
    for (int i = 0; i < 6; ++i)
        standingIds.push_back(standing(12, "BACK", 10, 3.0 + 0.1 * i));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    const auto running = [&] { return std::chrono::steady_clock::now() < deadline; };
    std::atomic<bool> done{false};

    std::thread updater([&] {
        for (int round = 0; running(); ++round) {
            std::vector<pelkBetTools*> batch;
            for (const std::string& id : standingIds) {
                pelkBetTools* tool = made(updates, 10, 3.0);
                tool->mUpdateBetId = AsLong(id);
                tool->mUpdateStatus = pelkOrderStatus::queued;
                tool->mUpdateSize = 10;
                tool->mUpdateNewSize = 10 + (round % 2);
                tool->mUpdateOldPrice = 3.0;
                tool->mUpdateNewPrice = 3.0 + 0.01 * ((round % 5) + 1);
                tool->mUpdatePersistence = round % 2;
                tool->mUpdateNewPersistence = (round + 1) % 2;
                batch.push_back(tool);
            }
            client->updateBetsNew(batch);
            // A done reprice moved the bet: the next round changes the new one.
            for (size_t i = 0; i < batch.size(); ++i)
                if (batch[i]->mUpdateStatus == pelkOrderStatus::done
                    && batch[i]->mUpdateResultBetId > 0)
                    standingIds[i] = std::to_string(batch[i]->mUpdateResultBetId);
        }
    });
    std::thread placer([&] {
        while (running()) {
            std::vector<pelkBetTools*> batch;
            for (int i = 0; i < 3; ++i) {
                pelkBetTools* tool = made(placements, 2, 5.0 + i);
                tool->mPlaceStatus = pelkOrderStatus::queued;
                market->lock();
                market->bets->addInProgress(&tool->mInProgress);
                market->unlock();
                batch.push_back(tool);
            }
            client->placeBetsNew(batch);
            std::vector<long long> ids;
            for (pelkBetTools* tool : batch) {
                ids.push_back(tool->mPlacedBetId);
                tool->mCancelStatus = pelkOrderStatus::queued;
            }
            client->cancelBetsNew(0, ids, batch);
        }
    });
    StoreTraffic traffic(client, market);
    std::thread history([&] {
        while (!done) {
            client->getBetHistory(second);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    updater.join();
    placer.join();
    done = true;
    traffic.stop();
    history.join();

    EXPECT_GT(mostInFlight(), 1);
    for (const auto& tool : placements)
        EXPECT_EQ(tool->mInProgress.deadline, 0);
    expectReconciled(market);
    market->lock();
    for (const auto& tool : placements)
        market->bets->removeInProgress(&tool->mInProgress);
    market->unlock();
}

}  // namespace
