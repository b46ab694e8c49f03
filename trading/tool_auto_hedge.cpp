// The auto hedge: greens up the runner at a set time and, with
// resubmission, cancels a hedge left unmatched and hedges again. Closing
// bets of the runner already working count as matched, but one that cannot
// match at the hedge's price (a take-profit the price ran away from) is
// left out and cancelled with the hedge: the runner ends level either way.
#include <cmath>
#include <vector>

#include "trading/positions.h"
#include "market/bet_tools.h"
#include "trading/closing_bets.h"
#include "trading/moved_bets.h"
#include "trading/tool_steps.h"
#include "foundation/clock.h"
#include "market/bet.h"
#include "market/market_bets.h"

void pelkBetTools::stepAutoHedge(pelkMarket* market, time_t now)
{
    if (market == nullptr)
        return;
    if (now == 0)
        now = pelkClock::now();
    if (mHedgeBetId != 0) {
        // A hedge moved by hand is followed to where it went.
        const ovMoved::Line line = ovMoved::follow(*market, mHedgeBetId);
        if (line.moving || line.currentBet == nullptr)
            return;
        if (line.complete()) {
            mAutoHedge = false;  // the hedge is complete
            return;
        }
        if (now > mHedgePlacedTime + mHedgeResubmitSeconds) {
            mCancelBetIds.push_back(line.current);
            mHedgeCancelBetId = line.current;  // given back if the cancellation fails
            mHedgeBetId = 0;
            mCancelPending = true;
            mReplaceAfterCancel = false;
            mCancelResults = 0;
            mCancelRequested = 1;
            cancelBet();
        }
        return;
    }
    if (mHedgeTime == 0) {
        // Counted from the moment the market is seen in play.
        if (market->inPlaySince != 0)
            mHedgeTime = now + mHedgeSeconds;
        return;
    }
    if (mHedgeTime > now || mHedgeRetryTime > now)
        return;  // not yet, or its last hedge was refused a moment ago
    // A cancelled hedge the store still shows working may have matched
    // more before it went: positions from it would hedge that part again.
    if (mBetId != 0 && mMarketBets != nullptr) {
        const pelkBet* last = mMarketBets->betFind(mBetId, false);
        if (last != nullptr && (last->status == 4 || last->status == 5))
            return;
    }
    pelkRunners* runner = market->findRunner(mSelectionId);
    if (runner == nullptr)
        return;
    // Fresh positions: a second hedge after a partly matched first one must
    // not hedge what is already level.
    ovtrading::calculatePositions(market, false);
    const double ltp = runner->mLastPriceMatched.peek();
    if (!std::isfinite(ltp))
        return;  // a price that is no number: wait for a real one
    // Closing bets of the runner already working or on their way count,
    // those that can match at the hedge's price.
    runner->calculateHedge(0);
    const double reach = runner->hedgePrice;
    const int hedgeSide = runner->hedgeSide == "lay" ? 1 : 0;
    ovClosing::hedge(*market, *runner, mSelectionId, 0, this, reach);
    if (runner->hedgeStake == 0) {
        const int closingSide = runner->runnerProfitIfWin > runner->runnerProfitIfLose ? 1 : 0;
        if (ovClosing::pendingStake(*market, mSelectionId, closingSide, this, reach) > 0)
            return;  // they close it: watch them
        // No price to hedge at yet (nothing traded, no offers on the side
        // the hedge would take) is no level position: wait for one.
        const std::vector<double>& offers =
            runner->runnerProfitIfWin > 0 ? runner->layPriceList : runner->backPriceList;
        if (ltp == 0 && offers.empty())
            return;
        mAutoHedge = false;  // nothing to hedge (a level position at 0.00 is still hedged)
        return;
    }
    mPrice = runner->hedgePrice;
    mStake = runner->hedgeStake;
    mSide = runner->hedgeSide == "back" ? 0 : 1;
    for (const long long betId : ovClosing::outOfReach(*market, mSelectionId, hedgeSide, reach))
        easyCancelBet(betId);
    // A single hedge ends once placed; a refused one is tried again.
    mRetriedByTool = true;
    ovTools::place(*this);
}
