// The place sender against the tools tick holding a market: an instruction
// let go while a run waits for the market lock between its look at the
// slot and its take is not sent.
#include <chrono>
#include <thread>

#include "exchange/market_retirement.h"
#include "tests/app/trading/senders_fixture.h"

using senders_test::Call;

TEST_F(SendersTest, PlacementLetGoWhileTheRunAwaitsItsMarketIsNotSent)
{
    std::weak_ptr<pelkBetTools> watched = place(*marketA);
    auto other = place(*marketA, 0, 3.0, 10, "12-0");
    marketA->lock();  // the tick over a step
    std::thread run([] { gApp.APIPlaceBetsImmediate(); });
    // The run looks at the first slot, then waits for the market.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The step deletes the first runner's tools.
    marketA->cancelSelectionTools("11-0");
    marketA->unlock();
    run.join();
    EXPECT_EQ(sent(Call::place), (std::vector<std::vector<int>>{{other->mToolId}}));
    EXPECT_TRUE(gApp.mPlaceRing.isEmpty());
    EXPECT_TRUE(watched.expired());  // taken off the ring and dropped
}

TEST_F(SendersTest, MarketFollowedAgainWhileItsBatchIsInFlightGetsNoStrayResult)
{
    fake->hold();
    auto tool = place(*marketA);
    std::thread run([] { gApp.APIPlaceBetsImmediate(); });
    ASSERT_TRUE(fake->waitHeld(1));
    pelkMarket* market = client->marketFind("test", senders_test::kMarketA, 1, false);
    ASSERT_NE(market, nullptr);
    client->marketDelete(market);
    market->unlock();
    marketA = follow(senders_test::kMarketA);  // a new object under the same ids
    ASSERT_NE(marketA, nullptr);
    ngMarketRetirement::reap();
    fake->release();
    run.join();
    EXPECT_EQ(fake->calls(Call::place), 1);
    // The old market's instruction is not the new market's to answer.
    EXPECT_TRUE(read(*marketA, [&] { return tool->mPlacePending; }));
    EXPECT_TRUE(read(*marketA, [&] { return marketA->bets->inProgress.empty(); }));

    // The new market's own placements go and are answered.
    auto fresh = place(*marketA);
    runOnce(OVOrderRing::place);
    EXPECT_FALSE(read(*marketA, [&] { return fresh->mPlacePending; }));
}
