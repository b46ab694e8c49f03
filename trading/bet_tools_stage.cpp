// One step of an instruction: pending requests first, then the tools in
// the table's order (tool_table.cpp) until one ends the step; finished
// once nothing is left to do.
#include <algorithm>
#include <vector>

#include "market/bet_tools.h"
#include "trading/bet_tools_engine.h"
#include "trading/tool_descriptor.h"
#include "market/market.h"

namespace {

// The bets this cancellation takes away from other instructions' tools:
// each tool says what that does to it (its descriptor's othersCancel), and
// the bets it gives up go with them.
void cancellationCleanUp(pelkBetTools& instruction, pelkMarket& market)
{
    std::vector<long long> added;
    for (const auto& shared : market.tools) {
        pelkBetTools* other = shared.get();
        // A bet cancelled to be placed anew keeps its tools: they follow it.
        if (other == nullptr || other == &instruction || instruction.mReplaceAfterCancel)
            continue;
        for (const OVToolDescriptor* tool : ovTools::table())
            if (tool->othersCancel != nullptr)
                tool->othersCancel(*other, instruction.mCancelBetIds, market, added);
        instruction.mCancelBetIds.insert(instruction.mCancelBetIds.end(), added.begin(),
                                         added.end());
        added.clear();
    }
    // Each id once, at its first place; no id 0.
    std::vector<long long> unique;
    unique.reserve(instruction.mCancelBetIds.size());
    for (const long long betId : instruction.mCancelBetIds)
        if (betId != 0 && std::find(unique.begin(), unique.end(), betId) == unique.end())
            unique.push_back(betId);
    instruction.mCancelBetIds.swap(unique);
}

}  // namespace

void pelkBetTools::processNextStage(pelkMarket* market, time_t now)
{
    if (mFinished || mSmallStake || isDetached())
        return;
    ovtrading::assertStateLocksHeld(*this);
    if (mJustPlaced) {
        if (market == nullptr)
            return;
        mJustPlaced = false;
    }
    if (mPlacePending) {
        if (market != nullptr && ovtrading::settleUnknownOutcome(*this))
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
            cancellationCleanUp(*this, *market);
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
