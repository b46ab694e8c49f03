// Four placement batches of one market written back at once, while a
// thread walks the store's bets in progress and book polls run the
// bet-status update on the same store.
#include <set>
#include <thread>

#include "tests/exchange/order_fixture.h"
#include "tests/exchange/store_traffic.h"

namespace {

class PlaceOrdersConcurrency : public OrderTest {};

TEST_F(PlaceOrdersConcurrency, FourBatchesBesideTheWalkAndTheBetStatus)
{
    pelkMarket* market = follow();
    ASSERT_NE(market, nullptr);
    constexpr int kBatches = 4;
    constexpr int kEach = 5;
    std::vector<BetOrdersLists> lists(kBatches);
    std::vector<BetOrdersStruct> batches;
    std::vector<pelkBetTools*> all;
    for (int b = 0; b < kBatches; ++b) {
        std::vector<pelkBetTools*> owners;
        for (int i = 0; i < kEach; ++i) {
            // Every instruction is on selection 12, sides alternate by batch and no price repeats:
            // batch 2, item 3 asks for 4.0 + 2 + 0.3 = 6.3. The 20 instructions can thus be told
            // apart.
            pelkBetTools* owner = tool(12, b % 2, 2, 4.0 + b + 0.1 * i);
            market->bets->addInProgress(&owner->mInProgress);
            owners.push_back(owner);
            all.push_back(owner);
        }
        lists[b] = placements(owners);
    }
    for (BetOrdersLists& list : lists)
        batches.push_back(list.batch("place"));

    StoreTraffic traffic(client, market);
    std::vector<std::thread> senders;
    // Each thread gets the address of an element, so the vector must be complete by now: another
    // push_back could move the batches.
    for (BetOrdersStruct& batch : batches)
        senders.emplace_back(processOrdersThread, &batch);
    for (std::thread& sender : senders)
        sender.join();
    // The traffic starts before the senders and stops after they are joined, so it runs beside all
    // the write-backs.
    traffic.stop();

    std::set<long long> ids;
    for (const pelkBetTools* owner : all) {
        EXPECT_EQ(owner->mPlaceStatus, pelkOrderStatus::done);
        EXPECT_FALSE(owner->mPlaceOutcomeUnknown);
        EXPECT_TRUE(owner->mInProgress.active);
        ids.insert(owner->mPlacedBetId);
    }
    // Twenty owners must give twenty different ids; a shared one would shrink the set.
    EXPECT_EQ(ids.size(), all.size());
    EXPECT_EQ(count("placeOrders"), kBatches);
    EXPECT_EQ(heldBets().size(), all.size());

    // One more poll with no sender running. Every id present and an equal count together mean the
    // store holds these 20 bets and no others.
    ASSERT_EQ(client->getCompleteMarketPricesCompressed(market), 0);
    market->lock();
    for (const long long id : ids)
        EXPECT_NE(market->bets->betsById.count(id), 0u) << id;
    EXPECT_EQ(market->bets->betsById.size(), all.size());
    for (const pelkBetTools* owner : all)
        market->bets->removeInProgress(&owner->mInProgress);
    market->unlock();
}

}  // namespace
