// The result handling of an instruction: what a place, update or cancel
// outcome means for the request and the attached tools.
#include <algorithm>
#include <string>
#include <vector>

#include "market/bet_tools.h"
#include "trading/moved_bets.h"
#include "trading/tool_descriptor.h"
#include "trading/tool_steps.h"
#include "exchange/order_status.h"
#include "foundation/clock.h"
#include "foundation/money.h"
#include "market/bet.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"

namespace {

constexpr int kSucceeded = ngOrderStatus::kDone;
// How long an entry whose placement outcome is unknown waits for its bet
// beyond the market's bet delay.
constexpr time_t kUnknownOutcomeWait = 12;
constexpr const char* kNotSentReason =
    "(the exchange was busy or out of reach, or the session logged out)";

using ovTools::betTerms;

bool isListed(const marketBets& store, const pelkBetsInProgress* entry)
{
    return std::find(store.inProgress.begin(), store.inProgress.end(), entry)
           != store.inProgress.end();
}

// A change's outcome to every tool (those following the changed bet).
void toolsUpdated(pelkBetTools& instruction, bool succeeded)
{
    for (const OVToolDescriptor* tool : ovTools::table())
        if (tool->updated != nullptr)
            tool->updated(instruction, succeeded);
}

}  // namespace

void pelkBetTools::processAPIResult(int kind)
{
    if (mSmallStake || isDetached())
        return;
    assertStateLocksHeld();
    switch (kind) {
    case cancellation:
        cancellationResult();  // never read as a placement
        return;
    case placement:
        if (mPlacePending) {
            placementResult();
            return;
        }
        break;
    case update:
        if (mUpdatePending)
            updateResult();
        break;
    default: break;
    }
    processNextStage(nullptr, 0);
}

void pelkBetTools::cancellationResult()
{
    if (!mCancelPending)
        return;  // a stray result: nothing of ours is being cancelled
    if (mCancelStatus == ngOrderStatus::kNotSent) {
        mCancelNotSent = true;
        mLastSizeCancelled = 0;  // nothing reached the exchange
    }
    mCancelledTotal += mLastSizeCancelled;
    ++mCancelResults;
    const bool last = mCancelResults >= static_cast<int>(mCancelBetIds.size());
    for (const OVToolDescriptor* tool : ovTools::table())
        if (tool->cancelled != nullptr)
            tool->cancelled(*this, mCancelStatus == kSucceeded, last);
    if (!last)
        return;
    if (mCancelNotSent && mMarket != nullptr)
        noteCancelNotSent(*mMarket, mSelectionId, mCancelBetIds);
    mCancelNotSent = false;
    const bool replace = mReplaceAfterCancel && mCancelledTotal > 0;
    // The bet placed again carries on the cancelled one's line.
    mPlacedFromBetId = replace && mCancelBetIds.size() == 1 ? mCancelBetIds.front() : 0;
    // Cleared before any new request, so a later cancel sends no old id.
    mCancelPending = false;
    mCancelBetIds.clear();
    mCancelResults = 0;
    mCancelledTotal = 0;
    if (replace) {
        mReplaceAfterCancel = false;
        mPlaceRequested = 1;
        mPlacePending = true;
        mInProgress.size = mStake;
        placeBet();
    }
}

void pelkBetTools::placementResult()
{
    if (mPlaceOutcomeUnknown) {
        // Told again: the entry already waits, and may hold its bet's link.
        if (!mUnknownOutcomeWaits)
            awaitUnknownOutcome();
        return;
    }
    if (mUnknownOutcomeWaits) {
        // A definite answer ends the wait: a later placement in flight must
        // not be settled by this one's link, nor its bet stay hidden.
        mUnknownOutcomeWaits = false;
        mInProgress.deadline = 0;
        mInProgress.evidenceAfterMs = 0;
        if (mPlaceStatus != kSucceeded)
            mInProgress.active = false;  // no bet to link it to
    }
    if (mPlaceStatus == kSucceeded)
        placementSucceeded(mPlacedBetId);
    else
        placementFailed();
}

