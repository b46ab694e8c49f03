// The tool state machine: results and steps on a fixture market with a
// frozen clock and the sender runs held.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "tests/trading/trading_fixture.h"

using namespace trading_test;

namespace {

std::vector<long long> ids(std::initializer_list<long long> list) { return list; }

}  // namespace

TEST_F(TradingTest, PlacementRunsFromRequestToFinish)
{
    auto tool = wantPlacement();
    tool->mSide = 1;
    tool->mPersistence = 1;
    step(*tool);
    EXPECT_EQ(tool->mPlaceRequested, 1);
    EXPECT_EQ(tool->mPlaceStatus, pelkOrderStatus::queued);
    step(*tool);  // in flight: nothing more
    EXPECT_EQ(tool->mPlaceCount, 1);
    ASSERT_EQ(takeAll(OVOrderRing::place).size(), 1u);

    placed(*tool, 77);
    EXPECT_FALSE(tool->mPlacePending);
    EXPECT_TRUE(tool->mJustPlaced);
    EXPECT_TRUE(tool->mAwaitingBetLink);
    EXPECT_EQ(tool->mBetId, 77);
    const pelkBetsInProgress& entry = tool->mInProgress;
    EXPECT_EQ(entry.betId, 77);
    EXPECT_TRUE(entry.active);
    EXPECT_EQ(entry.betType, 1);
    EXPECT_EQ(entry.locked, 1);
    EXPECT_EQ(entry.price, 3.0);
    EXPECT_EQ(entry.size, 10);
    EXPECT_EQ(entry.selectionId, "1-0");

    // A step without a market keeps the just-placed mark; one with it ends.
    deliver(*tool, pelkBetTools::update);  // stray: a step without a market
    EXPECT_TRUE(tool->mJustPlaced);
    step(*tool);
    EXPECT_FALSE(tool->mJustPlaced);
    EXPECT_TRUE(tool->mFinished);
}

TEST_F(TradingTest, FailedPlacementClearsThePendingFlagOnly)
{
    auto tool = wantPlacement();
    tool->mDripFeed = true;
    tool->mDripFeedLastTime = kT - 5;
    tool->mAutoHedge = true;
    tool->mStopLoss = true;
    step(*tool);
    takeAll(OVOrderRing::place);
    tool->mPlaceStatus = pelkOrderStatus::failed;
    deliver(*tool, pelkBetTools::placement);
    EXPECT_FALSE(tool->mPlacePending);
    EXPECT_FALSE(tool->mJustPlaced);
    EXPECT_EQ(tool->mDripFeedLastTime, 0);  // the next slice at once
    EXPECT_FALSE(tool->mAutoHedge);
    EXPECT_TRUE(tool->mStopLoss);
    EXPECT_EQ(tool->mStopLossBetId, 0);
}

TEST_F(TradingTest, PlacedBetIdReachesEveryWaitingTool)
{
    auto tool = wantPlacement();
    tool->mPlaceRequested = 1;
    tool->mDripFeed = true;
    tool->mTickOffset = true;
    tool->mChaser = true;
    tool->mStopLoss = true;
    tool->mFillOrKill = true;
    tool->mAutoHedge = true;
    placed(*tool, 11, kT - 3);
    EXPECT_EQ(tool->mDripFeedBetIds, ids({11}));
    EXPECT_EQ(tool->mTickOffsetBetId, 11);
    EXPECT_EQ(tool->mChaserBetId, 11);
    EXPECT_EQ(tool->mChaserLastTime, kT - 3);
    EXPECT_EQ(tool->mStopLossBetId, 11);
    EXPECT_EQ(tool->mFillOrKillBetId, 11);
    EXPECT_EQ(tool->mFillOrKillStart, kT - 3);
    EXPECT_EQ(tool->mHedgeBetId, 11);
    EXPECT_EQ(tool->mHedgePlacedTime, kT - 3);

    // A second placement: later bets go to the offset's list; first ones stay.
    tool->mPlacePending = true;
    placed(*tool, 12, kT);
    EXPECT_EQ(tool->mDripFeedBetIds, ids({11, 12}));
    EXPECT_EQ(tool->mTickOffsetBetId, 11);
    EXPECT_EQ(tool->mTickOffsetBetIds, ids({12}));
    EXPECT_EQ(tool->mChaserBetId, 11);
    EXPECT_EQ(tool->mStopLossBetId, 11);
    EXPECT_EQ(tool->mFillOrKillBetId, 12);
    EXPECT_EQ(tool->mFillOrKillStart, kT - 3);
}

