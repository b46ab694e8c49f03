// Two placement batches on one market held at the exchange until the
// current orders and the bet-status update have run beside them, one held
// before its effect and one after: one request each, every owner settled,
// and the store, the active bets and the owners' entries agree with the
// exchange afterwards.
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "tests/exchange/order_fixture.h"

namespace {

class PlaceOrdersBesideStatusConcurrency : public OrderTest {};

TEST_F(PlaceOrdersBesideStatusConcurrency, HeldBatchesBesideCurrentOrdersAndTheBetStatus)
{
    pelkMarket* market = follow();
    ASSERT_NE(market, nullptr);
    std::vector<pelkBetTools*> before{tool(11, 0, 2, 3.0), tool(12, 0, 2, 4.0)};
    std::vector<pelkBetTools*> after{tool(11, 1, 2, 2.0), tool(12, 1, 2, 1.5, 1)};
    // Each owner's entry is registered before its batch is sent, so that the finished bets can be
    // looked up through these entries at the end, where they are also removed.
    for (pelkBetTools* owner : before)
        market->bets->addInProgress(&owner->mInProgress);
    for (pelkBetTools* owner : after)
        market->bets->addInProgress(&owner->mInProgress);
    // The order of the two faults matters: the first request is held before it takes effect, the
    // second after. The waits below keep the batches in that order.
    exchange.faults(R"({"faults":[{"op":"placeOrders","kind":"hold"},)"
                    R"({"op":"placeOrders","kind":"hold","when":"after"}]})");

    std::atomic<bool> done{false};
    // From here until both joins the test uses EXPECT only. A failed ASSERT would return early,
    // and destroying a thread that is still joinable ends the process.
    std::thread poller([&] {
        while (!done) {
            client->getCompleteMarketPricesCompressed(market);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::thread lister([&] {
        while (!done) {
            client->getCurrentBets(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    auto first = std::async(std::launch::async, [&] { return place(before); });
    // Waits up to 5 seconds (500 tries of 10 ms) until the exchange counts the first request, so
    // the second batch cannot overtake it and meet the wrong fault.
    for (int i = 0; i < 500 && exchange.faults("").find("\"placeOrders\": 1") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto second = std::async(std::launch::async, [&] { return place(after); });
    for (int i = 0; i < 500 && exchange.faults("").find("\"placeOrders\": 2") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The second batch has taken effect but its reply is held, so the poller and lister can meet
    // bets whose owners have no report yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // polls see the held bets
    exchange.release(R"({"op":"placeOrders"})");
    EXPECT_EQ(first.get(), 0);
    EXPECT_EQ(second.get(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // polls race the write-back
    // Both loops use this test's locals by reference, so they are stopped and joined before the
    // results are read.
    done = true;
    poller.join();
    lister.join();

    EXPECT_EQ(count("placeOrders"), 2);
    std::set<long long> ids;
    for (const std::vector<pelkBetTools*>* batch : {&before, &after})
        for (const pelkBetTools* owner : *batch) {
            EXPECT_EQ(owner->mPlaceStatus, pelkOrderStatus::done);
            EXPECT_FALSE(owner->mPlaceOutcomeUnknown);
            EXPECT_EQ(owner->mInProgress.betId, owner->mPlacedBetId);
            ids.insert(owner->mPlacedBetId);
        }
    // Two batches of two owners give four ids. The set drops repeats, so an id given to two
    // owners, or two owners left at 0, would make it smaller.
    EXPECT_EQ(ids.size(), 4u);
    expectReconciled(market);
    market->lock();
    for (const long long id : ids)
        EXPECT_NE(market->bets->betsById.count(id), 0u) << id;
    for (const std::vector<pelkBetTools*>* batch : {&before, &after})
        for (pelkBetTools* owner : *batch) {
            // Looks the bet up through the owner's entry rather than by id, which proves the link
            // between them as well as the bet's presence.
            const pelkBet* linked = market->bets->betFind(&owner->mInProgress);
            ASSERT_NE(linked, nullptr);
            EXPECT_EQ(linked->betId, owner->mPlacedBetId);
            market->bets->removeInProgress(&owner->mInProgress);
        }
    market->unlock();
}

}  // namespace
