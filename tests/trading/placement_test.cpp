// The single bet of a grid or ladder click: its stake, its refusals, the
// market's tool defaults it takes, its in-progress entry and its placement.
#include <gtest/gtest.h>

#include <string>

#include "tests/trading/placement_fixture.h"

namespace placement_test {
namespace {

using Placement = PlacementTest;

// One click and the stake it must make. Price, amount and index stay text because the commands
// take them as text, and the index picks how the amount is read.
struct StakeCase {
    const char* side;
    const char* price;
    const char* amount;
    const char* index;
    double stake;
};

// The index decides what the amount means, and the side and price then turn it into a stake. A lay
// at 3.0 with a liability of 10 gives 10 / (3.0 - 1) = 5, while a back keeps its 10. With index 4
// the amount is a percentage of the wallet: 5 % of 200 is 10, which a back stakes whole and a lay
// at 5.0 divides by 4 to get 2.50. The result has two decimals, so 3.333 becomes 3.33.
TEST_F(Placement, StakeSetIndexMakesTheStake)
{
    const StakeCase cases[] = {
        {"lay", "3.0", "10", "1", 5.00},  // the amount is the liability
        {"back", "3.0", "10", "1", 10.00}, {"back", "5.0", "1", "2", 10.00},  // tick 0.1 at 5.0
        {"back", "5.0", "1", "3", 50.00},  {"lay", "3.0", "10", "0", 10.00},
        {"lay", "3.0", "10", "9", 10.00},  // any other index: the amount
        {"back", "5.0", "5", "4", 10.00},  // 5 % of the wallet of 200
        {"lay", "5.0", "5", "4", 2.50},    {"back", "3.0", "3.333", "0", 3.33},
    };
    for (const StakeCase& c : cases) {
        SCOPED_TRACE(std::string(c.side) + " " + c.price + " " + c.amount + " " + c.index);
        // The cases share one market, so the last case's instruction has to go before the count of
        // one below can hold.
        market->cancelTools();
        ASSERT_EQ(betRunner("11-0", c.side, c.price, c.amount, c.index), kOk);
        const auto made = tools();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_DOUBLE_EQ(made[0]->mStake, c.stake);
        // The in-progress entry carries the computed stake, not the amount typed: 5 for the first
        // lay, although 10 was sent.
        EXPECT_DOUBLE_EQ(made[0]->mInProgress.size, c.stake);
        EXPECT_EQ(made[0]->mSide, std::string(c.side) == "back" ? 0 : 1);
    }
}

// A refused bet must leave no trace: no instruction, no in-progress entry and no sender run. The
// side is compared exactly, so BACK in capitals is refused like an empty or unknown word. In the
// last case the liability of 10 would be divided by 1 - 1 = 0, which gives no finite stake.
TEST_F(Placement, RefusalsCreateNothing)
{
    struct Case {
        const char* market;
        const char* runner;
        const char* side;
        const char* price;
        const char* index;
        std::string reply;
    };
    const Case cases[] = {
        {"999", "11-0", "back", "3.0", "0",
         "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Market Not Found</ErrorText></OVR>"},
        {"4321", "99-0", "back", "3.0", "0",
         "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Selection Not Found</ErrorText></OVR>"},
        {"4321", "11-0", "BACK", "3.0", "0",
         "<OVR><ErrorCode>-3</ErrorCode><ErrorText>Side must be back or lay</ErrorText></OVR>"},
        {"4321", "11-0", "", "3.0", "0",
         "<OVR><ErrorCode>-3</ErrorCode><ErrorText>Side must be back or lay</ErrorText></OVR>"},
        {"4321", "11-0", "hedge", "3.0", "0",
         "<OVR><ErrorCode>-3</ErrorCode><ErrorText>Side must be back or lay</ErrorText></OVR>"},
        // A lay's liability at price 1 is no stake.
        {"4321", "11-0", "lay", "1", "1",
         "<OVR><ErrorCode>-3</ErrorCode><ErrorText>Stake must be a finite number above "
         "0</ErrorText></OVR>"},
    };
    // Nothing is cleared between the cases; an instruction left behind by one would also fail the
    // checks of those after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(
            ovtrading::betRunner(c.market, "1", c.runner, c.side, c.price, "10", c.index, false),
            c.reply);
        EXPECT_TRUE(tools().empty());
        EXPECT_TRUE(inProgress().empty());
    }
    // Counted once after the loop, so it covers all the cases together.
    EXPECT_EQ(runs(OVOrderRing::place), 0);
}

