// The place sender through the exchange client itself (no scripted calls)
// against the test exchange: a placement whose reply is lost after it took
// effect goes once, is not queued again, and gets its one result as an
// unknown outcome; the exchange holds exactly one bet.
#include <atomic>
#include <memory>

#include "trading/order_senders.h"
#include "trading/sender_starter.h"
#include "trading/store_locks.h"
#include "trading/trading_state.h"
#include "tests/exchange/order_fixture.h"
#include "tests/trading/trading_services.h"

namespace {

std::atomic<int> gRuns{0};

int holdRun(OVOrderRing)
{
    ++gRuns;
    return 0;
}

}  // namespace

class SendersLostReplyRealClient : public OrderTest {
protected:
    void SetUp() override
    {
        trading_test::installServices();
        OrderTest::SetUp();
    }
    void TearDown() override
    {
        setSenderStarter(nullptr);
        OrderTest::TearDown();
    }
};

TEST_F(SendersLostReplyRealClient, LostReplyAfterThePlacementTookEffectGoesOnceAndIsAnsweredOnce)
{
    setSenderStarter(&holdRun);
    pelkMarket* market = follow();
    ASSERT_NE(market, nullptr);
    auto tool = std::make_shared<pelkBetTools>();
    tool->mMarketId = kMarket;
    tool->mExchangeId = 1;
    tool->mSelectionId = "12-0";
    tool->mSide = 0;
    tool->mStake = 2;
    tool->mPrice = 4.0;
    tool->mPlacePending = true;
    tool->mPlaceRequested = 1;
    market->lock();
    market->addTool(tool);
    {
        OVStoreLocks locks(*market);
        ASSERT_EQ(tool->placeBet(), 0);
    }
    market->unlock();
    ASSERT_EQ(gRuns.load(), 1);

    exchange.faults(R"({"op":"placeOrders","kind":"reset","when":"after"})");
    ovtrading::APIPlaceBetsImmediate();

    EXPECT_EQ(count("placeOrders"), 1);
    EXPECT_EQ(heldBets().size(), 1u);
    EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty());
    EXPECT_EQ(gRuns.load(), 1);  // not queued again
    market->lock();
    {
        OVStoreLocks locks(*market);
        EXPECT_EQ(tool->mPlaceStatus, pelkOrderStatus::queued);
        EXPECT_TRUE(tool->mPlaceOutcomeUnknown);
        EXPECT_TRUE(tool->mPlacePending);       // in flight until the bet is linked
        EXPECT_TRUE(tool->mInProgress.active);  // its one result: the store entry waits
    }
    market->unlock();
    market->cancelTools();
}
