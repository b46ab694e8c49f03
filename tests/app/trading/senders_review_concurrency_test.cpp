// The place sender against the tools tick holding a market: an instruction
// let go while a run waits for the market lock between its look at the
// slot and its take is not sent.
#include <chrono>
#include <thread>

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
