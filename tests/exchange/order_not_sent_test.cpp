// Orders that cannot leave: with every pooled request out (a slow exchange,
// many readers), a placement, a cancellation and an update are each
// reported as certainly not sent (never the "unknown" of a lost reply) and
// reach the exchange not at all; once a request is free they go once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/order_write_back.h"
#include "net/http_request.h"
#include "tests/exchange/order_batches_fixture.h"

namespace {

class OrdersNotSent : public OrderBatchTest {
protected:
    void takeWholePool()
    {
        while (pelkHTTPRequest* request = client->getConnection(1))
            taken.push_back(request);
        ASSERT_EQ(taken.size(), static_cast<size_t>(pelkBetfairNg::kPoolSize));
    }
    void giveBackPool()
    {
        for (pelkHTTPRequest* request : taken)
            client->releaseConnection(1, request);
        taken.clear();
    }
    void TearDown() override
    {
        giveBackPool();
        OrderBatchTest::TearDown();
    }
    int orderRequests()
    {
        int total = 0;
        for (const char* op : {"placeOrders", "cancelOrders", "replaceOrders", "updateOrders"})
            total += count(op);
        return total;
    }

    std::vector<pelkHTTPRequest*> taken;
};

TEST_F(OrdersNotSent, EveryOrderIsToldItWasNotSentThenGoesOnce)
{
    follow();
    pelkBetTools* placed = tool(12, 0, 2, 4.0);
    pelkBetTools* cancelled = change(5, 3.0, 5, 3.0);
    pelkBetTools* moved = change(10, 3.0, 8, 3.5);
    const int before = orderRequests();

    takeWholePool();
    EXPECT_NE(client->placeBetsNew({placed}), 0);
    EXPECT_NE(client->cancelBetsNew(0, {cancelled->mPlacedBetId}, {cancelled}), 0);
    EXPECT_NE(client->updateBetsNew({moved}), 0);
    EXPECT_EQ(orderRequests(), before);
    // Each carries its own "not sent" status; a placement without the mark
    // of an unknown outcome.
    EXPECT_EQ(placed->mPlaceStatus, pelkOrderStatus::notSent);
    EXPECT_FALSE(placed->mPlaceOutcomeUnknown);
    EXPECT_EQ(cancelled->mCancelStatus, pelkOrderStatus::notSent);
    EXPECT_EQ(moved->mUpdateStatus, pelkOrderStatus::notSent);

    giveBackPool();
    cancelled->mCancelStatus = pelkOrderStatus::queued;
    moved->mUpdateStatus = pelkOrderStatus::queued;
    EXPECT_EQ(client->placeBetsNew({placed}), 0);
    EXPECT_EQ(client->cancelBetsNew(0, {cancelled->mPlacedBetId}, {cancelled}), 0);
    EXPECT_EQ(client->updateBetsNew({moved}), 0);
    EXPECT_EQ(placed->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(cancelled->mCancelStatus, pelkOrderStatus::done);
    EXPECT_EQ(moved->mUpdateStatus, pelkOrderStatus::done);
    EXPECT_EQ(count("placeOrders"), 1);
    EXPECT_EQ(count("cancelOrders"), 2);  // the cancel and the change's size cut
    EXPECT_EQ(count("replaceOrders"), 1);
}

}  // namespace
