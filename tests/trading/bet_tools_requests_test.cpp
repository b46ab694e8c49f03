// The instruction's small operations and its producers on the order rings.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "tests/trading/trading_fixture.h"

using namespace trading_test;

TEST(BetToolsStopLoss, PricesAndStakes)
{
    // When ok is false the two expected stop values are only placeholders, since the loop never
    // compares them.
    struct Case {
        const char* label;
        bool ticks;
        double value;
        int side;
        bool hedge;
        double price;  // 0: mPrice
        double size;   // 0: mStake
        bool ok;
        double stopPrice;
        double stopStake;
    };
    // Worked numbers: 20 % above 900 is 1080, past the top of 1000, and 10 % below 1.02 is 0.918,
    // under 1.01, so both are refused. A hedged stake is stake times price over stop price,
    // rounded to two decimals: 10 * 4.0 / 4.2 gives 9.52 and 10 * 4.0 / 3.9 gives 10.26.
    const Case cases[] = {
        {"back at 1000, 1 tick: off the ladder", true, 1, 0, false, 1000, 5, false, 0, 0},
        {"lay at 1.01, 1 tick: off the ladder", true, 1, 1, false, 1.01, 5, false, 0, 0},
        {"1e300 ticks (a preset's text): off the ladder", true, 1e300, 0, false, 4.0, 5, false, 0,
         0},
        {"NaN ticks: off the ladder", true, std::nan(""), 1, false, 4.0, 5, false, 0, 0},
        {"NaN percent: off the ladder", false, std::nan(""), 0, false, 4.0, 5, false, 0, 0},
        {"back at 4.0, 2 ticks", true, 2, 0, false, 4.0, 10, true, 4.2, 10},
        {"lay at 4.0, 2 ticks: below", true, 2, 1, false, 4.0, 10, true, 3.9, 10},
        {"back at 2.0, 10 %", false, 10, 0, false, 2.0, 7, true, 2.2, 7},
        {"lay at 1.02, 10 %: below 1.01", false, 10, 1, false, 1.02, 7, false, 0, 0},
        {"back at 900, 20 %: above 1000", false, 20, 0, false, 900, 7, false, 0, 0},
        {"lay at 3.0, 10 %: snapped to 2.7", false, 10, 1, false, 3.0, 7, true, 2.7, 7},
        {"sizes 0: mPrice 5.0 and mStake 8", true, 1, 0, false, 0, 0, true, 5.1, 8},
        {"hedged back 10 at 4.0, 2 ticks", true, 2, 0, true, 4.0, 10, true, 4.2, 9.52},
        {"hedged lay 10 at 4.0, 2 ticks", true, 2, 1, true, 4.0, 10, true, 3.9, 10.26},
    };
    for (const Case& c : cases) {
        pelkBetTools tool;
        // These differ from the prices and sizes passed by the other rows, so the row with zeros
        // shows that the fallback was taken: one tick above 5.0 is 5.1, with stake 8.
        tool.mPrice = 5.0;
        tool.mStake = 8;
        tool.mStopLossInTicks = c.ticks;
        tool.mStopLossValue = c.value;
        tool.mStopLossSide = c.side;
        tool.mStopLossHedge = c.hedge;
        ASSERT_EQ(tool.setStopLoss(c.price, c.size), c.ok) << c.label;
        if (!c.ok)
            continue;
        // The tolerance only absorbs binary rounding; an unrounded hedge stake such as 9.5238
        // would fail.
        EXPECT_NEAR(tool.mStopLossPrice, c.stopPrice, 1e-9) << c.label;
        EXPECT_NEAR(tool.mStopLossStake, c.stopStake, 1e-9) << c.label;
    }
}

TEST(BetToolsState, IsActive)
{
    pelkBetTools tool;
    EXPECT_FALSE(tool.isActive());
    tool.mJustPlaced = true;
    EXPECT_TRUE(tool.isActive());
    tool.mJustPlaced = false;
    tool.mTimedBet = true;  // keeps the step from finishing instead
    tool.mStopEntry = true;
    // Waiting on a timer or on a stop entry does not count as active.
    EXPECT_FALSE(tool.isActive());
    // Each tool's flag lives in its own base: the list names the common type.
    for (bool pelkBetToolsFields::*flag : std::initializer_list<bool pelkBetToolsFields::*>{
             &pelkBetToolsFields::mPlacePending, &pelkBetToolsFields::mUpdatePending,
             &pelkBetToolsFields::mCancelPending, &pelkBetToolsFields::mSmallStake,
             &pelkBetToolsFields::mFillOrKill, &pelkBetToolsFields::mChaser,
             &pelkBetToolsFields::mTickOffset, &pelkBetToolsFields::mAutoHedge,
             &pelkBetToolsFields::mStopLoss, &pelkBetToolsFields::mDripFeed}) {
        // A new instruction for each flag, so that one flag alone has to be enough.
        pelkBetTools one;
        one.*flag = true;
        EXPECT_TRUE(one.isActive());
    }
}