// Index 4 needs a balance to take its percentage from. An empty first wallet is refused with a
// message of its own and is not topped up from the 500 in the second.
TEST_F(Placement, WalletOfZeroHasNoBalance)
{
    pelkBetfairNgFundsAccess::set(*client, 0, 500);
    EXPECT_EQ(betRunner("11-0", "back", "5.0", "5", "4"),
              "<OVR><ErrorCode>-3</ErrorCode><ErrorText>No Balance Available</ErrorText></OVR>");
    EXPECT_TRUE(tools().empty());
    // The second wallet serves the other exchange only.
    pelkBetfairNgFundsAccess::set(*client, -3, 500);
    // Only the refusal is fixed here, not its wording.
    EXPECT_NE(betRunner("11-0", "back", "5.0", "5", "4"), kOk);
}

// A back below the minimum stake is refused only while the runner has money offered at 1000, the
// top of the ladder. The same 1.5 at 3.0 therefore passes before that offer is set and fails after
// it.
TEST_F(Placement, BelowMinimumBackRefusedOnlyWithMoneyAtTheTop)
{
    // The refusal has to find the ladder that shows the runner in order to mark its row, so one is
    // given the runner's key first.
    market->ladders[3].selectionId.store("11-0");
    const int row = ladderPrices::shared().getIndex(3.0, false);
    const std::string refused =
        "<OVR><ErrorCode>-3</ErrorCode><ErrorText>Unable to place below minimum "
        "bet</ErrorText></OVR>";

    EXPECT_EQ(betRunner("11-0", "back", "3.0", "1.5"), kOk);  // nothing offered at 1000
    market->cancelTools();

    // This offer stays for the rest of the test, so the two bets accepted at the end pass on their
    // stake and side, not because the money went away.
    runner("11-0").backPrices[1000] = 4;
    EXPECT_EQ(betRunner("11-0", "back", "3.0", "1.5"), refused);
    EXPECT_TRUE(tools().empty());
    // No real unmatched amount is negative, so -1 differs from whatever the row shows.
    EXPECT_DOUBLE_EQ(market->ladders[3].rows[row].betBackUnmatched, -1);  // the row is sent again

    // The comparison is strict: 1.5 is below the minimum, 2 is not.
    EXPECT_EQ(betRunner("11-0", "back", "3.0", "2"), kOk);   // at the minimum
    EXPECT_EQ(betRunner("11-0", "lay", "3.0", "1.5"), kOk);  // a lay never is
    EXPECT_EQ(tools().size(), 2u);
}

