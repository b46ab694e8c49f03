// Placement results fed twice or out of order while an unknown outcome
// waits for its bet: a bet that may stand is never forgotten, and a later
// placement in flight is never taken for the earlier one.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/trading/trading_fixture.h"

using namespace trading_test;

namespace {

class UnknownOutcome : public TradingTest {
protected:
    // A drip slice in flight whose outcome came back unknown.
    std::shared_ptr<pelkBetTools> unknownSlice()
    {
        auto tool = attach();
        tool->mDripFeed = true;
        tool->mDripFeedSelectionId = "1-0";
        tool->mDripFeedLastTime = kT;
        tool->mPlacePending = true;
        tool->mPlaceRequested = 1;
        tool->mPlaceStatus = pelkOrderStatus::queued;
        tool->mPlaceOutcomeUnknown = true;
        deliver(*tool, pelkBetTools::placement);
        return tool;
    }

    pelkBet& standingBet(long long id)
    {
        pelkBet& bet = *market.betCreate(id);
        bet.selectionId = "1-0";
        bet.price = 3.0;
        bet.size = 10;
        bet.status = 4;
        return bet;
    }

    // The tick's link attempt.
    pelkBet* link(pelkBetTools& tool)
    {
        market.lock();
        pelkBet* bet = market.bets->betFind(&tool.mInProgress);
        market.unlock();
        return bet;
    }
};

TEST_F(UnknownOutcome, RepeatedUnknownResultKeepsTheLink)
{
    auto tool = unknownSlice();
    pelkBet& bet = standingBet(4242);
    ASSERT_EQ(link(*tool), &bet);

    // The same unknown answer again: the bet found stays the slice's bet.
    deliver(*tool, pelkBetTools::placement);
    step(*tool);
    EXPECT_FALSE(tool->mPlacePending);
    EXPECT_FALSE(tool->mPlaceOutcomeUnknown);
    EXPECT_EQ(tool->mBetId, 4242);
    EXPECT_EQ(tool->mDripFeedBetIds, std::vector<long long>{4242});
    EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty());  // no slice placed again
}

TEST_F(UnknownOutcome, DefiniteResultAfterUnknownEndsTheWait)
{
    auto tool = unknownSlice();
    ASSERT_GT(tool->mInProgress.deadline, 0);

    // The outcome turns out: placed as 555.
    tool->mPlaceOutcomeUnknown = false;
    placed(*tool, 555);
    EXPECT_FALSE(tool->mPlacePending);
    EXPECT_EQ(tool->mBetId, 555);
    EXPECT_EQ(tool->mInProgress.deadline, 0);  // its bet is not hidden
    standingBet(555);
    ASSERT_NE(link(*tool), nullptr);
    step(*tool);  // the just-placed step

    // The next slice goes out; while it is in flight, no step may take the
    // earlier link for its answer.
    tool->mPlacePending = true;
    tool->mPlaceRequested = 1;
    tool->mPlaceStatus = pelkOrderStatus::queued;
    step(*tool);
    step(*tool);
    EXPECT_TRUE(tool->mPlacePending);
    EXPECT_FALSE(tool->mJustPlaced);
    EXPECT_EQ(tool->mDripFeedBetIds, std::vector<long long>{555});
}

TEST_F(UnknownOutcome, DefiniteFailureAfterUnknownClaimsNoBet)
{
    auto tool = unknownSlice();
    pelkBet& other = standingBet(777);  // someone else's bet alike

    tool->mPlaceOutcomeUnknown = false;
    tool->mPlaceStatus = pelkOrderStatus::failed;
    deliver(*tool, pelkBetTools::placement);
    EXPECT_FALSE(tool->mPlacePending);
    EXPECT_EQ(tool->mDripFeedLastTime, 0);  // the next slice is due

    market.lock();
    ovtrading::checkTools(&market);
    market.unlock();
    EXPECT_EQ(other.toolLink, 0);
    EXPECT_EQ(tool->mInProgress.linkedBetId, 0);
    EXPECT_TRUE(market.bets->inProgress.empty());
}

}  // namespace
