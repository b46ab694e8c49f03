// The result handling of an instruction: what a place, update or cancel
// outcome means for the request and the attached tools.
#include <algorithm>
#include <string>
#include <vector>

#include "market/bet_tools.h"
#include "trading/bet_tools_engine.h"
#include "trading/moved_bets.h"
#include "trading/tool_descriptor.h"
#include "trading/tool_steps.h"
#include "market/order_status.h"
#include "foundation/clock.h"
#include "foundation/money.h"
#include "market/bet.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"

namespace {

constexpr pelkOrderStatus kSucceeded = pelkOrderStatus::done;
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
    for (const OVToolDescriptor* each : ovTools::table())
        if (each->updated != nullptr)
            each->updated(instruction, succeeded);
}

// The outcome of each kind, and what it tells the user.
void cancellationResult(pelkBetTools& tool);
void placementResult(pelkBetTools& tool);
void placementSucceeded(pelkBetTools& tool, long long betId);
void placementFailed(pelkBetTools& tool);
void updateResult(pelkBetTools& tool);
// A change that made new bets: the store learns what became of the
// changed bet, so the tools guarding it follow.
void noteMove(const pelkBetTools& tool);
// A refused placement: its text to the market's refusals.
void noteRefusal(const pelkBetTools& tool);
// A change that failed or could not be sent: its text to the market's
// refusals (trading only: the simulator notes its own).
void noteUpdateFailure(const pelkBetTools& tool);
// A placement whose outcome is unknown: the entry waits for the bet in
// the store (settleUnknownOutcome settles it).
void awaitUnknownOutcome(pelkBetTools& tool);

}  // namespace

void pelkBetTools::processAPIResult(int kind)
{
    if (mSmallStake || isDetached())
        return;
    ovtrading::assertStateLocksHeld(*this);
    switch (kind) {
    case cancellation:
        cancellationResult(*this);  // never read as a placement
        return;
    case placement:
        if (mPlacePending) {
            placementResult(*this);
            return;
        }
        break;
    case update:
        if (mUpdatePending)
            updateResult(*this);
        break;
    default: break;
    }
    processNextStage(nullptr, 0);
}

