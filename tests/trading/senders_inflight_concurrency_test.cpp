// Batches of the place ring in flight on threads of their own: two at once
// while the first call is held, and one whose market goes meanwhile.
#include <thread>

#include "exchange/market_retirement.h"
#include "tests/trading/senders_fixture.h"

using senders_test::Call;

TEST_F(SendersTest, TwoBatchesOfOneRingInFlightTogether)
{
    fake->hold();
    auto first = place(*marketA);
    std::thread one([] { ovtrading::APIPlaceBetsImmediate(); });
    ASSERT_TRUE(fake->waitHeld(1));
    auto second = place(*marketA);
    std::thread two([] { ovtrading::APIPlaceBetsImmediate(); });
    ASSERT_TRUE(fake->waitHeld(2));  // the first run's call did not keep the second out
    fake->release();
    one.join();
    two.join();
    EXPECT_EQ(sent(Call::place),
              (std::vector<std::vector<int>>{{first->mToolId}, {second->mToolId}}));
    EXPECT_EQ(fake->peakInFlight(), 2);
    EXPECT_FALSE(first->mPlacePending);
    EXPECT_FALSE(second->mPlacePending);
}

TEST_F(SendersTest, MarketDeletedWhileItsBatchIsInFlight)
{
    fake->hold();
    auto tool = place(*marketA);
    std::weak_ptr<pelkBetTools> watched = tool;
    tool.reset();
    std::thread run([] { ovtrading::APIPlaceBetsImmediate(); });
    ASSERT_TRUE(fake->waitHeld(1));
    pelkMarket* market = client->marketFind("test", senders_test::kMarketA, 1, false);
    ASSERT_NE(market, nullptr);
    client->marketDelete(market);
    market->unlock();
    marketA.reset();  // freed, its instructions detached, once the reaper passes
    fake->release();
    run.join();
    EXPECT_EQ(fake->calls(Call::place), 1);
    if (auto tool = watched.lock()) {
        EXPECT_TRUE(tool->mPlacePending);  // no result without its market
    }
    ngMarketRetirement::reap();
    EXPECT_TRUE(watched.expired());  // the batch let go of it
}
