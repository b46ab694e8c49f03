// Greening up one runner and a whole market: the in-progress refusals,
// cancel-and-wait (its time-out, fills during it, a market gone), the hedge
// bet and its entry, and the list's refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "trading/market_hedge_bet.h"
#include "market/market_services.h"
#include "tests/trading/placement_fixture.h"

namespace placement_test {
namespace {

const std::string kRunnerInProgress = "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Market has "
                                      "Bets-In-Progress.  Hedge bet not placed.</ErrorText></OVR>";
const std::string kMarketInProgress = "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Market has "
                                      "Bets-In-Progress. Cannot hedge market.</ErrorText></OVR>";
const std::string kRunnerTimedOut = "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Cancel bets for "
                                    "selection timed out.  Hedge bet not placed.</ErrorText></OVR>";
const std::string kMarketTimedOut = "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Cancel bets timed "
                                    "out.  Hedge bet not placed.</ErrorText></OVR>";
const std::string kBelowMinimum = "<OVR><ErrorCode>-3</ErrorCode><ErrorText>Unable to place below "
                                  "minimum bet</ErrorText></OVR>";

// The wait's pauses: counted, each running the test's step (on the waiting
// thread, which holds no lock then).
std::atomic<int> gPauses{0};
std::function<void()> gDuringPause;

void countPause()
{
    ++gPauses;
    if (gDuringPause)
        gDuringPause();
}

class Hedging : public PlacementTest {
protected:
    void SetUp() override
    {
        PlacementTest::SetUp();
        gPauses = 0;
        gDuringPause = nullptr;
        ovtrading::hedgeWaitPause = &countPause;
        gBetSimulator = false;
        market->mInPlayDelay.store(5);
    }
    void TearDown() override
    {
        ovtrading::hedgeWaitPause = nullptr;
        gDuringPause = nullptr;
        gBetSimulator = false;
        PlacementTest::TearDown();
    }