namespace {

void cancellationResult(pelkBetTools& tool)
{
    pelkMarket* const market = tool.attachedMarket();
    if (!tool.mCancelPending)
        return;  // a stray result: nothing of ours is being cancelled
    if (tool.mCancelStatus == pelkOrderStatus::notSent) {
        tool.mCancelNotSent = true;
        tool.mLastSizeCancelled = 0;  // nothing reached the exchange
    }
    tool.mCancelledTotal += tool.mLastSizeCancelled;
    ++tool.mCancelResults;
    const bool last = tool.mCancelResults >= static_cast<int>(tool.mCancelBetIds.size());
    for (const OVToolDescriptor* each : ovTools::table())
        if (each->cancelled != nullptr)
            each->cancelled(tool, tool.mCancelStatus == kSucceeded, last);
    if (!last)
        return;
    if (tool.mCancelNotSent && market != nullptr)
        ovtrading::noteCancelNotSent(*market, tool.mSelectionId, tool.mCancelBetIds);
    tool.mCancelNotSent = false;
    const bool replace = tool.mReplaceAfterCancel && tool.mCancelledTotal > 0;
    // The bet placed again carries on the cancelled one's line.
    tool.mPlacedFromBetId =
        replace && tool.mCancelBetIds.size() == 1 ? tool.mCancelBetIds.front() : 0;
    // Cleared before any new request, so a later cancel sends no old id.
    tool.mCancelPending = false;
    tool.mCancelBetIds.clear();
    tool.mCancelResults = 0;
    tool.mCancelledTotal = 0;
    if (replace) {
        tool.mReplaceAfterCancel = false;
        tool.mPlaceRequested = 1;
        tool.mPlacePending = true;
        tool.mInProgress.size = tool.mStake;
        tool.placeBet();
    }
}

void placementResult(pelkBetTools& tool)
{
    if (tool.mPlaceOutcomeUnknown) {
        // Told again: the entry already waits, and may hold its bet's link.
        if (!tool.mUnknownOutcomeWaits)
            awaitUnknownOutcome(tool);
        return;
    }
    if (tool.mUnknownOutcomeWaits) {
        // A definite answer ends the wait: a later placement in flight must
        // not be settled by this one's link, nor its bet stay hidden.
        tool.mUnknownOutcomeWaits = false;
        tool.mInProgress.deadline = 0;
        tool.mInProgress.evidenceAfterMs = 0;
        if (tool.mPlaceStatus != kSucceeded)
            tool.mInProgress.active = false;  // no bet to link it to
    }
    if (tool.mPlaceStatus == kSucceeded)
        placementSucceeded(tool, tool.mPlacedBetId);
    else
        placementFailed(tool);
}

void placementSucceeded(pelkBetTools& tool, long long betId)
{
    // A bet placed anew of another (the small-stake route's move of its
    // auxiliary bet): the tools guard both, from the first.
    const OVPlacedBet placed{betId, tool.mPlacedFromBetId != 0 ? tool.mPlacedFromBetId : betId,
                             tool.mCancelOnArrival, tool.mRetriedByTool};
    if (tool.mCancelOnArrival) {
        // A cancel-all came while it was on its way: the bet goes too.
        tool.mCancelOnArrival = false;
        tool.easyCancelBet(betId);
    }
    tool.mRetriedByTool = false;
    if (tool.mPlacedFromBetId != 0 && tool.mMarketBets != nullptr)
        ovMoved::recordMove(*tool.mMarketBets, tool.mPlacedFromBetId, betId);
    tool.mPlacedFromBetId = 0;
    tool.mPlacedBetId = betId;
    tool.mInProgress.betId = betId;
    tool.mInProgress.betType = tool.mSide;
    tool.mInProgress.locked = tool.mPersistence;
    tool.mInProgress.price = tool.mPrice;
    tool.mInProgress.size = tool.mStake;
    tool.mInProgress.selectionId = tool.mSelectionId;
    tool.mInProgress.active = true;
    tool.mAwaitingBetLink = true;
    tool.mJustPlaced = true;
    tool.mPlacePending = false;
    tool.mBetId = betId;

    // The new bet to every tool: those that wait for one take its id.
    for (const OVToolDescriptor* each : ovTools::table())
        if (each->placed != nullptr)
            each->placed(tool, placed);
}

void placementFailed(pelkBetTools& tool)
{
    pelkMarket* const market = tool.attachedMarket();
    tool.mCancelOnArrival = false;  // no bet came of it
    tool.mPlacedFromBetId = 0;
    noteRefusal(tool);
    // Nothing of it reached the exchange: no bet to wait for or show.
    if (tool.mPlaceStatus == pelkOrderStatus::notSent && market != nullptr)
        market->bets->removeInProgress(&tool.mInProgress);
    tool.mRefusalNoted = false;
    for (const OVToolDescriptor* each : ovTools::table())
        if (each->placeFailed != nullptr)
            each->placeFailed(tool);
    tool.mRetriedByTool = false;
    tool.mPlacePending = false;
}

void noteRefusal(const pelkBetTools& tool)
{
    pelkMarket* const market = tool.attachedMarket();
    if (market == nullptr)
        return;
    // Refused by the exchange, never taken by it, or never sent to it.
    std::string outcome = " refused";
    if (tool.mPlaceNotTaken)
        outcome = " not placed: the exchange did not take it";
    else if (tool.mPlaceStatus == pelkOrderStatus::notSent)
        outcome = std::string(" not sent ") + kNotSentReason;
    std::string text = betTerms(tool.mSide, tool.mStake, tool.mPrice) + outcome;
    if (tool.mStopLossFiring)
        text = "Stop loss: " + text + "; the stop stays armed and tries again";
    else if (tool.mAutoHedge && tool.mRetriedByTool)
        text = "Auto hedge: " + text + "; it tries again";
    else if (tool.mRefusalNoted)
        return;  // the simulator's line says it, with its reason
    if (!tool.mPlaceErrorCode.empty())
        text += " (" + tool.mPlaceErrorCode + ")";
    market->noteBetRefusal(tool.mSelectionId, 0, text);
}

}  // namespace