// A fresh bet waits as pending, with its entry listed in the store and its ladder row marked,
// before anything has been sent. The two bets differ in side, stake and last argument, so that
// each rule shows in one and not in the other.
TEST_F(Placement, NewBetIsPendingWithItsEntryAndRow)
{
    market->mInPlayDelay.store(5);
    // Ladder 1 shows another runner, so the search for 11-0 has to pass over it and stop at ladder
    // 4.
    market->ladders[1].selectionId.store("22-0");
    market->ladders[4].selectionId.store("11-0");
    // The last argument ends up as the persistence: true gives 1 here, and the bet below, which
    // leaves it out, gets 0.
    ASSERT_EQ(betRunner("11-0", "lay", "4.5", "10", "0", true), kOk);
    ASSERT_EQ(betRunner("11-0", "back", "3.0", "1.5"), kOk);

    const auto made = tools();
    ASSERT_EQ(made.size(), 2u);
    const pelkBetTools& lay = *made[0];
    EXPECT_EQ(lay.mSelectionId, "11-0");
    EXPECT_EQ(lay.mMarketId, kMarket);
    EXPECT_EQ(lay.mExchangeId, 1);
    EXPECT_DOUBLE_EQ(lay.mPrice, 4.5);
    EXPECT_EQ(lay.mPersistence, 1);
    EXPECT_TRUE(lay.mPlacePending);
    EXPECT_EQ(lay.mPlaceRequested, 0);
    EXPECT_EQ(lay.mInProgress.selectionId, "11-0");
    EXPECT_EQ(lay.mInProgress.betType, 1);
    EXPECT_EQ(lay.mInProgress.locked, 1);
    EXPECT_EQ(lay.mInProgress.betId, 0);
    EXPECT_DOUBLE_EQ(lay.mInProgress.price, 4.5);
    EXPECT_EQ(lay.mInProgress.deadline, kT + 17);       // (5 + 12) x 1
    EXPECT_EQ(made[1]->mInProgress.deadline, kT + 51);  // below the minimum: x 3
    EXPECT_EQ(made[1]->mPersistence, 0);

    const auto listed = inProgress();
    ASSERT_EQ(listed.size(), 2u);
    // The store lists the address of the instruction's own entry, not a copy. The instruction must
    // therefore outlive its place in that list.
    EXPECT_EQ(listed[0], &lay.mInProgress);

    // The first ladder showing the runner has the bet's row marked.
    const pelkLadderRow& layRow =
        market->ladders[4].rows[ladderPrices::shared().getIndex(4.5, false)];
    EXPECT_DOUBLE_EQ(layRow.betLayUnmatched, -1);
    EXPECT_DOUBLE_EQ(layRow.layStopLoss, -1);
    EXPECT_TRUE(layRow.layUnmatchedFlag);
    // Only the bet's own side is marked; a lay leaves the back column of its row alone.
    EXPECT_DOUBLE_EQ(layRow.betBackUnmatched, 0);
    EXPECT_TRUE(
        market->ladders[4].rows[ladderPrices::shared().getIndex(3.0, false)].backUnmatchedFlag);
    // Each command started one sender run.
    EXPECT_EQ(runs(OVOrderRing::place), 2);
}

// Placing takes two steps: the command leaves the bet pending, and the next tick puts it in the
// place ring.
TEST_F(Placement, OneTickPlacesItOnce)
{
    ASSERT_EQ(betRunner("11-0", "back", "3.0", "10"), kOk);
    EXPECT_TRUE(takeAll(OVOrderRing::place).empty());  // the command queues nothing itself
    tick();
    const auto queued = takeAll(OVOrderRing::place);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], tools()[0]);
    // The ring was emptied just above, so it cannot be what stops a second entry. The instruction
    // itself must remember that it was queued, or the bet would go out twice.
    tick();
    EXPECT_TRUE(takeAll(OVOrderRing::place).empty());
}

// Fill or kill, chaser and stop loss are set on the market and copied into each new bet they apply
// to. Three rules are checked in turn: a chaser can be limited to one runner, a runner has one
// live stop loss at a time, and a finished instruction frees that place.
TEST_F(Placement, MarketDefaultsReachTheBet)
{
    market->fillOrKill.setActive(true);
    market->fillOrKill.setSeconds(7);
    market->chaser.setActive(true);
    market->chaser.setRunner("all");
    market->chaser.setSecond("20");
    market->stopLoss.setActive(true);
    market->stopLoss.setType("tick");
    market->stopLoss.setValue("3");
    ASSERT_EQ(betRunner("11-0", "back", "3.0", "10"), kOk);
    const auto first = tools();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0]->mFillOrKill);
    EXPECT_EQ(first[0]->mFillOrKillSeconds, 7);
    EXPECT_TRUE(first[0]->mChaser);
    EXPECT_EQ(first[0]->mChaserSeconds, 20);
    EXPECT_TRUE(first[0]->mStopLoss);
    // Steps are 0.05 from 3.0 upwards, so three of them make 3.15.
    EXPECT_DOUBLE_EQ(first[0]->mStopLossPrice, 3.15);  // 3 ticks above a back at 3.0
    EXPECT_DOUBLE_EQ(first[0]->mStopLossStake, 10);
    EXPECT_EQ(first[0]->mStopLossSide, 0);

    // A chaser of another runner stays with it; a second bet on a runner
    // with a live stop loss gets none.
    market->chaser.setRunner("22-0");
    // Set now for the last check: a back is closed by a lay, so the stop made at the end must
    // start from this lay total of 6.
    runner("11-0").layStakeMatched = 6;
    ASSERT_EQ(betRunner("11-0", "lay", "3.0", "10"), kOk);
    ASSERT_EQ(betRunner("22-0", "lay", "3.0", "10"), kOk);
    const auto made = tools();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_FALSE(made[1]->mChaser);
    EXPECT_FALSE(made[1]->mStopLoss);
    EXPECT_TRUE(made[2]->mChaser);
    EXPECT_TRUE(made[2]->mStopLoss);
    EXPECT_EQ(made[2]->mStopLossSide, 1);

    // Once the first is finished, the runner may have a stop loss again.
    market->lock();
    // A finished instruction stays in the list, which is why four are counted below, but its stop
    // loss no longer blocks a new one. The flag is changed under the market lock like other
    // instruction state.
    first[0]->mFinished = true;
    market->unlock();
    ASSERT_EQ(betRunner("11-0", "back", "3.0", "10"), kOk);
    const auto again = tools();
    ASSERT_EQ(again.size(), 4u);
    EXPECT_TRUE(again[3]->mStopLoss);
    EXPECT_DOUBLE_EQ(again[3]->mStopLossSeenMatched, 6);  // the closing side's total
}