    std::string hedge(const std::string& price = "", bool isLadder = false,
                      const std::string& runnerKey = "11-0")
    {
        return ovtrading::hedgedBetRunner(kMarketText, "1", runnerKey, price, false, isLadder);
    }
    static MarketHedgeBet entry(const std::string& selection, const std::string& side, double price,
                                double stake)
    {
        return MarketHedgeBet{kMarket, 1, selection, side, price, stake};
    }
    // An entry listed as in progress, owned by the store.
    pelkBetsInProgress* listEntry(const std::string& selection, bool active)
    {
        auto* made = new pelkBetsInProgress(true);
        made->selectionId = selection;
        made->active = active;
        made->deadline = kT + 60;
        market->bets->addInProgress(made);
        return made;
    }
    // The instructions that place a bet (not the cancellations).
    std::vector<std::shared_ptr<pelkBetTools>> hedgeBets()
    {
        std::vector<std::shared_ptr<pelkBetTools>> found;
        for (const auto& tool : tools())
            if (tool->mPlacePending)
                found.push_back(tool);
        return found;
    }
    std::vector<std::shared_ptr<pelkBetTools>> cancellations()
    {
        std::vector<std::shared_ptr<pelkBetTools>> found;
        for (const auto& tool : tools())
            if (tool->mCancelPending)
                found.push_back(tool);
        return found;
    }
};

TEST_F(Hedging, RunnerHedgeFromFreshPositions)
{
    bet(1, 3, 0, "11-0", 4.0, 10, 10);  // no view has computed positions
    runner("11-0").mLastPriceMatched.store(3.0);
    market->ladders[0].selectionId.store("11-0");
    ASSERT_EQ(hedge(), kOk);
    const auto made = hedgeBets();
    ASSERT_EQ(made.size(), 1u);
    const pelkBetTools& lay = *made[0];
    EXPECT_EQ(lay.mSelectionId, "11-0");
    EXPECT_EQ(lay.mSide, 1);
    EXPECT_DOUBLE_EQ(lay.mPrice, 3.0);
    EXPECT_DOUBLE_EQ(lay.mStake, 13.33);
    EXPECT_EQ(lay.mPersistence, 0);  // not in play
    EXPECT_EQ(lay.mPlaceRequested, 0);
    EXPECT_EQ(lay.mInProgress.deadline, kT + 17);
    EXPECT_DOUBLE_EQ(lay.mInProgress.size, 13.33);
    EXPECT_EQ(inProgress().size(), 1u);
    EXPECT_TRUE(
        market->ladders[0].rows[ladderPrices::shared().getIndex(3.0, false)].layUnmatchedFlag);
    EXPECT_TRUE(cancellations().empty());  // nothing unmatched
    EXPECT_EQ(gPauses.load(), 0);
    EXPECT_EQ(runs(OVOrderRing::place), 1);
    tick();
    EXPECT_EQ(takeAll(OVOrderRing::place).size(), 1u);

    // At a price asked for, and in play.
    market->cancelTools();
    market->inPlayText = "true";
    ASSERT_EQ(hedge("4.0"), kOk);
    ASSERT_EQ(hedgeBets().size(), 1u);
    EXPECT_DOUBLE_EQ(hedgeBets()[0]->mStake, 10);
    EXPECT_EQ(hedgeBets()[0]->mPersistence, 1);
}

TEST_F(Hedging, RunnerRefusals)
{
    EXPECT_EQ(ovtrading::hedgedBetRunner("999", "1", "11-0", "", false, false),
              "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Market Not Found</ErrorText></OVR>");
    EXPECT_EQ(
        hedge("", false, "99-0"),
        "<OVR><ErrorCode>-2</ErrorCode><ErrorText>Runner not found in market</ErrorText></OVR>");
    // Level, or no price at all: no odds.
    EXPECT_EQ(hedge(),
              "<OVR><ErrorCode>-3</ErrorCode><ErrorText>No Odds Available</ErrorText></OVR>");
    bet(1, 3, 0, "11-0", 4.0, 10, 10);
    EXPECT_EQ(hedge(),
              "<OVR><ErrorCode>-3</ErrorCode><ErrorText>No Odds Available</ErrorText></OVR>");
    EXPECT_TRUE(tools().empty());
}

TEST_F(Hedging, SmallBackHedgeRefusedWithMoneyAtTheTop)
{
    bet(1, 3, 1, "11-0", 2.0, 1.5, 1.5);  // levelled by a back of 1.50 at 2.0
    runner("11-0").mLastPriceMatched.store(2.0);
    runner("11-0").backPrices[1000] = 3;
    EXPECT_EQ(hedge(), kBelowMinimum);
    EXPECT_TRUE(hedgeBets().empty());
    EXPECT_EQ(runs(OVOrderRing::place), 0);
    runner("11-0").backPrices.clear();
    ASSERT_EQ(hedge(), kOk);
    ASSERT_EQ(hedgeBets().size(), 1u);
    EXPECT_EQ(hedgeBets()[0]->mSide, 0);
    EXPECT_EQ(hedgeBets()[0]->mInProgress.deadline, kT + 51);  // (5 + 12) x 3
}

TEST_F(Hedging, RunnerInProgressEntries)
{
    bet(1, 3, 0, "11-0", 4.0, 10, 10);
    runner("11-0").mLastPriceMatched.store(3.0);
    ASSERT_EQ(betRunner("11-0", "back", "5.0", "4"), kOk);  // a tool of the runner
    listEntry("22-0", false);  // another runner's entry does not matter
    pelkBetsInProgress* waiting = listEntry("11-0", false);
    EXPECT_EQ(hedge(), kRunnerInProgress);
    EXPECT_EQ(tools().size(), 1u);
    EXPECT_EQ(inProgress().size(), 3u);

    waiting->active = true;  // sent: no longer in the way
    tools()[0]->mInProgress.active = true;
    ASSERT_EQ(hedge(), kOk);
    // The runner's tool and entries went; the other runner's entry stays.
    const auto left = inProgress();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]->selectionId, "22-0");
    EXPECT_EQ(left[1], &hedgeBets()[0]->mInProgress);
    EXPECT_EQ(tools().size(), 1u);
}

