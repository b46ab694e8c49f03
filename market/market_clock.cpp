// pelkMarket's times on this PC's clock. The catalogue's start is the
// exchange's; inPlaySince and every "now" are this PC's. The exchange's
// clock offset joins them here, once, for every reader.
#include "market/market.h"
#include "market/market_services.h"

time_t pelkMarket::localMarketTime() const
{
    return mMarketTime.peek() - static_cast<time_t>(pelkMarketServices::exchangeClockOffset());
}

long long pelkMarket::secondsToOff(time_t now) const
{
    const time_t start = localMarketTime();
    const time_t off = inPlaySince > start ? inPlaySince : start;  // a late start counts from then
    return static_cast<long long>(off) - now;
}
