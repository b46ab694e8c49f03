/*
 * These steps carry a placement from the browser's side text to a tool listed in the market's
 * store. The side becomes a code, the stake decides refusal and deadline, and the tool's values
 * are copied into its in-progress entry. That copy must come before attachPlacement, which lists
 * the entry as it stands.
 */
#include "trading/bet_placement_steps.h"

#include "trading/bet_placement.h"
#include "market/bet_tools.h"
#include "trading/store_locks.h"
#include "exchange/betfair_ng.h"
#include "foundation/clock.h"
#include "market/ladder_prices.h"
#include "market/market.h"
#include "market/market_bets.h"

namespace ovplacing {

namespace {

constexpr time_t kDeadlineMargin = 12;
constexpr time_t kSmallStakeFactor = 3;

}  // namespace

std::string reply(int code, const std::string& text) { return ovReply(code, text); }

int sideOf(const std::string& text)
{
    if (text == "back")
        return 0;
    if (text == "lay")
        return 1;
    // The match is exact, so "Back" also gives -1, which betRunner refuses.
    return -1;
}

double minimumStake() { return pelkBetfairNg::instance()->mMinimumStake.load(); }

time_t placementDeadline(const pelkMarket& market, double stake, double minimum)
{
    // With a delay of 5 and a minimum of 2, a stake of 2 gets 17 seconds and a stake of 1 gets 51.
    const time_t factor = stake < minimum ? kSmallStakeFactor : 1;
    return pelkClock::now() + (market.mInPlayDelay.peek() + kDeadlineMargin) * factor;
}

void fillInProgress(pelkBetTools& tool, time_t deadline)
{
    pelkBetsInProgress& entry = tool.mInProgress;
    // For an "all" order the model's key is empty here, so betRunnerBackLay sets the key again in
    // each copy's entry.
    entry.selectionId = tool.mSelectionId;
    entry.betType = tool.mSide;
    entry.locked = tool.mPersistence;
    entry.betId = 0;
    entry.price = tool.mPrice;
    entry.pendingPrice = tool.mPrice;
    entry.size = tool.mStake;
    entry.pendingSize = tool.mStake;
    entry.requestedSize = tool.mStake;
    entry.deadline = deadline;
}

double closingMatched(const pelkRunners& runner, int side)
{
    // A back is closed by a lay and a lay by a back, so the opposite side's total is read.
    return side == 0 ? runner.layStakeMatched : runner.backStakeMatched;
}

bool refusesSmallBack(const pelkRunners& runner, int side, double stake, double minimum)
{
    // A lay below the minimum passes, and so does a small back when the runner has no back price
    // at kTopPrice.
    return stake < minimum && side == 0 && runner.backPrices.count(kTopPrice) != 0;
}

void attachPlacement(pelkMarket& market, const std::shared_ptr<pelkBetTools>& tool)
{
    // Held to the end of the function, so the tool and its entry are added under one hold of the
    // store's locks.
    OVStoreLocks locks(market, "attachPlacement");
    market.addTool(tool);
    market.bets->addInProgress(&tool->mInProgress);
    ovtrading::refreshLadderRow(market, tool->mSelectionId, tool->mPrice, tool->mSide);
}

}  // namespace ovplacing

void ovtrading::refreshLadderRow(pelkMarket& market, const std::string& selectionId, double price,
                                 int side)
{
    constexpr int kFrontEndLadders = 6;
    if (selectionId.empty())
        return;  // a free slot shows no runner
    for (int slot = 0; slot < kFrontEndLadders; ++slot) {
        pelkLadder& ladder = market.ladders[slot];
        if (ladder.selectionId.peek() != selectionId)
            continue;
        const int row = ladderPrices::shared().getIndex(price, false);
        ladder.rows[row].invalidateSide(side == 0);
        return;
    }
}