TEST_F(Hedging, LadderHedgeCancelsNothing)
{
    bet(1, 3, 0, "11-0", 4.0, 10, 10);
    bet(2, 4, 0, "11-0", 5.0, 6);  // unmatched: left alone
    runner("11-0").mLastPriceMatched.store(3.0);
    ASSERT_EQ(betRunner("11-0", "back", "5.0", "4"), kOk);
    ASSERT_EQ(hedge("", true), kOk);
    const auto made = tools();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_FALSE(made[0]->isDetached());
    EXPECT_TRUE(cancellations().empty());
    EXPECT_DOUBLE_EQ(made[1]->mStake, 13.33);  // from the matched bet alone
    EXPECT_EQ(gPauses.load(), 0);
}

TEST_F(Hedging, RunnerCancelsItsToolsAndUnmatchedBetsAndWaits)
{
    bet(1, 3, 0, "11-0", 4.0, 10, 10);
    bet(2, 4, 0, "11-0", 4.0, 10);  // matched while the hedge waits
    bet(3, 5, 1, "11-0", 2.0, 8, 2);
    bet(4, 4, 0, "22-0", 4.0, 10);  // another runner's
    runner("11-0").mLastPriceMatched.store(3.0);
    ASSERT_EQ(betRunner("11-0", "back", "5.0", "4"), kOk);
    ASSERT_EQ(betRunner("22-0", "back", "5.0", "4"), kOk);
    for (const auto& tool : tools())
        tool->mInProgress.active = true;
    const auto before = tools();
    gDuringPause = [&] {
        if (gPauses.load() < 3)
            return;
        market->lock();
        pelkBet& filled = *market->betFind(2, false);
        filled.status = 3;
        filled.matchedSize = 10;
        filled.averagePriceMatched = 4.0;
        filled.unmatchedSize = 0;
        market->betFind(3, false)->status = 3;  // the rest cancelled
        market->unlock();
    };
    ASSERT_EQ(hedge(), kOk);
    EXPECT_EQ(gPauses.load(), 3);
    EXPECT_TRUE(before[0]->isDetached());
    EXPECT_FALSE(before[1]->isDetached());
    const auto cancels = cancellations();
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0]->mCancelBetIds, (std::vector<long long>{2, 3}));
    EXPECT_EQ(cancels[0]->mCancelRequested, 0);
    EXPECT_EQ(cancels[0]->mMarketId, kMarket);
    // Two backs of 10 at 4.0 (one lay of 2 at 2.0): win 58, lose -18; 76 / 3.
    const auto made = tools();
    ASSERT_EQ(made.size(), 3u);  // the other runner's bet, the cancellation, the hedge
    EXPECT_EQ(made[2]->mSelectionId, "11-0");
    EXPECT_EQ(made[2]->mSide, 1);
    EXPECT_DOUBLE_EQ(made[2]->mStake, 25.33);
}

TEST_F(Hedging, CancelNeverCompletedTimesOut)
{
    bet(1, 3, 0, "11-0", 4.0, 10, 10);
    bet(2, 4, 0, "11-0", 4.0, 10);
    runner("11-0").mLastPriceMatched.store(3.0);
    EXPECT_EQ(hedge(), kRunnerTimedOut);
    EXPECT_EQ(gPauses.load(), 499);
    EXPECT_TRUE(hedgeBets().empty());
    ASSERT_EQ(cancellations().size(), 1u);  // the cancellation stays
    tick();
    EXPECT_EQ(takeAll(OVOrderRing::cancel).size(), 1u);

    gPauses = 0;
    EXPECT_EQ(ovtrading::hedgeMarket("", "", {entry("11-0", "lay", 3.0, 5)}), kMarketTimedOut);
    EXPECT_EQ(gPauses.load(), 499);
    EXPECT_TRUE(hedgeBets().empty());
}

