/*
 * Keeps finished markets findable for a while, then lets them go. marketAppend stamps a new entry
 * with the current time, the finders hand out shared references, and marketDelete drops the
 * entries whose stamp is too old. The public methods take the list's lock themselves, while
 * findClosed relies on its caller holding it.
 */
#include "exchange/closed_markets.h"

#include <algorithm>

#include "exchange/betfair_ng.h"
#include "exchange/market_retirement.h"
#include "foundation/clock.h"
#include "market/lock_hold.h"
#include "market/market.h"

void closedMarkets::marketAppend(std::shared_ptr<pelkMarket> market)
{
    if (!market)
        return;
    pelkLockHold hold(mLock, "marketAppend");
    // The object itself is compared as well, because findClosed overlooks a market whose status is
    // not closed and the same object could otherwise be listed twice.
    if (std::find(mMarkets.begin(), mMarkets.end(), market) != mMarkets.end()
        || findClosed(market->marketId, market->exchangeId))
        return;
    market->closedAt = pelkClock::now();
    mMarkets.push_back(std::move(market));
}

std::shared_ptr<pelkMarket> closedMarkets::marketFind(long long marketNumber, int exchangeId)
{
    pelkLockHold hold(mLock, "marketFind");
    return findClosed(marketNumber, exchangeId);
}

std::shared_ptr<pelkMarket> closedMarkets::findClosed(long long marketNumber, int exchangeId) const
{
    for (const std::shared_ptr<pelkMarket>& market : mMarkets)
        if (market && market->marketId == marketNumber && market->exchangeId == exchangeId
            && market->statusCode == pelkMarket::kStatusClosed)
            return market;
    return nullptr;
}

std::shared_ptr<pelkMarket> closedMarkets::marketAt(int index)
{
    pelkLockHold hold(mLock, "marketAt");
    if (index < 0 || static_cast<size_t>(index) >= mMarkets.size())
        return nullptr;
    return mMarkets[static_cast<size_t>(index)];
}

int closedMarkets::size()
{
    pelkLockHold hold(mLock, "size");
    return static_cast<int>(mMarkets.size());
}

void closedMarkets::marketDelete()
{
    std::vector<std::shared_ptr<pelkMarket>> doomed;  // dropped outside the list's lock
    {
        pelkLockHold hold(mLock, "marketDelete");
        const time_t now = pelkClock::now();
        for (auto entry = mMarkets.begin(); entry != mMarkets.end();) {
            const std::shared_ptr<pelkMarket>& market = *entry;
            // An entry aged exactly 7200 seconds stays and one aged 7201 goes; a null entry goes
            // at once.
            if (market && now - market->closedAt <= kKeepSeconds) {
                ++entry;
                continue;
            }
            try {
                if (market && mOwner)
                    mOwner->finishedWithMarket(market.get());
                doomed.push_back(std::move(*entry));
                entry = mMarkets.erase(entry);
            } catch (...) {
                ++entry;  // stays for the next pass
            }
        }
    }
    // Dropping the references first lets this same reaping pass free the markets nobody else
    // holds.
    doomed.clear();
    ngMarketRetirement::reap();
}
