#include "sim/sim_bet.h"

#include "market/ladder_prices.h"
#include "sim/simulator.h"

bool simBet::validPrice(double price)
{
    return std::isfinite(price) && price >= kBottomPrice && price <= kTopPrice;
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