TEST_F(Hedging, MarketGoneDuringTheWait)
{
    bet(2, 4, 0, "11-0", 4.0, 10);
    gDuringPause = [&] {
        market->lock();
        market->unlock();
        client->marketDelete(market);
        market = nullptr;
        gDuringPause = nullptr;
    };
    EXPECT_EQ(hedge("3.0"),
              "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Market Not Found</ErrorText></OVR>");
    EXPECT_EQ(gPauses.load(), 1);
}

// The list gives runners and prices; each stake is worked out from the
// positions after the wait.
TEST_F(Hedging, MarketListQueuedAfterCancellingEverything)
{
    bet(1, 5, 0, "11-0", 4.0, 10, 4);
    bet(2, 5, 1, "33-0", 2.0, 10, 4);
    bet(3, 3, 0, "22-0", 4.0, 10, 10);
    ASSERT_EQ(betRunner("22-0", "back", "5.0", "4"), kOk);
    // Training mode: an entry already sent does not stand in the way.
    gBetSimulator = true;
    tools()[0]->mInProgress.active = true;
    gDuringPause = [&] {
        market->lock();
        market->betFind(1, false)->status = 3;
        market->betFind(2, false)->status = 3;
        market->unlock();
    };
    market->inPlayText = "true";
    market->ladders[5].selectionId.store("33-0");
    const std::vector<MarketHedgeBet> list = {
        entry("11-0", "lay", 3.0, 4.444),  // read before more matched: 4 at 4.0 hedged
        entry("11-0", "back", 2.0, 1.5),   // listed twice: hedged once
        entry("33-0", "back", 6.0, 1.5),   // below the minimum, no money at 1000 there: queued
    };
    ASSERT_EQ(ovtrading::hedgeMarket("1", "999", list), kOk);
    EXPECT_EQ(gPauses.load(), 1);
    ASSERT_EQ(cancellations().size(), 1u);
    EXPECT_EQ(cancellations()[0]->mCancelBetIds, (std::vector<long long>{1, 2}));
    const auto made = hedgeBets();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->mSelectionId, "11-0");
    EXPECT_EQ(made[0]->mSide, 1);
    EXPECT_DOUBLE_EQ(made[0]->mStake, 5.33);
    EXPECT_EQ(made[0]->mPersistence, 1);
    EXPECT_EQ(made[0]->mInProgress.deadline, kT + 17);
    EXPECT_EQ(made[1]->mSide, 0);
    EXPECT_DOUBLE_EQ(made[1]->mPrice, 6.0);
    EXPECT_DOUBLE_EQ(made[1]->mStake, 1.33);
    EXPECT_EQ(made[1]->mInProgress.deadline, kT + 51);
    EXPECT_TRUE(
        market->ladders[5].rows[ladderPrices::shared().getIndex(6.0, false)].backUnmatchedFlag);
    EXPECT_EQ(inProgress().size(), 2u);      // the old entry went
    EXPECT_EQ(runs(OVOrderRing::place), 2);  // the old tool's command, then the hedge
}

TEST_F(Hedging, MarketListRefusals)
{
    bet(1, 4, 0, "11-0", 4.0, 10);
    ASSERT_EQ(betRunner("22-0", "back", "5.0", "4"), kOk);
    const auto before = tools();

    // A bad side anywhere refuses the list before anything changes.
    EXPECT_EQ(
        ovtrading::hedgeMarket("", "",
                               {entry("11-0", "lay", 3.0, 5), entry("22-0", "Back", 3.0, 5)}),
        "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Side must be back or lay</ErrorText></OVR>");
    EXPECT_EQ(ovtrading::hedgeMarket("", "", {}),
              "<OVR><ErrorCode>-1</ErrorCode><ErrorText>No Bets to Place</ErrorText></OVR>");
    EXPECT_EQ(ovtrading::hedgeMarket("4321", "1", {MarketHedgeBet{999, 1, "11-0", "lay", 3.0, 5}}),
              "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Market Not Found</ErrorText></OVR>");
    EXPECT_EQ(ovtrading::hedgeMarket(
                  "", "", {MarketHedgeBet{4321LL + (1LL << 32), 1, "11-0", "lay", 3.0, 5}}),
              "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Market Not Found</ErrorText></OVR>");
    // Trading mode: any entry in progress refuses.
    EXPECT_EQ(ovtrading::hedgeMarket("", "", {entry("11-0", "lay", 3.0, 5)}), kMarketInProgress);
    EXPECT_EQ(tools(), before);
    EXPECT_FALSE(before[0]->isDetached());
    EXPECT_EQ(market->betFind(1, false)->status, 4);
    EXPECT_EQ(gPauses.load(), 0);
}