void pelkBetTools::placementSucceeded(long long betId)
{
    // A bet placed anew of another (the small-stake route's move of its
    // auxiliary bet): the tools guard both, from the first.
    const OVPlacedBet placed{betId, mPlacedFromBetId != 0 ? mPlacedFromBetId : betId,
                             mCancelOnArrival, mRetriedByTool};
    if (mCancelOnArrival) {
        // A cancel-all came while it was on its way: the bet goes too.
        mCancelOnArrival = false;
        easyCancelBet(betId);
    }
    mRetriedByTool = false;
    if (mPlacedFromBetId != 0 && mMarketBets != nullptr)
        ovMoved::recordMove(*mMarketBets, mPlacedFromBetId, betId);
    mPlacedFromBetId = 0;
    mPlacedBetId = betId;
    mInProgress.betId = betId;
    mInProgress.betType = mSide;
    mInProgress.locked = mPersistence;
    mInProgress.price = mPrice;
    mInProgress.size = mStake;
    mInProgress.selectionId = mSelectionId;
    mInProgress.active = true;
    mAwaitingBetLink = true;
    mJustPlaced = true;
    mPlacePending = false;
    mBetId = betId;

    // The new bet to every tool: those that wait for one take its id.
    for (const OVToolDescriptor* tool : ovTools::table())
        if (tool->placed != nullptr)
            tool->placed(*this, placed);
}

void pelkBetTools::placementFailed()
{
    mCancelOnArrival = false;  // no bet came of it
    mPlacedFromBetId = 0;
    noteRefusal();
    // Nothing of it reached the exchange: no bet to wait for or show.
    if (mPlaceStatus == ngOrderStatus::kNotSent && mMarket != nullptr)
        mMarket->bets->removeInProgress(&mInProgress);
    mRefusalNoted = false;
    for (const OVToolDescriptor* tool : ovTools::table())
        if (tool->placeFailed != nullptr)
            tool->placeFailed(*this);
    mRetriedByTool = false;
    mPlacePending = false;
}

void pelkBetTools::noteRefusal() const
{
    if (mMarket == nullptr)
        return;
    // Refused by the exchange, never taken by it, or never sent to it.
    std::string outcome = " refused";
    if (mPlaceNotTaken)
        outcome = " not placed: the exchange did not take it";
    else if (mPlaceStatus == ngOrderStatus::kNotSent)
        outcome = std::string(" not sent ") + kNotSentReason;
    std::string text = betTerms(mSide, mStake, mPrice) + outcome;
    if (mStopLossFiring)
        text = "Stop loss: " + text + "; the stop stays armed and tries again";
    else if (mAutoHedge && mRetriedByTool)
        text = "Auto hedge: " + text + "; it tries again";
    else if (mRefusalNoted)
        return;  // the simulator's line says it, with its reason
    if (!mPlaceErrorCode.empty())
        text += " (" + mPlaceErrorCode + ")";
    mMarket->noteBetRefusal(mSelectionId, 0, text);
}

void pelkBetTools::noteCancelNotSent(pelkMarket& market, const std::string& selectionId,
                                     const std::vector<long long>& betIds)
{
    // One line per bet, under its own runner, naming its terms: the bets
    // view shows the runner's name before it.
    for (const long long betId : betIds) {
        const pelkBet* bet = market.bets->betFind(betId, false);
        if (bet == nullptr) {
            market.noteBetRefusal(selectionId, betId,
                                  std::string("Cancel not sent ") + kNotSentReason
                                      + "; the bet stays");
            continue;
        }
        market.noteBetRefusal(bet->selectionId, betId,
                              "Cancel of " + betTerms(bet->betType, bet->unmatchedSize, bet->price)
                                  + " not sent " + kNotSentReason + "; the bet stays");
    }
}

void pelkBetTools::noteUpdateFailure() const
{
    const int status = mUpdateStatus;
    if (mMarket == nullptr || mMadeInTraining
        || (status != ngOrderStatus::kFailed && status != ngOrderStatus::kCancelledOnly
            && status != ngOrderStatus::kNotSent))
        return;
    std::string text = "Change to " + betTerms(mSide, mUpdateNewSize, mUpdateNewPrice);
    if (status == ngOrderStatus::kNotSent)
        text += std::string(" not sent ") + kNotSentReason;
    else if (status == ngOrderStatus::kCancelledOnly)
        text += " refused: the bet was cancelled and not placed again";
    else
        text += " refused";
    // Under the runner of the bet it changes, which the view names.
    std::string runner = mSelectionId;
    if (runner.empty())
        if (const pelkBet* bet = mMarket->bets->betFind(mUpdateBetId, false))
            runner = bet->selectionId;
    mMarket->noteBetRefusal(runner, mUpdateBetId, text);
}

