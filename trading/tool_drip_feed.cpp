// The drip feed: a large stake placed as slices at the last traded price,
// one at a time; a slice the price has left is cancelled and fed again.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "market/bet_tools.h"
#include "trading/moved_bets.h"
#include "trading/tool_steps.h"
#include "foundation/clock.h"
#include "market/bet.h"
#include "market/market_bets.h"

void pelkBetTools::stepDripFeed(pelkMarket* market, time_t now)
{
    if (market == nullptr)
        return;
    const double ltp = ovTools::lastTraded(*market, mDripFeedSelectionId);
    if (!(ltp > 0) || !std::isfinite(ltp))
        return;  // nothing traded, or a price that is no number
    if (now == 0)
        now = pelkClock::now();
    if (now < mDripFeedLastTime + mDripFeedSeconds)
        return;

    // What is fed: every slice's matched size, and the unmatched rest of an
    // older slice still working (its cancellation may have failed: its rest
    // must not be fed twice).
    // A slice moved by hand is followed to the bets its moves made.
    mDripFeedDone = 0;
    const pelkBet* newest = nullptr;
    bool listed = false;
    {
        std::lock_guard<PELKBaseMutex> hold(mDripFeedMutex);
        listed = !mDripFeedBetIds.empty();
        for (std::size_t i = 0; i < mDripFeedBetIds.size(); ++i) {
            const ovMoved::Line line = ovMoved::follow(*market, mDripFeedBetIds[i]);
            if (line.moving)
                return;  // fed on once the move is through
            const bool last = i + 1 == mDripFeedBetIds.size();
            mDripFeedDone += line.matched + line.unmatched;
            if (last) {
                newest = line.currentBet;
                if (newest != nullptr && (newest->status == 4 || newest->status == 5))
                    mDripFeedDone -= newest->unmatchedSize;  // weighed below
            }
        }
    }
    if (listed && newest == nullptr)
        return;  // the newest slice has not reached the store yet

    if (newest != nullptr && (newest->status == 4 || newest->status == 5)) {
        if (mPrice == ltp)
            return;  // let it work
        mReplaceAfterCancel = false;
        mCancelRequested = 1;
        mCancelBetIds.push_back(newest->betId);
        mCancelPending = true;
        cancelBet();
        mDripFeedDone += newest->unmatchedSize;
        if (mDripFeedAmount > mDripFeedTotal - mDripFeedDone)
            return;  // fed again once the cancellation is through
    }

    mStake = ovTools::toCents(std::min(mDripFeedTotal - mDripFeedDone, mDripFeedAmount));
    // A slice or total that is no number feeds nothing (a slice of none
    // would place the whole rest at once).
    if (!(mStake > 0) || !std::isfinite(mDripFeedAmount) || !std::isfinite(mDripFeedTotal)) {
        mDripFeed = false;  // nothing left to feed (or a total that is no number)
        return;
    }
    mSelectionId = mDripFeedSelectionId;
    mPrice = ltp;
    mSide = mDripFeedSide;
    mPersistence = 0;
    ovTools::place(*this);
    mDripFeedLastTime = now;
}
