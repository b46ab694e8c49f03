#include "sim/sim_bet.h"

#include "market/ladder_prices.h"
#include "sim/simulator.h"

bool simBet::validPrice(double price)
{
    if (!(std::isfinite(price) && price >= kBottomPrice && price <= kTopPrice))
        return false;
    // Off the ladder a price would queue and fill at the tick below it, a
    // back there taking money offered at a lower price.
    const double tick = *ladderPrices::shared().getOdds(simPriceArray::getIndex(price));
    return std::abs(price - tick) <= 1e-9 * tick;
}

simBet::simBet()
    : mBetId(simulator::instance()->getNextBetId())
{
}

void simBet::match(double amount, time_t now)
{
    const double matched = mSizeMatched + amount;
    if (matched != 0)
        mAveragePriceMatched = (mSizeMatched * mAveragePriceMatched + amount * mPrice) / matched;
    mSizeMatched = matched;
    mSizeRemaining -= amount;
    mStatus = mSizeRemaining == 0 ? kMatched : kPartlyMatched;
    if (mMatchedTime == 0)
        mMatchedTime = now;
}

void simBet::matchRemainder(time_t now)
{
    if (mSize != 0)
        mAveragePriceMatched =
            (mSizeMatched * mAveragePriceMatched + mSizeRemaining * mPrice) / mSize;
    mSizeMatched += mSizeRemaining;
    mSizeRemaining = 0;
    mStatus = kMatched;
    if (mMatchedTime == 0)
        mMatchedTime = now;
}
