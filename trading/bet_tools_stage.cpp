// One step of an instruction: pending requests first, then exactly one
// tool, in a fixed order; finished once nothing is left to do.
#include <algorithm>
#include <mutex>

#include "market/bet_tools.h"
#include "trading/moved_bets.h"
#include "foundation/clock.h"
#include "market/market.h"

void pelkBetTools::processNextStage(pelkMarket* market, time_t now)
{
    if (mFinished || mSmallStake || isDetached())
        return;
    assertStateLocksHeld();
    if (mJustPlaced) {
        if (market == nullptr)
            return;
        mJustPlaced = false;
    }
    if (mPlacePending) {
        if (market != nullptr && settleUnknownOutcome())
            return;
        if (mPlaceRequested == 0) {
            mPlaceRequested = 1;
            placeBet();
        }
        return;
    }
    if (mUpdatePending) {
        if (mUpdateRequested == 0) {
            mUpdateRequested = 1;
            updateBet();
        }
        return;
    }
    if (mCancelPending) {
        if (mCancelRequested == 0 && market != nullptr) {
            cancellationCleanUp(*market);
            mCancelRequested = 1;
            cancelBet();
        }
        return;
    }
    if (mTimedBet) {
        stepTimedBet(market, now);
        return;
    }
    if (mAutoHedge) {
        stepAutoHedge(market, now);
        return;
    }
    if (mStopEntry) {
        stepStopEntry(market, now);
        return;
    }
    if (mChaser && stepChaser(market, now))
        return;
    if (mTickOffset && stepTickOffset(market, now))
        return;
    if (mStopLoss) {
        stepStopLoss(market, now);
        // Fill-or-kill still kills the rest of the protected bet (the stop
        // arms on what matched); once the bet is complete, or the stop
        // fired, a later turn would cancel the closing bet.
        if (mFillOrKill && mStopLoss && (!mStopLossArmed || stopLossBetWorking()))
            stepFillOrKill();
        else if (mStopLossArmed)
            mFillOrKill = false;
        return;
    }
    if (mDripFeed) {
        stepDripFeed(market, now);
        return;
    }
    stepFillOrKill();
    if (!isActive())
        mFinished = true;
}

bool pelkBetTools::isActive() const
{
    return mPlacePending || mUpdatePending || mCancelPending || mJustPlaced || mSmallStake
           || mFillOrKill || mChaser || mTickOffset || mAutoHedge || mStopLoss || mDripFeed;
}

// The bets this cancellation takes away from other instructions' tools: a
// drip feed whose slice goes stops; a tick offset whose bet goes stops, and
// when the bet was one of its further bets, all of them go with it.
void pelkBetTools::cancellationCleanUp(pelkMarket& market)
{
    // Whether a bet this cancellation takes is `origin` or a bet its moves made.
    const auto takesLineOf = [&](long long origin) {
        return std::any_of(mCancelBetIds.begin(), mCancelBetIds.end(), [&](long long betId) {
            return ovMoved::inLine(*market.bets, origin, betId);
        });
    };
    for (const auto& shared : market.tools) {
        pelkBetTools* other = shared.get();
        // A bet cancelled to be placed anew keeps its tools: they follow it.
        if (other == nullptr || other == this || mReplaceAfterCancel)
            continue;
        if (other->mDripFeed) {
            std::lock_guard<PELKBaseMutex> hold(other->mDripFeedMutex);
            if (std::any_of(other->mDripFeedBetIds.begin(), other->mDripFeedBetIds.end(),
                            takesLineOf))
                other->mDripFeed = false;
        }
        if (other->mTickOffset) {
            std::lock_guard<PELKBaseMutex> hold(other->mTickOffsetMutex);
            const std::vector<long long>& further = other->mTickOffsetBetIds;
            for (std::size_t i = 0; i < mCancelBetIds.size(); ++i) {
                const long long betId = mCancelBetIds[i];
                if (ovMoved::inLine(*market.bets, other->mTickOffsetBetId, betId)) {
                    other->mTickOffset = false;
                    break;
                }
                if (std::find(further.begin(), further.end(), betId) != further.end()) {
                    other->mTickOffset = false;
                    mCancelBetIds.insert(mCancelBetIds.end(), further.begin(), further.end());
                    break;
                }
            }
        }
    }
    // Each id once, at its first place; no id 0.
    std::vector<long long> unique;
    unique.reserve(mCancelBetIds.size());
    for (const long long betId : mCancelBetIds)
        if (betId != 0 && std::find(unique.begin(), unique.end(), betId) == unique.end())
            unique.push_back(betId);
    mCancelBetIds.swap(unique);
}

void pelkBetTools::stepTimedBet(pelkMarket* market, time_t now)
{
    if (now == 0)
        now = pelkClock::now();
    if (mTimerTime != 0) {
        if (mTimerTime <= now) {
            mTimedBet = false;
            mPlacePending = true;  // mPlaceRequested was set by the creating command
            placeBet();
        }
        return;
    }
    // Counted from the moment the market is seen in play.
    if (market != nullptr && market->inPlaySince != 0)
        mTimerTime = now + mTimerSeconds;
}

void pelkBetTools::stepFillOrKill()
{
    if (!mFillOrKill)
        return;
    if (mFillOrKillStart == 0) {
        mFillOrKill = false;  // its bet was never placed
        return;
    }
    if (pelkClock::now() <= mFillOrKillStart + mFillOrKillSeconds)
        return;
    // The bet moved: what its moves made is killed, once they are through.
    std::vector<long long> kill{mFillOrKillBetId};
    if (mMarket != nullptr) {
        const ovMoved::Line line = ovMoved::follow(*mMarket, mFillOrKillBetId);
        if (line.moving)
            return;
        if (line.ids.size() > 1)
            kill = line.working.empty() ? std::vector<long long>{line.current} : line.working;
    }
    mCancelPending = true;
    mCancelBetIds.insert(mCancelBetIds.end(), kill.begin(), kill.end());
    mCancelRequested = 1;
    mReplaceAfterCancel = false;
    mFillOrKill = false;
    cancelBet();
}