TEST_F(TradingTest, NoToolActsWhileAPlacementIsInFlight)
{
    auto tool = wantPlacement();
    tool->mPlaceRequested = 1;
    tool->mFillOrKill = true;
    tool->mFillOrKillStart = kT - 100;  // long due
    tool->mFillOrKillBetId = 5;
    tool->mTimedBet = true;
    tool->mTimerTime = kT - 1;
    step(*tool);
    EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty());
    EXPECT_TRUE(ovtrading::state().mCancelRing.isEmpty());
    EXPECT_TRUE(tool->mFillOrKill);
    EXPECT_TRUE(tool->mTimedBet);
}

TEST_F(TradingTest, CancelAndReplaceAfterTheLastResult)
{
    struct Case {
        const char* label;
        std::vector<double> sizes;  // cancelled by each result
        bool replaces;
    };
    const Case cases[] = {
        {"something cancelled", {0, 2.5, 0}, true},
        {"nothing cancelled", {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        auto tool = attach();
        tool->mStake = 6;
        tool->mInProgress.size = 2;
        tool->mCancelPending = true;
        tool->mCancelRequested = 0;
        tool->mReplaceAfterCancel = true;
        tool->mCancelBetIds = {31, 32, 33};
        step(*tool);
        ASSERT_EQ(takeAll(OVOrderRing::cancel).size(), 1u) << c.label;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty()) << c.label << i;
            EXPECT_TRUE(tool->mCancelPending) << c.label << i;
            tool->mLastSizeCancelled = c.sizes[i];
            deliver(*tool, pelkBetTools::cancellation);
        }
        EXPECT_FALSE(tool->mCancelPending) << c.label;
        EXPECT_TRUE(tool->mCancelBetIds.empty()) << c.label;
        EXPECT_EQ(tool->mCancelResults, 0) << c.label;
        EXPECT_EQ(tool->mCancelledTotal, 0) << c.label;
        const auto queued = takeAll(OVOrderRing::place);
        if (!c.replaces) {
            EXPECT_TRUE(queued.empty()) << c.label;
            EXPECT_TRUE(tool->mReplaceAfterCancel) << c.label;
            continue;
        }
        ASSERT_EQ(queued.size(), 1u) << c.label;
        EXPECT_EQ(tool->mStake, 6) << c.label;  // the stake, not the cancelled size
        EXPECT_EQ(tool->mInProgress.size, 6) << c.label;
        EXPECT_TRUE(tool->mPlacePending) << c.label;
        EXPECT_EQ(tool->mPlaceRequested, 1) << c.label;
        EXPECT_FALSE(tool->mReplaceAfterCancel) << c.label;
    }
}