void ovtrading::noteCancelNotSent(pelkMarket& market, const std::string& selectionId,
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

namespace {

void noteUpdateFailure(const pelkBetTools& tool)
{
    pelkMarket* const market = tool.attachedMarket();
    const pelkOrderStatus status = tool.mUpdateStatus;
    if (market == nullptr || tool.mMadeInTraining
        || (status != pelkOrderStatus::failed && status != pelkOrderStatus::cancelledOnly
            && status != pelkOrderStatus::notSent))
        return;
    std::string text =
        "Change to " + betTerms(tool.mSide, tool.mUpdateNewSize, tool.mUpdateNewPrice);
    if (status == pelkOrderStatus::notSent)
        text += std::string(" not sent ") + kNotSentReason;
    else if (status == pelkOrderStatus::cancelledOnly)
        text += " refused: the bet was cancelled and not placed again";
    else
        text += " refused";
    // Under the runner of the bet it changes, which the view names.
    std::string runner = tool.mSelectionId;
    if (runner.empty())
        if (const pelkBet* bet = market->bets->betFind(tool.mUpdateBetId, false))
            runner = bet->selectionId;
    market->noteBetRefusal(runner, tool.mUpdateBetId, text);
}

// The bet may stand: the entry waits in the store, active and unlinked, for
// the tick to link it; the placement stays in flight meanwhile, so no tool
// acts and nothing places again.
void awaitUnknownOutcome(pelkBetTools& tool)
{
    pelkMarket* const market = tool.attachedMarket();
    tool.mInProgress.betId = 0;
    tool.mInProgress.linkedBetId = 0;
    tool.mInProgress.betType = tool.mSide;
    tool.mInProgress.locked = tool.mPersistence;
    tool.mInProgress.price = tool.mPrice;
    tool.mInProgress.size = tool.mStake;
    tool.mInProgress.selectionId = tool.mSelectionId;
    tool.mInProgress.active = true;
    const int delay = market != nullptr ? market->mInPlayDelay.peek() : 0;
    tool.mInProgress.deadline = pelkClock::now() + delay + kUnknownOutcomeWait;
    // A real order may stand however long the book reads fail; the
    // simulator answers every placement.
    tool.mInProgress.evidenceAfterMs =
        tool.mMadeInTraining ? 0 : pelkClock::monotonicMilliseconds() + int64_t{delay} * 1000;
    if (market != nullptr && !isListed(*market->bets, &tool.mInProgress))
        market->bets->addInProgress(&tool.mInProgress);
    tool.mUnknownOutcomeWaits = true;
}

}  // namespace

void ovtrading::leaveUnknownBetToCancel(const pelkBetTools& tool, pelkMarket& market)
{
    auto* entry = new pelkBetsInProgress(true);
    entry->betId = tool.mInProgress.betId;
    entry->linkedBetId = tool.mInProgress.linkedBetId;
    entry->betType = tool.mSide;
    entry->locked = tool.mPersistence;
    entry->price = tool.mPrice;
    entry->size = tool.mStake;
    entry->requestedSize = tool.mStake;
    entry->selectionId = tool.mSelectionId;
    entry->active = true;
    entry->cancelOnLink = true;
    const int delay = market.mInPlayDelay.peek();
    entry->deadline = tool.mInProgress.deadline > 0
                          ? tool.mInProgress.deadline
                          : pelkClock::now() + delay + kUnknownOutcomeWait;
    entry->evidenceAfterMs = tool.mInProgress.evidenceAfterMs > 0 ? tool.mInProgress.evidenceAfterMs
                             : tool.mMadeInTraining
                                 ? 0
                                 : pelkClock::monotonicMilliseconds() + int64_t{delay} * 1000;
    market.bets->addInProgress(entry);
}

bool ovtrading::settleUnknownOutcome(pelkBetTools& tool)
{
    pelkMarket* const market = tool.attachedMarket();
    if (!tool.mUnknownOutcomeWaits || market == nullptr)
        return false;
    if (tool.mInProgress.linkedBetId != 0) {
        // Once linked, the bet-status update shows the bet itself.
        tool.mInProgress.deadline = 0;
        tool.mInProgress.evidenceAfterMs = 0;
        tool.mUnknownOutcomeWaits = false;
        tool.mPlaceOutcomeUnknown = false;
        placementSucceeded(tool, tool.mInProgress.linkedBetId);
        return true;
    }
    if (!isListed(*market->bets, &tool.mInProgress)) {
        // A book asked for after the bet delay showed no such bet.
        tool.mUnknownOutcomeWaits = false;
        tool.mPlaceOutcomeUnknown = false;
        tool.mInProgress.active = false;
        tool.mPlaceNotTaken = true;
        tool.mPlaceErrorCode.clear();
        placementFailed(tool);
        tool.mPlaceNotTaken = false;
        return true;
    }
    return false;
}

namespace {

void updateResult(pelkBetTools& tool)
{
    pelkMarket* const market = tool.attachedMarket();
    if (tool.mUpdateStatus == kSucceeded) {
        noteMove(tool);
        if (tool.mCancelOnArrival && tool.mUpdateResultBetId != 0)
            tool.easyCancelBet(
                tool.mUpdateResultBetId);  // a cancel-all came while it was on its way
        if (market != nullptr && tool.mUpdateMovedBetId != 0
            && tool.mUpdateMovedBetId != tool.mUpdateBetId)
            market->bets->movedFrom[tool.mUpdateMovedBetId] = tool.mUpdateBetId;
        toolsUpdated(tool, true);
        if ((!gBetSimulator.load() && tool.mUpdateResultBetId != 0)
            || tool.mUpdateNewSize > tool.mUpdateSize)
            tool.mAwaitingBetLink = true;
        tool.mInProgress.active = true;
    } else {
        toolsUpdated(tool, false);
        noteUpdateFailure(tool);
    }
    // The extra stake is a bet of its own, whatever became of the change.
    if (tool.mCancelOnArrival && tool.mUpdateExtraBetId != 0
        && tool.mUpdateExtraBetId != tool.mUpdateResultBetId)
        tool.easyCancelBet(tool.mUpdateExtraBetId);
    tool.mCancelOnArrival = false;
    tool.mUpdatePending = false;
}

void noteMove(const pelkBetTools& tool)
{
    if (tool.mMarketBets == nullptr || tool.mUpdateBetId == 0)
        return;
    long long moved = tool.mUpdateResultBetId;
    long long added = tool.mUpdateExtraBetId;
    if (moved == added)
        moved = 0;
    // The simulator keeps a moved bet's id: a new id is the extra stake's.
    if (tool.mMadeInTraining && moved != 0 && moved != tool.mUpdateBetId) {
        added = moved;
        moved = 0;
    }
    if (tool.mUpdateNewPrice != tool.mUpdateOldPrice)
        ovMoved::recordMove(*tool.mMarketBets, tool.mUpdateBetId, moved);
    ovMoved::recordAdded(*tool.mMarketBets, tool.mUpdateBetId, added);
}

}  // namespace
