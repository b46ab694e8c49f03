// Trading tools under attack: orders that would open a position instead of
// closing one.
#include <algorithm>
#include <cmath>

#include "tests/trading/tools_fixture.h"

using tools_test::kT;
using tools_test::Sent;

// A hedged stop loss on a back of 10 at 4.0 while an older lay of 50 stands
// on the runner: the runner's hedge is a back, so its stake must not be
// laid; the closing lay levels the protected bet alone.
TEST_F(ToolsTest, HedgedStopLossNeverLaysTheRunnersBackHedge)
{
    constexpr long long kOlder = 400;
    constexpr long long kProtected = 500;
    bet(kOlder, 1, 3.0, 50, 50, 3);
    underLocks(*market, [&] { ovtrading::calculatePositions(market, false); });
    auto stop = tool([](pelkBetTools& t) {
        t.mSide = 0;
        t.mPrice = 4.0;
        t.mStake = 10;
        t.mStopLoss = true;
        t.mStopLossBetId = kProtected;
        t.mStopLossInTicks = true;
        t.mStopLossValue = 2;
        t.mStopLossSide = 0;
        t.mStopLossStake = 10;
        t.mStopLossHedge = true;
        t.mStopLossSeenMatched = 50;  // the older lay closes nothing of this bet
    });
    bet(kProtected, 0, 4.0, 10, 10, 3);
    std::vector<Sent> sent;
    for (double price : {4.0, 4.2, 4.5}) {
        ltp(price);
        step();
        for (const Sent& order : placed())
            sent.push_back(order);
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].side, 1);
    EXPECT_DOUBLE_EQ(sent[0].price, 4.2);
    EXPECT_NEAR(sent[0].stake, 10 * 4.0 / 4.2, 0.006);
    EXPECT_FALSE(stop->mStopLoss);
}

// The resubmission's cancellation is through but the bet store still shows
// the old hedge as it was before the cancellation (10 of 15 matched by
// then, 5 cancelled): no new hedge from those stale positions until the
// store shows the old hedge done, then one sized from what it matched.
TEST_F(ToolsTest, AutoHedgeWaitsForTheStoreToShowTheCancelledHedge)
{
    constexpr long long kBackBet = 600;
    auto hedge = resubmittingHedge(kBackBet);
    step();
    EXPECT_EQ(placed(), std::vector<Sent>{lay(2.0, 15)});
    const long long first = hedge->mHedgeBetId;
    ASSERT_NE(first, 0);
    bet(first, 1, 2.0, 15, 5, 5);
    fake->answerCancel([](pelkBetTools& owner, long long) {
        owner.mCancelStatus = pelkOrderStatus::done;
        return 5.0;
    });
    clock.set(kT + 11);
    step();
    EXPECT_EQ(cancelled(), std::vector<long long>{first});
    step();
    step();
    EXPECT_TRUE(placed().empty());  // the store has not caught up yet
    bet(first, 1, 2.0, 15, 10, 3);
    step();
    // Back 10 at 3.0 against a lay of 10 at 2.0: 5 more to lay.
    EXPECT_EQ(placed(), std::vector<Sent>{lay(2.0, 5)});
    step();
    EXPECT_TRUE(placed().empty());
}

// At its time the runner has no price to hedge at (nothing traded yet, no
// offers, or a last traded price that is no number): the open position is
// not "nothing to hedge"; the hedge waits for a price and then goes once.
TEST_F(ToolsTest, AutoHedgeWithoutAPriceWaitsForOne)
{
    for (double none : {0.0, std::nan("")}) {
        SCOPED_TRACE(none);
        senders_test::OrderFake::install();
        placed();
        bet(600, 0, 3.0, 10, 10, 3);
        ltp(none);
        auto hedge = tool([](pelkBetTools& t) {
            t.mAutoHedge = true;
            t.mHedgeTime = kT;
        });
        step();
        step();
        EXPECT_TRUE(placed().empty());
        EXPECT_TRUE(hedge->mAutoHedge);
        ltp(2.0);
        step();
        EXPECT_EQ(placed(), std::vector<Sent>{lay(2.0, 15)});
        step();
        EXPECT_TRUE(placed().empty());
        market->cancelTools();
    }
}

// A last traded price that is no number is no price: the working slice is
// neither cancelled nor a slice placed at it; a real price then feeds.
TEST_F(ToolsTest, DripFeedIgnoresALastTradedPriceThatIsNoNumber)
{
    auto feed = tool([](pelkBetTools& t) {
        t.mDripFeed = true;
        t.mDripFeedSelectionId = "11-0";
        t.mDripFeedSide = 0;
        t.mDripFeedTotal = 100;
        t.mDripFeedAmount = 30;
    });
    ltp(std::nan(""));
    step();
    EXPECT_TRUE(placed().empty());
    ltp(3.0);
    step();
    EXPECT_EQ(placed(), std::vector<Sent>{back(3.0, 30)});
    ASSERT_FALSE(feed->mDripFeedBetIds.empty());
    bet(feed->mDripFeedBetIds.back(), 0, 3.0, 30, 0, 4);
    ltp(std::nan(""));
    step();
    step();
    EXPECT_TRUE(placed().empty());
    EXPECT_TRUE(cancelled().empty());
}

// A back of 20 at 3.0 with a tick offset closing at 2.5 and a stop loss of
// 2 ticks: the tick offset's closing lays (8, then 12) still stand when the
// stop fires; the stop's lay closes the position, so they are cancelled,
// or a fall to 2.5 would lay 20 more.
TEST_F(ToolsTest, StopLossHitCancelsTheTickOffsetsClosingBets)
{
    constexpr long long kWatched = 500;
    auto parent = tickOffsetWithStop(kWatched);
    ltp(3.0);
    bet(kWatched, 0, 3.0, 20, 8, 5);
    step();
    bet(kWatched, 0, 3.0, 20, 20, 3);
    step();
    EXPECT_EQ(placed(), (std::vector<Sent>{lay(2.5, 8, 1), lay(2.5, 12, 1)}));
    ASSERT_TRUE(parent->mStopLossArmed);
    EXPECT_TRUE(cancelled().empty());
    ltp(3.1);
    step();
    EXPECT_EQ(placed(), std::vector<Sent>{lay(3.1, 20)});
    std::vector<long long> gone = cancelled();
    std::sort(gone.begin(), gone.end());
    std::vector<long long> closing = parent->mTickOffsetClosingBetIds;
    std::sort(closing.begin(), closing.end());
    EXPECT_EQ(closing.size(), 2u);
    EXPECT_EQ(gone, closing);
}

// The stop fires in the tick that builds the closing bet: that bet is still
// being placed, so it goes as soon as it stands.
TEST_F(ToolsTest, StopLossHitCancelsAClosingBetStillBeingPlaced)
{
    constexpr long long kWatched = 500;
    auto parent = tickOffsetWithStop(kWatched);
    ltp(3.1);
    bet(kWatched, 0, 3.0, 20, 20, 3);
    step();
    EXPECT_EQ(placed(), (std::vector<Sent>{lay(2.5, 20, 1), lay(3.1, 20)}));
    clock.set(tools_test::kT + 2);
    step();
    step();
    ASSERT_EQ(parent->mTickOffsetClosingBetIds.size(), 1u);
    EXPECT_EQ(cancelled(), parent->mTickOffsetClosingBetIds);
    EXPECT_TRUE(placed().empty());
}