TEST_F(TradingTest, CancellationCleanUpInOtherInstructions)
{
    auto drip = attach();
    drip->mDripFeed = true;
    drip->mDripFeedBetIds = {5, 6, 7};
    auto offset = attach();
    offset->mTickOffset = true;
    offset->mTickOffsetBetId = 10;
    offset->mTickOffsetBetIds = {11, 12};
    auto watched = attach();
    watched->mTickOffset = true;
    watched->mTickOffsetBetId = 20;
    watched->mTickOffsetBetIds = {21};

    auto cancel = attach();
    cancel->mCancelPending = true;
    cancel->mCancelBetIds = {7, 5, 7, 12, 9, 20, 5};
    step(*cancel);
    EXPECT_FALSE(drip->mDripFeed);       // its third slice goes
    EXPECT_FALSE(offset->mTickOffset);   // a further bet of the offset...
    EXPECT_FALSE(watched->mTickOffset);  // its watched bet: the list stays
    // ... takes all its further bets with it; each id once, in place.
    EXPECT_EQ(cancel->mCancelBetIds, ids({7, 5, 12, 9, 20, 11}));
    EXPECT_EQ(cancel->mCancelRequested, 1);
    ASSERT_EQ(takeAll(OVOrderRing::cancel).size(), 1u);

    // Without a market the request waits for the next tick.
    auto later = attach();
    later->mCancelPending = true;
    later->mCancelBetIds = {1};
    deliver(*later, pelkBetTools::update);  // a step without a market
    EXPECT_EQ(later->mCancelRequested, 0);
    EXPECT_TRUE(ovtrading::state().mCancelRing.isEmpty());
}

TEST_F(TradingTest, TimedBetWaitsForInPlayThenPlacesOnce)
{
    auto tool = attach();
    tool->mTimedBet = true;
    tool->mTimerSeconds = 30;
    tool->mPlaceRequested = 1;  // set by the creating command
    step(*tool, kT);
    EXPECT_EQ(tool->mTimerTime, 0);  // never seen in play: waits
    market.inPlaySince = kT + 5;
    step(*tool, kT + 10);
    EXPECT_EQ(tool->mTimerTime, kT + 40);
    step(*tool, kT + 39);
    EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty());
    step(*tool, kT + 40);
    EXPECT_FALSE(tool->mTimedBet);
    EXPECT_TRUE(tool->mPlacePending);
    step(*tool, kT + 41);
    deliver(*tool, pelkBetTools::update);  // a result's step: in flight
    EXPECT_EQ(takeAll(OVOrderRing::place).size(), 1u);
    EXPECT_EQ(tool->mPlaceCount, 1);
}

TEST_F(TradingTest, FillOrKillCancelsStrictlyAfterItsSeconds)
{
    auto tool = attach();
    tool->mFillOrKill = true;
    tool->mFillOrKillSeconds = 10;
    tool->mFillOrKillStart = kT;
    tool->mFillOrKillBetId = 88;
    clock.set(kT + 10);
    step(*tool);
    EXPECT_TRUE(ovtrading::state().mCancelRing.isEmpty());
    clock.set(kT + 11);
    step(*tool);
    EXPECT_FALSE(tool->mFillOrKill);
    EXPECT_TRUE(tool->mCancelPending);
    EXPECT_EQ(tool->mCancelBetIds, ids({88}));
    ASSERT_EQ(takeAll(OVOrderRing::cancel).size(), 1u);
    tool->mLastSizeCancelled = 4;
    deliver(*tool, pelkBetTools::cancellation);
    EXPECT_TRUE(tool->mCancelBetIds.empty());  // a later cancel sends no old id
    EXPECT_TRUE(tool->mPlacePending == false && ovtrading::state().mPlaceRing.isEmpty());
    EXPECT_FALSE(tool->mFinished);  // no step follows a cancellation result
    step(*tool);
    EXPECT_TRUE(tool->mFinished);

    // Never placed: the fill-or-kill just ends, and with it the instruction.
    auto unplaced = attach();
    unplaced->mFillOrKill = true;
    step(*unplaced);
    EXPECT_FALSE(unplaced->mFillOrKill);
    EXPECT_TRUE(unplaced->mFinished);
    EXPECT_TRUE(ovtrading::state().mCancelRing.isEmpty());
}

