// The tick-offset closing order a new bet gets from its market's default.
#include <cmath>
#include <cstdint>

#include "trading/tool_commands.h"
#include "trading/trading_state.h"
#include "trading/bet_commands_support.h"
#include "market/bet_tools.h"
#include "foundation/conversions.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"

namespace {

// A runner's position counting unmatched stakes as matched at their price.
struct Position {
    double win = 0;
    double lose = 0;

    // Side 0 gains `profit` on a win and loses `stake` otherwise; any other side is the mirror
    // image. From a flat position, 10 at 3.0 on side 0 gives win 20, lose -10.
    void add(int side, double stake, double profit)
    {
        if (side == 0) {
            win += profit;
            lose -= stake;
        } else {
            win -= profit;
            lose += stake;
        }
    }
};

constexpr int kRefusedBySimulator = 1;
constexpr int kCompleteUnmatched = 2;

// Walks the store under betsLock and progressLock (the system order).
Position positionOf(marketBets& store, const std::string& selectionId)
{
    pelkLockHold bets(store.betsLock, "applyTickOffsetTool");
    pelkLockHold progress(store.progressLock, "applyTickOffsetTool");
    Position position;
    for (const auto& [id, bet] : store.betsById) {
        if (bet->selectionId != selectionId || bet->status == kRefusedBySimulator
            || bet->status == kCompleteUnmatched)
            continue;
        // Each part earns at its own price: 4 matched at an average of 3.0 and 6 unmatched at 2.5
        // give 8 + 9 = 17 on a stake of 10.
        const double profit = bet->matchedSize * (bet->averagePriceMatched - 1)
                              + bet->unmatchedSize * (bet->price - 1);
        position.add(bet->betType, bet->matchedSize + bet->unmatchedSize, profit);
    }
    return position;
}

}  // namespace

// False means only that the runner was not found. True also covers an inactive setting, a bet that
// narrows the position and a closing price outside the ladder, so it does not tell the caller that
// an offset was armed. `force` skips just the active check.
bool ovtrading::applyTickOffsetTool(pelkMarket* market, pelkBetTools* tool, bool force)
{
    const OVTickOffset& settings = market->tickOffset;
    if (!force && !settings.isActive())
        return true;
    if (market->findRunner(tool->mSelectionId) == nullptr)
        return false;

    Position position = positionOf(*market->bets, tool->mSelectionId);
    // Both measures are taken before the bet is added below. Flat, then 10 backed at 3.0: the
    // imbalance goes from 0 to 30 and the loss from 0 to 10, so it continues. Laying 10 at 3.0
    // after that brings 30 back to 0 and returns early.
    const double oldImbalance = std::fabs(position.win - position.lose);
    const double oldLoss = std::fabs(position.lose);
    const double price = tool->mPrice;
    const double stake = tool->mStake;
    const bool back = tool->mSide == 0;
    position.add(tool->mSide, stake, stake * (price - 1));
    // Only a bet that widens the position (or leaves it as it is) gets one.
    if (oldImbalance > std::fabs(position.win - position.lose)
        || oldLoss > std::fabs(position.lose))
        return true;

    tool->mTickOffsetHandled = 0;
    tool->mTickOffsetBetId = 0;
    tool->mTickOffsetHedge = settings.isHedged();
    // The fill value is a percentage of the stake: 50 with a stake of 20 gives 10.
    tool->mTickOffsetMinMatched = AsDouble(settings.getFillValue()) / 100 * stake;
    ladderPrices& prices = state().mLadderPrices;
    if (settings.getType() == "percent") {
        const double value = AsDouble(settings.getValue());
        // A back closes at a lower price and a lay at a higher one: 10 percent from 4.0 gives 3.6
        // or 4.4.
        double closing = back ? price - price * value / 100 : price + price * value / 100;
        // Only a price within the ladder's bounds is snapped to a ladder price and arms the
        // offset; one outside is still stored below, unsnapped.
        if (closing >= kBottomPrice && closing <= kTopPrice) {
            closing = *prices.getOdds(prices.getIndex(closing, false));
            tool->mTickOffset = true;
        }
        tool->mTickOffsetPrice = closing;
    } else {
        // In 64 bits: the tick count is any number the browser sent, bounded.
        const int64_t ticks = ovcommands::ladderStepsOf(settings.getValue());
        // The ladder index rises as the price falls, so a back adds ticks: from index 100, 5 ticks
        // lead to 105 for a back and 95 for a lay.
        const int64_t index = prices.getIndex(price, false) + (back ? ticks : -ticks);
        // The range check comes before the narrowing to int and the lookup; out of range, neither
        // the closing price nor the flag is touched.
        if (index >= 0 && index <= kLadderLowestIndex) {
            tool->mTickOffsetPrice = *prices.getOdds(static_cast<int>(index));
            tool->mTickOffset = true;
        }
    }
    tool->mTickOffsetRefPrice = price;
    return true;
}
