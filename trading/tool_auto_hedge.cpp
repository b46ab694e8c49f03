// The auto hedge: greens up the runner at a set time and, with
// resubmission, cancels a hedge left unmatched and hedges again. Closing
// bets of the runner already working count as matched, but one that cannot
// match at the hedge's price (a take-profit the price ran away from) is
// left out and cancelled with the hedge: the runner ends level either way.
#include <cmath>
#include <vector>

#include "trading/positions.h"
#include "trading/tool_descriptor.h"
#include "trading/closing_bets.h"
#include "trading/moved_bets.h"
#include "trading/tool_steps.h"
#include "foundation/clock.h"
#include "market/bet.h"
#include "market/market_bets.h"

namespace {

bool stepAutoHedge(pelkBetTools& tool, pelkMarket* market, time_t now)
{
    if (market == nullptr)
        return true;
    if (now == 0)
        now = pelkClock::now();
    if (tool.mHedgeBetId != 0) {
        // A hedge moved by hand is followed to where it went.
        const ovMoved::Line line = ovMoved::follow(*market, tool.mHedgeBetId);
        if (line.moving || line.currentBet == nullptr)
            return true;
        if (line.complete()) {
            tool.mAutoHedge = false;  // the hedge is complete
            return true;
        }
        if (now > tool.mHedgePlacedTime + tool.mHedgeResubmitSeconds) {
            tool.mCancelBetIds.push_back(line.current);
            tool.mHedgeCancelBetId = line.current;  // given back if the cancellation fails
            tool.mHedgeBetId = 0;
            tool.mCancelPending = true;
            tool.mReplaceAfterCancel = false;
            tool.mCancelResults = 0;
            tool.mCancelRequested = 1;
            tool.cancelBet();
        }
        return true;
    }
    if (tool.mHedgeTime == 0) {
        // Counted from the moment the market is seen in play.
        if (market->inPlaySince != 0)
            tool.mHedgeTime = now + tool.mHedgeSeconds;
        return true;
    }
    if (tool.mHedgeTime > now || tool.mHedgeRetryTime > now)
        return true;  // not yet, or its last hedge was refused a moment ago
    // A cancelled hedge the store still shows working may have matched
    // more before it went: positions from it would hedge that part again.
    if (tool.mBetId != 0 && tool.mMarketBets != nullptr) {
        const pelkBet* last = tool.mMarketBets->betFind(tool.mBetId, false);
        if (last != nullptr && (last->status == 4 || last->status == 5))
            return true;
    }
    pelkRunners* runner = market->findRunner(tool.mSelectionId);
    if (runner == nullptr)
        return true;
    // Fresh positions: a second hedge after a partly matched first one must
    // not hedge what is already level.
    ovtrading::calculatePositions(market, false);
    const double ltp = runner->mLastPriceMatched.peek();
    if (!std::isfinite(ltp))
        return true;  // a price that is no number: wait for a real one
    // Closing bets of the runner already working or on their way count,
    // those that can match at the hedge's price.
    runner->calculateHedge(0);
    const double reach = runner->hedgePrice;
    const int hedgeSide = runner->hedgeSide == "lay" ? 1 : 0;
    ovClosing::hedge(*market, *runner, tool.mSelectionId, 0, &tool, reach);
    if (runner->hedgeStake == 0) {
        const int closingSide = runner->runnerProfitIfWin > runner->runnerProfitIfLose ? 1 : 0;
        if (ovClosing::pendingStake(*market, tool.mSelectionId, closingSide, &tool, reach) > 0)
            return true;  // they close it: watch them
        // No price to hedge at yet (nothing traded, no offers on the side
        // the hedge would take) is no level position: wait for one.
        const std::vector<double>& offers =
            runner->runnerProfitIfWin > 0 ? runner->layPriceList : runner->backPriceList;
        if (ltp == 0 && offers.empty())
            return true;
        tool.mAutoHedge = false;  // nothing to hedge (a level position at 0.00 is still hedged)
        return true;
    }
    tool.mPrice = runner->hedgePrice;
    tool.mStake = runner->hedgeStake;
    tool.mSide = runner->hedgeSide == "back" ? 0 : 1;
    for (const long long betId :
         ovClosing::outOfReach(*market, tool.mSelectionId, hedgeSide, reach))
        tool.easyCancelBet(betId);
    // A single hedge ends once placed; a refused one is tried again.
    tool.mRetriedByTool = true;
    ovTools::place(tool);
    return true;
}

void hedgePlaced(pelkBetTools& tool, const OVPlacedBet& bet)
{
    if (tool.mAutoHedge && bet.retriedByTool && tool.mHedgeResubmitSeconds == 0)
        tool.mAutoHedge = false;  // a single hedge, placed
    tool.mHedgeRetryTime = 0;
    if (tool.mAutoHedge) {
        tool.mHedgePlacedTime = tool.mPlacedTime;
        tool.mHedgeBetId = bet.betId;
    }
}

void hedgePlaceFailed(pelkBetTools& tool)
{
    if (!tool.mAutoHedge)
        return;
    if (tool.mRetriedByTool)
        tool.mHedgeRetryTime = ovTools::retryAfterRefusal();  // armed: tries again
    else
        tool.mAutoHedge = false;
}

void hedgeUpdated(pelkBetTools& tool, bool succeeded)
{
    if (!succeeded || !tool.mAutoHedge)
        return;
    tool.mHedgePlacedTime = pelkClock::now();
    tool.mHedgeBetId = tool.mUpdateResultBetId;
}

// A resubmission's cancellation: a hedge it failed to cancel may stand.
void hedgeCancelled(pelkBetTools& tool, bool succeeded, bool last)
{
    if (tool.mHedgeCancelBetId != 0 && !succeeded) {
        // Find it again, cancel after another interval, never hedge beside it.
        tool.mHedgeBetId = tool.mHedgeCancelBetId;
        tool.mHedgePlacedTime = pelkClock::now();
    }
    if (last)
        tool.mHedgeCancelBetId = 0;
}

// "Hedge 2:05s-": the side the runner's hedge takes, and its timer.
int listAutoHedge(const pelkBetTools& tool, pelkMarket& market, OVToolListItem (&items)[2])
{
    OVToolListItem& item = items[0];
    pelkRunners& runner = market.runners[tool.mSelectionId];
    runner.calculateHedge(0);
    item.side = runner.hedgeSide.c_str();  // map nodes stay put
    item.amountWord = "Hedge";
    ovToolList::appendTimer(item.toolText, tool.mHedgeSeconds, tool.mHedgeTime);
    item.line = "Hedge ";
    item.line += item.toolText;
    return 1;
}

}  // namespace

namespace ovTools {

extern const OVToolDescriptor kAutoHedgeTool{
    .name = "auto hedge",
    .flag = &pelkToolFlags::mAutoHedge,
    .holdsActive = true,
    .step = stepAutoHedge,
    .placed = hedgePlaced,
    .placeFailed = hedgePlaceFailed,
    .updated = hedgeUpdated,
    .cancelled = hedgeCancelled,
    .listRank = 1,
    .list = listAutoHedge,
};

}  // namespace ovTools
