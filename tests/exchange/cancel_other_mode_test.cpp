// A cancel sent after the user switched mode goes only for the instructions
// made in the mode now in force: a training bet's cancel never reaches the
// exchange (its bet id may name a real bet), nor a real bet's cancel the
// simulator (it would report the real bet cancelled while it stands).
#include <string>
#include <vector>

#include "tests/exchange/order_batches_fixture.h"

namespace {

class CancelOtherMode : public OrderBatchTest {};

TEST_F(CancelOtherMode, TradingCancelsOnlyTheRealBets)
{
    follow();
    const std::string realId = standing(12, "BACK", 2, 4.0);
    const std::string otherId = standing(12, "BACK", 3, 5.0);
    pelkBetTools* real = tool(12, 0, 2, 4.0);
    pelkBetTools* training = tool(12, 0, 3, 5.0);
    training->mMadeInTraining = true;  // made before the switch to trading
    real->mCancelStatus = training->mCancelStatus = pelkOrderStatus::queued;
    exchange.reset();
    EXPECT_EQ(client->cancelBetsNew(0, {AsLong(otherId), AsLong(realId)}, {training, real}), 0);

    EXPECT_EQ(count("cancelOrders"), 1);
    const std::vector<std::string> bodies = bodiesOf("cancelOrders");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find(realId), std::string::npos) << bodies[0];
    EXPECT_EQ(bodies[0].find(otherId), std::string::npos) << bodies[0];
    EXPECT_EQ(real->mCancelStatus, pelkOrderStatus::done);
    EXPECT_EQ(training->mCancelStatus, pelkOrderStatus::failed);
    EXPECT_EQ(AsDouble(heldMember(otherId, "sizeRemaining")), 3.0);

    // Only training instructions: nothing goes out.
    exchange.reset();
    training->mCancelStatus = pelkOrderStatus::queued;
    EXPECT_EQ(client->cancelBetsNew(0, {AsLong(otherId)}, {training}), 0);
    EXPECT_EQ(count("cancelOrders"), 0);
    EXPECT_EQ(training->mCancelStatus, pelkOrderStatus::failed);
}

TEST_F(CancelOtherMode, TrainingCancelsOnlyTheTrainingBets)
{
    installFakeSimulator();
    follow();
    pelkBetTools* real = tool(12, 0, 2, 4.0);  // made while trading
    gBetSimulator = true;
    pelkBetTools* training = tool(12, 0, 2, 4.0);
    real->mCancelStatus = training->mCancelStatus = pelkOrderStatus::queued;
    exchange.reset();
    EXPECT_EQ(client->cancelBetsNew(0, {55, 56}, {real, training}), 0);
    EXPECT_EQ(requests(), 0);
    EXPECT_EQ(simulator().calls, std::vector<std::string>{"cancel 56"});
    EXPECT_EQ(real->mCancelStatus, pelkOrderStatus::failed);
    EXPECT_EQ(training->mCancelStatus, pelkOrderStatus::done);
}

}  // namespace
