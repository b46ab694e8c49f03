// One step of an instruction: pending requests first, then the tools in
// the table's order (tool_table.cpp) until one ends the step; finished
// once nothing is left to do.
#include <algorithm>
#include <mutex>

#include "market/bet_tools.h"
#include "trading/moved_bets.h"
#include "trading/tool_descriptor.h"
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
    for (const OVToolDescriptor* tool : ovTools::table())
        if (this->*tool->flag && tool->step(*this, market, now))
            return;
    if (!isActive())
        mFinished = true;
}

bool pelkBetTools::isActive() const
{
    if (mPlacePending || mUpdatePending || mCancelPending || mJustPlaced || mSmallStake)
        return true;
    const auto table = ovTools::table();
    return std::any_of(table.begin(), table.end(), [this](const OVToolDescriptor* tool) {
        return tool->holdsActive && this->*tool->flag;
    });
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