// A market number past the 31 bits of an int is the market itself, not
// "Market Not Found".
TEST_F(Hedging, MarketHedgeOfAMarketNumberPastThirtyOneBits)
{
    const long long wide = (1LL << 31) + 4321;
    pelkMarket* other = client->marketFind("test", wide, 1, true);
    ASSERT_NE(other, nullptr);
    other->inPlayText = "false";
    other->runners["11-0"].selectionId.store("11-0");
    // A matched back of 10 at 4.0 there, so the recomputed hedge has a position.
    pelkBet& placed = *other->betCreate(1);
    placed.status = 3;
    placed.betType = 0;
    placed.selectionId = "11-0";
    placed.price = 4.0;
    placed.size = placed.matchedSize = 10;
    placed.averagePriceMatched = 4.0;
    placed.unmatchedSize = 0;
    placed.apiCalls = pelkBet::kOwnBetMark;
    other->unlock();
    market->mInPlayDelay.store(0);
    EXPECT_EQ(ovtrading::hedgeMarket(std::to_string(wide), "1",
                                     {MarketHedgeBet{wide, 1, "11-0", "lay", 3.0, 5}}),
              kOk);
    other = client->marketFind("test", wide, 1, false);
    ASSERT_NE(other, nullptr);
    std::vector<std::shared_ptr<pelkBetTools>> made = other->tools;
    other->cancelTools();
    other->unlock();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->mMarketId, wide);
    EXPECT_EQ(made[0]->mSide, 1);
    EXPECT_TRUE(hedgeBets().empty());  // nothing on market 4321
}

TEST_F(Hedging, TrainingModeRefusesOnlyEntriesNotSent)
{
    bet(1, 3, 0, "11-0", 4.0, 10, 10);
    gBetSimulator = true;
    pelkBetsInProgress* entryOne = listEntry("11-0", false);
    EXPECT_EQ(ovtrading::hedgeMarket("", "", {entry("11-0", "lay", 3.0, 5)}), kMarketInProgress);
    entryOne->active = true;
    EXPECT_EQ(ovtrading::hedgeMarket("", "", {entry("11-0", "lay", 3.0, 5)}), kOk);
    EXPECT_EQ(hedgeBets().size(), 1u);
}

TEST_F(Hedging, MissingSecondSelectionKeepsTheFirst)
{
    bet(1, 3, 0, "11-0", 4.0, 10, 10);
    market->mInPlayDelay.store(0);
    EXPECT_EQ(ovtrading::hedgeMarket("", "",
                                     {entry("11-0", "lay", 3.0, 5), entry("77-0", "lay", 3.0, 5),
                                      entry("22-0", "lay", 3.0, 5)}),
              "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Selection Not Found</ErrorText></OVR>");
    const auto made = hedgeBets();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->mSelectionId, "11-0");
    EXPECT_EQ(made[0]->mInProgress.deadline, kT + 12);
    EXPECT_EQ(runs(OVOrderRing::place), 0);  // no placing run started
    tick();
    EXPECT_EQ(takeAll(OVOrderRing::place).size(), 1u);  // the tick still places it
}

}  // namespace
}  // namespace placement_test