TEST_F(TradingTest, SmallStakeIsMarkedAndQueuedAndTheMinimumIsReadAfresh)
{
    gMinimumStake = 2.0;
    auto tool = wantPlacement();
    tool->mStake = 1.5;
    // An id left from an earlier placement; placeBet has to clear it, or the old bet could pass
    // for the new one.
    tool->mPlacedBetId = 99;
    market.lock();
    EXPECT_EQ(tool->placeBet(), 0);
    market.unlock();
    EXPECT_TRUE(tool->mSmallStake);
    EXPECT_EQ(tool->mPlaceStatus, pelkOrderStatus::queued);
    EXPECT_EQ(tool->mPlacedBetId, 0);
    EXPECT_EQ(tool->mPlaceCount, 1);
    EXPECT_EQ(runs(OVOrderRing::place), 1);
    auto queued = takeAll(OVOrderRing::place);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], tool);

    // A login in another currency: the next placement sees the new minimum.
    gMinimumStake = 1.0;
    // The same 1.5 that was small under a minimum of 2.0 is ordinary under 1.0, so a minimum
    // cached at the first placement would fail here.
    auto next = wantPlacement();
    next->mStake = 1.5;
    market.lock();
    next->placeBet();
    market.unlock();
    EXPECT_FALSE(next->mSmallStake);
    gMinimumStake = 0;  // none known: nothing counts as small
    auto third = wantPlacement();
    third->mStake = 0.01;
    market.lock();
    third->placeBet();
    market.unlock();
    EXPECT_FALSE(third->mSmallStake);
    EXPECT_EQ(takeAll(OVOrderRing::place).size(), 2u);
}

TEST_F(TradingTest, AFullRingRefusesTheNextRequestAndKeepsTheQueued)
{
    std::vector<std::shared_ptr<pelkBetTools>> made;
    market.lock();
    // Fills the place ring to its capacity of 500 with distinct instructions, kept in order for
    // the comparison below.
    for (int i = 0; i < 500; ++i) {
        auto tool = wantPlacement();
        tool->mPlaceRequested = 1;
        ASSERT_EQ(tool->placeBet(), 0);
        made.push_back(tool);
    }
    // The 501st, small: refused, answered as a failure (the small mark would
    // otherwise keep the result from it).
    auto refused = wantPlacement();
    refused->mPlaceRequested = 1;
    refused->mStake = 0.5;
    refused->mDripFeed = true;
    // Starts at a nonzero time so that the reset to 0 by the failure handling can be seen.
    refused->mDripFeedLastTime = kT;
    EXPECT_EQ(refused->placeBet(), -1);
    market.unlock();
    EXPECT_EQ(refused->mPlaceStatus, pelkOrderStatus::failed);
    EXPECT_FALSE(refused->mPlacePending);
    EXPECT_FALSE(refused->mSmallStake);
    EXPECT_EQ(refused->mDripFeedLastTime, 0);  // the failure branch ran once
    // The refused request adds no sender run: the count stays at the 500 accepted ones.
    EXPECT_EQ(runs(OVOrderRing::place), 500);

    const auto queued = takeAll(OVOrderRing::place);
    ASSERT_EQ(queued.size(), 500u);
    // The ring is first in, first out, and the refusal neither overwrote nor moved an entry.
    for (std::size_t i = 0; i < queued.size(); ++i)
        ASSERT_EQ(queued[i], made[i]) << i;
    EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty());

    // The update ring refuses alike.
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(ovtrading::state().mUpdateRing.put(made[0]));
    auto update = attach();
    update->mUpdatePending = true;
    update->mUpdateRequested = 1;
    update->mChaser = true;
    // The chaser's own id is not set here, so finding 55 in it later proves that the failed update
    // handed the bet back.
    update->mUpdateBetId = 55;
    market.lock();
    EXPECT_EQ(update->updateBet(), -1);
    market.unlock();
    EXPECT_EQ(update->mUpdateStatus, pelkOrderStatus::failed);
    EXPECT_FALSE(update->mUpdatePending);
    EXPECT_EQ(update->mChaserBetId, 55);  // the chaser keeps its bet
    takeAll(OVOrderRing::update);
}

