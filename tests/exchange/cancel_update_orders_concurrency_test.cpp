// Cancel, replace and update batches of one market written back at once,
// two of them on the same bet instructions, while book polls run the
// bet-status update on the market's store and a thread walks its bets in
// progress.
#include <thread>

#include "tests/exchange/order_fixture.h"
#include "tests/exchange/store_traffic.h"

namespace {

// Sends three batches for one market from three threads through processOrdersThread while
// StoreTraffic works on the same market, then compares owners, request counts and the store with
// the exchange. Each "both" tool sits in the cancel and the update batch, so two threads report to
// one tool, with outcomes in separate fields. Setup comes before the traffic starts; the owners'
// fields are read after the senders are joined and the traffic is stopped.
class CancelUpdateConcurrency : public OrderTest {};

TEST_F(CancelUpdateConcurrency, BatchesBesideTheWalkAndTheBetStatus)
{
    pelkMarket* market = follow();
    ASSERT_NE(market, nullptr);
    constexpr int kEach = 4;
    BetOrdersLists cancels, replaces, updates;
    std::vector<pelkBetTools*> cancelled, replaced;
    for (int i = 0; i < kEach; ++i) {
        // One instruction cancels a bet and updates another at once.
        const std::string gone = standing(12, "BACK", 4, 6.0 + 0.2 * i);
        const std::string kept = standing(12, "BACK", 4, 9.0 + 0.2 * i);
        const std::string moved = standing(12, "LAY", 4, 1.5 + 0.1 * i);
        pelkBetTools* both = tool(12, 0, 4, 6.0);
        pelkBetTools* mover = tool(12, 1, 4, 1.5);
        for (pelkBetTools* owner : {both, mover}) {
            // Both statuses start as queued, the state an owner keeps without a definite answer,
            // so a done read later must come from a batch.
            owner->mCancelStatus = owner->mUpdateStatus = pelkOrderStatus::queued;
            market->bets->addInProgress(&owner->mInProgress);
        }
        cancels.add(both, pelkBetfairNg::makeCancelInstruction(gone), AsLong(gone), true);
        updates.add(both, pelkBetfairNg::makeUpdatePersistenceBet(kept, "PERSIST"), AsLong(kept),
                    true);
        replaces.add(mover, pelkBetfairNg::makeRepriceBet(moved, 1.8 + 0.1 * i), AsLong(moved),
                     true);
        cancelled.push_back(both);
        replaced.push_back(mover);
    }
    std::vector<BetOrdersStruct> batches{cancels.batch("cancel"), replaces.batch("reprice"),
                                         updates.batch("update")};

    StoreTraffic traffic(client, market);
    std::vector<std::thread> senders;
    // Each thread gets a pointer into batches, so the vector must not grow or go away before the
    // joins.
    for (BetOrdersStruct& batch : batches)
        senders.emplace_back(processOrdersThread, &batch);
    for (std::thread& sender : senders)
        sender.join();
    traffic.stop();

    for (const pelkBetTools* owner : cancelled) {
        EXPECT_EQ(owner->mCancelStatus, pelkOrderStatus::done);
        EXPECT_EQ(owner->mLastSizeCancelled, 4);
        EXPECT_EQ(owner->mUpdateStatus, pelkOrderStatus::done);
        EXPECT_EQ(owner->mUpdateNewPersistence, 1);
    }
    for (const pelkBetTools* owner : replaced) {
        EXPECT_EQ(owner->mUpdateStatus, pelkOrderStatus::done);
        EXPECT_GT(owner->mUpdateResultBetId, 0);
    }
    // Four instructions per batch still make one request per operation.
    for (const char* operation : {"cancelOrders", "replaceOrders", "updateOrders"})
        EXPECT_EQ(count(operation), 1) << operation;
    expectReconciled(market);

    // The links are members of the tools, so they leave the market's list before the tools can go.
    market->lock();
    for (const pelkBetTools* owner : cancelled)
        market->bets->removeInProgress(&owner->mInProgress);
    for (const pelkBetTools* owner : replaced)
        market->bets->removeInProgress(&owner->mInProgress);
    market->unlock();
}

}  // namespace
