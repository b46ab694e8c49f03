// Review cases of the order entry points: an instruction listed twice is
// one order, also in cancellation and in training mode.
#include "tests/exchange/order_batches_fixture.h"

namespace {

using BatchesReview = OrderBatchTest;

// A cancel chunk naming one bet twice for one instruction: the reduction
// reaches the exchange once (twice would take the stake away twice).
TEST_F(BatchesReview, CancelListedTwiceReducesOnce)
{
    follow();
    const std::string id = standing(12, "BACK", 5, 6.0);
    pelkBetTools* bet = tool(12, 0, 5, 6.0);
    bet->mUpdateSize = 5;
    bet->mUpdateNewSize = 4;
    bet->mCancelStatus = 2;
    exchange.reset();
    EXPECT_EQ(client->cancelBetsNew(0, {AsLong(id), AsLong(id)}, {bet, bet}), 0);
    EXPECT_EQ(exchange.count("cancelOrders", "instructions"), 1);
    EXPECT_EQ(AsDouble(heldMember(id, "sizeRemaining")), 4);
    EXPECT_EQ(bet->mCancelStatus, 3);
    EXPECT_EQ(bet->mLastSizeCancelled, 1);
}

// Training: one simulator call per instruction, however often it is listed.
TEST_F(BatchesReview, TrainingListedTwiceCallsTheSimulatorOnce)
{
    installFakeSimulator();
    gBetSimulator = true;
    follow();
    pelkBetTools* a = tool(12, 0, 2, 3.0);
    pelkBetTools* b = tool(12, 0, 2, 3.0);
    EXPECT_EQ(client->updateBetsNew({a, b, a, nullptr}), 0);
    EXPECT_EQ(simulator().calls,
              (std::vector<std::string>{"update " + std::to_string(a->mToolId),
                                        "update " + std::to_string(b->mToolId)}));

    simulator().calls.clear();
    a->mCancelStatus = 2;
    EXPECT_EQ(client->cancelBetsNew(0, {55, 55}, {a, a}), 0);
    EXPECT_EQ(simulator().calls, std::vector<std::string>{"cancel 55"});
    EXPECT_EQ(a->mCancelStatus, 3);
    EXPECT_EQ(a->mLastSizeCancelled, 1.5);  // not the second call's nothing
    EXPECT_EQ(a->mCancelMatchedSize, 0.5);
}

}  // namespace