// The bet may stand: the entry waits in the store, active and unlinked, for
// the tick to link it; the placement stays in flight meanwhile, so no tool
// acts and nothing places again.
void pelkBetTools::awaitUnknownOutcome()
{
    mInProgress.betId = 0;
    mInProgress.linkedBetId = 0;
    mInProgress.betType = mSide;
    mInProgress.locked = mPersistence;
    mInProgress.price = mPrice;
    mInProgress.size = mStake;
    mInProgress.selectionId = mSelectionId;
    mInProgress.active = true;
    const int delay = mMarket != nullptr ? mMarket->mInPlayDelay.peek() : 0;
    mInProgress.deadline = pelkClock::now() + delay + kUnknownOutcomeWait;
    // A real order may stand however long the book reads fail; the
    // simulator answers every placement.
    mInProgress.evidenceAfterMs =
        mMadeInTraining ? 0 : pelkClock::monotonicMilliseconds() + int64_t{delay} * 1000;
    if (mMarket != nullptr && !isListed(*mMarket->bets, &mInProgress))
        mMarket->bets->addInProgress(&mInProgress);
    mUnknownOutcomeWaits = true;
}

void pelkBetTools::leaveUnknownBetToCancel(pelkMarket& market) const
{
    auto* entry = new pelkBetsInProgress(true);
    entry->betId = mInProgress.betId;
    entry->linkedBetId = mInProgress.linkedBetId;
    entry->betType = mSide;
    entry->locked = mPersistence;
    entry->price = mPrice;
    entry->size = mStake;
    entry->requestedSize = mStake;
    entry->selectionId = mSelectionId;
    entry->active = true;
    entry->cancelOnLink = true;
    const int delay = market.mInPlayDelay.peek();
    entry->deadline = mInProgress.deadline > 0 ? mInProgress.deadline
                                               : pelkClock::now() + delay + kUnknownOutcomeWait;
    entry->evidenceAfterMs = mInProgress.evidenceAfterMs > 0 ? mInProgress.evidenceAfterMs
                             : mMadeInTraining
                                 ? 0
                                 : pelkClock::monotonicMilliseconds() + int64_t{delay} * 1000;
    market.bets->addInProgress(entry);
}

bool pelkBetTools::settleUnknownOutcome()
{
    if (!mUnknownOutcomeWaits || mMarket == nullptr)
        return false;
    if (mInProgress.linkedBetId != 0) {
        // Once linked, the bet-status update shows the bet itself.
        mInProgress.deadline = 0;
        mInProgress.evidenceAfterMs = 0;
        mUnknownOutcomeWaits = false;
        mPlaceOutcomeUnknown = false;
        placementSucceeded(mInProgress.linkedBetId);
        return true;
    }
    if (!isListed(*mMarket->bets, &mInProgress)) {
        // A book asked for after the bet delay showed no such bet.
        mUnknownOutcomeWaits = false;
        mPlaceOutcomeUnknown = false;
        mInProgress.active = false;
        mPlaceNotTaken = true;
        mPlaceErrorCode.clear();
        placementFailed();
        mPlaceNotTaken = false;
        return true;
    }
    return false;
}

void pelkBetTools::updateResult()
{
    if (mUpdateStatus == kSucceeded) {
        noteMove();
        if (mCancelOnArrival && mUpdateResultBetId != 0)
            easyCancelBet(mUpdateResultBetId);  // a cancel-all came while it was on its way
        if (mMarket != nullptr && mUpdateMovedBetId != 0 && mUpdateMovedBetId != mUpdateBetId)
            mMarket->bets->movedFrom[mUpdateMovedBetId] = mUpdateBetId;
        toolsUpdated(*this, true);
        if ((!gBetSimulator.load() && mUpdateResultBetId != 0) || mUpdateNewSize > mUpdateSize)
            mAwaitingBetLink = true;
        mInProgress.active = true;
    } else {
        toolsUpdated(*this, false);
        noteUpdateFailure();
    }
    // The extra stake is a bet of its own, whatever became of the change.
    if (mCancelOnArrival && mUpdateExtraBetId != 0 && mUpdateExtraBetId != mUpdateResultBetId)
        easyCancelBet(mUpdateExtraBetId);
    mCancelOnArrival = false;
    mUpdatePending = false;
}

void pelkBetTools::noteMove() const
{
    if (mMarketBets == nullptr || mUpdateBetId == 0)
        return;
    long long moved = mUpdateResultBetId;
    long long added = mUpdateExtraBetId;
    if (moved == added)
        moved = 0;
    // The simulator keeps a moved bet's id: a new id is the extra stake's.
    if (mMadeInTraining && moved != 0 && moved != mUpdateBetId) {
        added = moved;
        moved = 0;
    }
    if (mUpdateNewPrice != mUpdateOldPrice)
        ovMoved::recordMove(*mMarketBets, mUpdateBetId, moved);
    ovMoved::recordAdded(*mMarketBets, mUpdateBetId, added);
}