TEST_F(TradingTest, ResultsByKind)
{
    // A cancellation result is never read as a placement.
    auto tool = wantPlacement();
    tool->mPlaceRequested = 1;
    tool->mPlaceStatus = pelkOrderStatus::done;
    tool->mPlacedBetId = 5;
    deliver(*tool, pelkBetTools::cancellation);
    EXPECT_TRUE(tool->mPlacePending);
    EXPECT_EQ(tool->mBetId, 0);
    EXPECT_EQ(tool->mCancelResults, 0);

    // A small-stake instruction belongs to the client: nothing changes.
    tool->mSmallStake = true;
    deliver(*tool, pelkBetTools::placement);
    EXPECT_TRUE(tool->mPlacePending);
    tool->mSmallStake = false;

    // Update results: the chaser and the stop loss take the new bet id.
    auto update = attach();
    update->mUpdatePending = true;
    update->mUpdateRequested = 1;
    update->mChaser = true;
    update->mStopLoss = true;
    update->mAutoHedge = true;
    update->mUpdateBetId = 40;
    update->mUpdateStatus = pelkOrderStatus::done;
    update->mUpdateResultBetId = 41;
    deliver(*update, pelkBetTools::update);
    EXPECT_FALSE(update->mUpdatePending);
    EXPECT_EQ(update->mChaserBetId, 41);
    EXPECT_EQ(update->mStopLossBetId, 41);
    EXPECT_EQ(update->mHedgeBetId, 41);
    EXPECT_EQ(update->mHedgePlacedTime, kT);
    EXPECT_TRUE(update->mAwaitingBetLink);
    EXPECT_TRUE(update->mInProgress.active);

    // A price change the exchange made as a new bet links it to the bet it
    // was (the browser follows an edited bet by it); a failed one, or one
    // that kept the id, links nothing.
    auto moved = attach();
    moved->mUpdatePending = true;
    moved->mUpdateRequested = 1;
    moved->mUpdateBetId = 60;
    moved->mUpdateStatus = pelkOrderStatus::done;
    moved->mUpdateMovedBetId = 61;
    deliver(*moved, pelkBetTools::update);
    auto kept = attach();
    kept->mUpdatePending = true;
    kept->mUpdateBetId = 70;
    kept->mUpdateStatus = pelkOrderStatus::done;
    kept->mUpdateMovedBetId = 70;
    deliver(*kept, pelkBetTools::update);
    auto refused = attach();
    refused->mUpdatePending = true;
    refused->mUpdateBetId = 80;
    refused->mUpdateStatus = pelkOrderStatus::duplicate;
    refused->mUpdateMovedBetId = 81;
    deliver(*refused, pelkBetTools::update);
    EXPECT_EQ(market.bets->movedFrom, (std::map<long long, long long>{{61, 60}}));

    // A failed update gives the chaser its bet back.
    auto failed = attach();
    failed->mUpdatePending = true;
    failed->mUpdateRequested = 1;
    failed->mChaser = true;
    failed->mUpdateBetId = 50;
    failed->mUpdateStatus = pelkOrderStatus::duplicate;
    deliver(*failed, pelkBetTools::update);
    EXPECT_FALSE(failed->mUpdatePending);
    EXPECT_EQ(failed->mChaserBetId, 50);
    EXPECT_FALSE(failed->mAwaitingBetLink);
}

TEST_F(TradingTest, DetachedInstructionsLateResultStartsNothing)
{
    auto tool = wantPlacement();
    tool->mPlaceRequested = 1;
    tool->mFillOrKill = true;
    tool->mInProgress.active = true;
    market.bets->addInProgress(&tool->mInProgress);
    market.cancelTools();  // e.g. a cancel-all while the placement is in flight
    EXPECT_TRUE(market.bets->inProgress.empty());
    EXPECT_TRUE(tool->isDetached());

    tool->mPlaceStatus = pelkOrderStatus::done;
    tool->mPlacedBetId = 9;
    tool->mPlacedTime = kT;
    tool->processAPIResult(pelkBetTools::placement);  // no lock set to hold: unattached
    EXPECT_EQ(tool->mBetId, 0);
    EXPECT_EQ(tool->mFillOrKillStart, 0);
    tool->processNextStage(nullptr, 0);
    clock.set(kT + 100);
    tool->processNextStage(&market, 0);
    EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty());
    EXPECT_TRUE(ovtrading::state().mCancelRing.isEmpty());
    EXPECT_TRUE(market.bets->inProgress.empty());
}

