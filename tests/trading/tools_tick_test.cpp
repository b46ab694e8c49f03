// The tools tick over a fixture market with a frozen clock.
#include <gtest/gtest.h>

#include <memory>

#include "tests/trading/trading_fixture.h"

using namespace trading_test;

namespace {

// Runs whole ticks of the tools over the fixture's market at the frozen time kT. Nothing drains
// the order rings, so each test plays the sender itself: it delivers a result, adds the bet to the
// store or moves the clock, then ticks again to see what stays attached or listed.
class ToolsTick : public TradingTest {
protected:
    // checkTools is called with the market lock already held, so the tests touch the market
    // between ticks, not during one.
    void tick()
    {
        market.lock();
        ovtrading::checkTools(&market);
        market.unlock();
    }

    bool attached(const std::shared_ptr<pelkBetTools>& tool)
    {
        for (const auto& held : market.tools)
            if (held == tool)
                return true;
        return false;
    }

    // Compares addresses only, so an entry can be looked up after it left the list without being
    // read.
    bool listed(const pelkBetsInProgress* entry)
    {
        for (const pelkBetsInProgress* held : market.bets->inProgress)
            if (held == entry)
                return true;
        return false;
    }

    // A placement answered with bet `betId`, its entry listed by the command
    // until `deadline`.
    std::shared_ptr<pelkBetTools> placedTool(long long betId, time_t deadline)
    {
        auto tool = wantPlacement();
        // Marked as already requested, so the tool stands where a sender's answer is due and
        // placed() can deliver one.
        tool->mPlaceRequested = 1;
        tool->mInProgress.deadline = deadline;
        market.bets->addInProgress(&tool->mInProgress);
        placed(*tool, betId);
        return tool;
    }

    // Copies the tool's runner, side, price and stake, so that the bet in the store agrees with
    // the instruction that placed it.
    pelkBet& betLike(long long id, const pelkBetTools& tool)
    {
        pelkBet& bet = *market.betCreate(id);
        bet.selectionId = tool.mSelectionId;
        bet.betType = tool.mSide;
        bet.price = tool.mPrice;
        bet.size = tool.mStake;
        bet.status = 4;
        return bet;
    }
};

}  // namespace

TEST_F(ToolsTick, FinishedInstructionStaysUntilItsBetLinks)
{
    auto tool = placedTool(700, kT + 30);
    tick();
    EXPECT_TRUE(tool->mFinished);
    tick();
    EXPECT_TRUE(attached(tool));  // placed, not yet in the order list
    EXPECT_TRUE(listed(&tool->mInProgress));

    pelkBet& bet = betLike(700, *tool);
    tick();  // links the entry
    EXPECT_EQ(tool->mInProgress.linkedBetId, 700);
    EXPECT_EQ(bet.toolLink, tool->mInProgress.inProgressId);
    tick();  // both go
    EXPECT_FALSE(attached(tool));
    EXPECT_FALSE(listed(&tool->mInProgress));
    EXPECT_TRUE(tool->isDetached());
    // Only the test's own pointer is left: the market has dropped its share.
    EXPECT_EQ(tool.use_count(), 1);
}

TEST_F(ToolsTick, FailedPlacementGoes)
{
    auto tool = wantPlacement();
    tick();
    ASSERT_EQ(takeAll(OVOrderRing::place).size(), 1u);
    // The test answers for the sender, having taken the request off the ring.
    tool->mPlaceStatus = pelkOrderStatus::failed;
    deliver(*tool, pelkBetTools::placement);
    tick();
    tick();
    EXPECT_FALSE(attached(tool));
}

TEST_F(ToolsTick, ExpiredEntriesGoAndTheirBetsCountAsKnown)
{
    // Agrees with bet 31 below on runner, price and size; the entry at price 9 agrees with no bet.
    // Both deadlines are one second past.
    auto* found = new pelkBetsInProgress(true);
    found->active = true;
    found->selectionId = "1-0";
    found->price = 2.5;
    found->size = 4;
    found->deadline = kT - 1;
    auto* lost = new pelkBetsInProgress(true);
    lost->active = true;
    lost->selectionId = "1-0";
    lost->price = 9;
    lost->size = 4;
    lost->deadline = kT - 1;
    auto* waiting = new pelkBetsInProgress(true);
    waiting->deadline = kT;  // not earlier than now: stays
    market.bets->addInProgress(found);
    market.bets->addInProgress(lost);
    market.bets->addInProgress(waiting);
    pelkBet& bet = *market.betCreate(31);
    bet.selectionId = "1-0";
    bet.price = 2.5;
    bet.size = 4;
    bet.status = 4;

    tick();
    ASSERT_EQ(market.bets->inProgress.size(), 1u);
    EXPECT_EQ(market.bets->inProgress[0], waiting);
    EXPECT_EQ(bet.apiCalls, pelkBet::kOwnBetMark);
    // LeakSanitizer: the two expired store-owned entries were freed.
}

TEST_F(ToolsTick, ExpiredUnlinkedEntryTakesItsFinishedInstruction)
{
    auto tool = placedTool(800, kT + 5);
    tick();
    EXPECT_TRUE(tool->mFinished);
    // One second beyond the deadline of kT + 5; an entry whose deadline equals the present time
    // would stay.
    clock.set(kT + 6);
    tick();  // the entry expires unlinked
    EXPECT_FALSE(listed(&tool->mInProgress));
    // The entry goes one tick ahead of its instruction.
    EXPECT_TRUE(attached(tool));
    tick();
    EXPECT_FALSE(attached(tool));
}

TEST_F(ToolsTick, ClosedMarketIsSkipped)
{
    auto tool = wantPlacement();
    auto* entry = new pelkBetsInProgress(true);
    // Long expired, so a tick over an open market would remove it; here it must stay, and the
    // pending placement must not be queued.
    entry->deadline = kT - 100;
    market.bets->addInProgress(entry);
    market.statusCode = pelkMarket::kStatusClosed;
    tick();
    EXPECT_EQ(tool->mPlaceRequested, 0);
    EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty());
    EXPECT_EQ(market.bets->inProgress.size(), 1u);
}