// A sent cancellation ends only after one result for each id. A refused one gets no results from a
// sender, so cancelBet itself must end all three ids at once, or the instruction would stay
// pending forever.
TEST_F(TradingTest, ARefusedCancellationOfThreeIdsFinishes)
{
    auto filler = std::make_shared<pelkBetTools>();
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(ovtrading::state().mCancelRing.put(filler));
    auto tool = attach();
    tool->mCancelPending = true;
    tool->mCancelRequested = 1;
    tool->mReplaceAfterCancel = true;
    tool->mCancelBetIds = {7, 8, 9};
    market.lock();
    EXPECT_EQ(tool->cancelBet(), -1);
    market.unlock();
    EXPECT_EQ(tool->mCancelStatus, pelkOrderStatus::failed);
    EXPECT_FALSE(tool->mCancelPending);
    EXPECT_TRUE(tool->mCancelBetIds.empty());
    EXPECT_EQ(tool->mCancelResults, 0);
    EXPECT_FALSE(tool->mPlacePending);  // nothing cancelled: no replacement
    EXPECT_EQ(ovtrading::state().mCancelRing.size(), 500u);
    takeAll(OVOrderRing::cancel);
}

// easyCancelBet queues a separate cancel-only instruction instead of the caller. That instruction
// is attached to no market, so it has to carry the market and exchange ids itself, and the ring
// slot is its only owner.
TEST_F(TradingTest, EasyCancelIsHeldOnlyByItsSlot)
{
    auto tool = attach();
    tool->mMarketId = 4321;
    tool->mExchangeId = 2;
    EXPECT_EQ(tool->easyCancelBet(77), 0);
    EXPECT_EQ(runs(OVOrderRing::cancel), 1);
    auto queued = takeAll(OVOrderRing::cancel);
    ASSERT_EQ(queued.size(), 1u);
    // A weak pointer watches the lifetime without adding an owner, which would spoil the count
    // checked next.
    const std::weak_ptr<pelkBetTools> watch = queued[0];
    EXPECT_EQ(queued[0].use_count(), 1);  // taken from the slot: ours alone now
    const pelkBetTools& cancel = *queued[0];
    EXPECT_TRUE(cancel.mCancelOnly);
    EXPECT_TRUE(cancel.mCancelPending);
    EXPECT_EQ(cancel.mCancelRequested, 1);
    EXPECT_EQ(cancel.mCancelStatus, pelkOrderStatus::queued);
    EXPECT_EQ(cancel.mCancelBetIds, std::vector<long long>{77});
    EXPECT_EQ(cancel.mMarketId, 4321);
    EXPECT_EQ(cancel.mExchangeId, 2);
    EXPECT_EQ(cancel.attachedMarket(), nullptr);
    // Dropping the last owner must destroy the instruction; a hidden reference elsewhere would
    // keep it alive.
    queued.clear();
    EXPECT_TRUE(watch.expired());
}

TEST_F(TradingTest, OnlySharedAttachedInstructionsAreQueued)
{
    // Nothing owns it: it cannot be queued, and fails at once.
    pelkBetTools loose;
    // A stack object has no shared pointer that a ring slot could hold.
    loose.mPlacePending = true;
    EXPECT_EQ(loose.placeBet(), -1);
    EXPECT_EQ(loose.mPlaceStatus, pelkOrderStatus::failed);
    EXPECT_FALSE(loose.mPlacePending);

    // Detached: nothing queued, and its state is left alone.
    auto tool = wantPlacement();
    // Detaches the instruction while the test still holds it, as a sender may when a cancel-all
    // comes in between.
    market.cancelTools();
    EXPECT_TRUE(tool->isDetached());
    EXPECT_TRUE(tool->mFinished);
    EXPECT_EQ(tool->mMarketBets, nullptr);
    EXPECT_EQ(tool->placeBet(), -1);
    // Unlike the unowned instruction above, which is failed and loses its pending flag, a detached
    // one is refused without running the failure handling.
    EXPECT_TRUE(tool->mPlacePending);
    EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty());
    EXPECT_EQ(runs(OVOrderRing::place), 0);
}