TEST_F(TradingTest, UnknownDripSliceLinksLater)
{
    market.set_mInPlayDelay(5);
    auto tool = attach();
    tool->mDripFeed = true;
    tool->mDripFeedSelectionId = "1-0";
    tool->mDripFeedLastTime = kT;
    tool->mPlacePending = true;
    tool->mPlaceRequested = 1;
    tool->mPlaceStatus = pelkOrderStatus::queued;
    tool->mPlaceOutcomeUnknown = true;
    deliver(*tool, pelkBetTools::placement);

    const pelkBetsInProgress& entry = tool->mInProgress;
    EXPECT_TRUE(tool->mPlacePending);
    EXPECT_FALSE(tool->mJustPlaced);
    EXPECT_TRUE(entry.active);
    EXPECT_EQ(entry.betId, 0);
    EXPECT_EQ(entry.deadline, kT + 5 + 12);
    ASSERT_EQ(market.bets->inProgress.size(), 1u);  // a slice's entry, listed anew
    EXPECT_EQ(market.bets->inProgress[0], &entry);

    // Meanwhile no next slice and no request.
    step(*tool);
    step(*tool);
    EXPECT_TRUE(tool->mPlacePending);
    EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty());
    EXPECT_TRUE(tool->mDripFeedBetIds.empty());

    // The bet shows: the tick links the entry, the next step settles it.
    pelkBet* bet = market.betCreate(4242);
    bet->selectionId = "1-0";
    bet->price = 3.0;
    bet->size = 10;
    bet->status = 4;
    market.lock();
    ASSERT_EQ(market.bets->betFind(&tool->mInProgress), bet);
    market.unlock();
    step(*tool);
    EXPECT_FALSE(tool->mPlacePending);
    EXPECT_FALSE(tool->mPlaceOutcomeUnknown);
    EXPECT_EQ(entry.deadline, 0);
    EXPECT_EQ(tool->mBetId, 4242);
    EXPECT_EQ(tool->mDripFeedBetIds, ids({4242}));
    EXPECT_TRUE(tool->mJustPlaced);
    EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty());
}

TEST_F(TradingTest, UnknownDripSliceExpiringUnlinkedFails)
{
    auto tool = attach();
    tool->mDripFeed = true;
    tool->mDripFeedLastTime = kT;
    tool->mPlacePending = true;
    tool->mPlaceRequested = 1;
    tool->mPlaceOutcomeUnknown = true;
    tool->mInProgress.deadline = 0;  // the client's call returned
    deliver(*tool, pelkBetTools::placement);
    EXPECT_EQ(tool->mInProgress.deadline, kT + 12);

    // Marked before its result came: the step does not settle it.
    auto early = attach();
    early->mPlacePending = true;
    early->mPlaceRequested = 1;
    early->mPlaceOutcomeUnknown = true;
    step(*early);
    EXPECT_TRUE(early->mPlacePending);
    EXPECT_TRUE(early->mPlaceOutcomeUnknown);

    market.bets->removeInProgress(&tool->mInProgress);  // expired at the tick
    step(*tool);
    EXPECT_FALSE(tool->mPlacePending);
    EXPECT_FALSE(tool->mPlaceOutcomeUnknown);
    EXPECT_FALSE(tool->mInProgress.active);
    EXPECT_EQ(tool->mDripFeedLastTime, 0);  // the failure branch: feed again
    EXPECT_TRUE(tool->mDripFeedBetIds.empty());
}