// Five steps of 10 above 990 would be 1040, beyond the last price of 1000. Only the stop loss is
// given up; the bet itself is still made.
TEST_F(Placement, StopLossOffTheLadderIsDropped)
{
    market->stopLoss.setActive(true);
    market->stopLoss.setType("tick");
    market->stopLoss.setValue("5");
    ASSERT_EQ(betRunner("11-0", "back", "990", "10"), kOk);
    ASSERT_EQ(tools().size(), 1u);
    EXPECT_FALSE(tools()[0]->mStopLoss);
}

TEST_F(Placement, TickOffsetDefaultApplies)
{
    market->tickOffset.setActive(true);
    market->tickOffset.setValue("2");
    ASSERT_EQ(betRunner("11-0", "back", "3.0", "10"), kOk);
    ASSERT_EQ(tools().size(), 1u);
    EXPECT_TRUE(tools()[0]->mTickOffset);
    // The offset of a back lies below its price, where the step is 0.02 rather than 0.05: 3.0 - 2
    // x 0.02 = 2.96.
    EXPECT_DOUBLE_EQ(tools()[0]->mTickOffsetPrice, 2.96);
}

// A drip feed is kept as an instruction of its own that holds the plan: runner, side, amount per
// bet, total and interval. It is not a bet, so it is not pending.
TEST_F(Placement, DripFeedOnAKnownRunnerOnly)
{
    OVDripFeed feed;
    feed.setRunner("22-0");
    feed.setBackOrLay("lay");
    feed.setAmount("2.5");
    feed.setTotal("20");
    feed.setSecond("15");
    ovtrading::betRunnerDripFeed(kMarketText, "1", feed);
    const auto made = tools();
    ASSERT_EQ(made.size(), 1u);
    const pelkBetTools& drip = *made[0];
    EXPECT_TRUE(drip.mDripFeed);
    EXPECT_EQ(drip.mDripFeedSelectionId, "22-0");
    EXPECT_EQ(drip.mDripFeedSide, 1);
    EXPECT_DOUBLE_EQ(drip.mDripFeedAmount, 2.5);
    EXPECT_DOUBLE_EQ(drip.mDripFeedTotal, 20);
    EXPECT_EQ(drip.mDripFeedSeconds, 15);
    // Zero means that nothing has been fed yet.
    EXPECT_EQ(drip.mDripFeedLastTime, 0);
    EXPECT_EQ(drip.mMarketId, kMarket);
    EXPECT_FALSE(drip.mPlacePending);

    feed.setRunner("22-0");
    feed.setAmount("inf");  // no number: nothing, silently
    ovtrading::betRunnerDripFeed(kMarketText, "1", feed);
    // The amount is made valid again so that the total alone is at fault.
    feed.setAmount("2");
    feed.setTotal("nan");
    ovtrading::betRunnerDripFeed(kMarketText, "1", feed);
    feed.setRunner("all");  // no such runner: nothing, silently
    ovtrading::betRunnerDripFeed(kMarketText, "1", feed);
    ovtrading::betRunnerDripFeed("999", "1", feed);
    EXPECT_EQ(tools().size(), 1u);
}

}  // namespace
}  // namespace placement_test
