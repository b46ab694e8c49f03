// The stop price and closing stake of a stop loss.
#include <cmath>

#include "market/bet_tools.h"
#include "market/ladder_prices.h"

namespace {

double toCents(double amount) { return std::round(amount * 100) / 100; }

}  // namespace

bool pelkBetTools::setStopLoss(double price, double size)
{
    if (price == 0)
        price = mPrice;
    if (size == 0)
        size = mStake;
    const ladderPrices& ladder = ladderPrices::shared();
    const bool lay = mStopLossSide == 1;
    if (mStopLossInTicks) {
        // More ticks than the ladder has (or none at all) leave it anyway.
        if (!(std::fabs(mStopLossValue) < kLadderSteps))
            return false;
        // A lay's stop lies below its price (higher index), a back's above.
        const long ticks = static_cast<long>(mStopLossValue);
        const long index = ladder.getIndex(price, false) + (lay ? ticks : -ticks);
        if (index < 0 || index > kLadderLowestIndex)
            return false;
        mStopLossPrice = *ladder.getOdds(static_cast<int>(index));
    } else {
        const double move = price * mStopLossValue / 100;
        mStopLossPrice = lay ? price - move : price + move;
        if (!(mStopLossPrice >= kBottomPrice && mStopLossPrice <= kTopPrice))
            return false;
        mStopLossPrice = *ladder.getOdds(ladder.getIndex(mStopLossPrice, false));
    }
    // Hedged, the closing stake levels the position at the stop price.
    mStopLossStake = mStopLossHedge ? toCents(size * price / mStopLossPrice) : size;
    return true;
}
