// The exchange client's market cache, book pollers and in-play set. Markets
// are owned through shared pointers (exchange/market_retirement.h): a
// look-up holds a reference from the map search until it holds the market's
// lock, so a market deleted meanwhile is never freed under it.
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "exchange/betfair_ng.h"
#include "exchange/market_poller.h"
#include "foundation/trace.h"
#include "market/market.h"

namespace {

// The map's reference to the market of `key`, or null; under the map lock.
template <class MarketMap>
typename MarketMap::mapped_type searchMarkets(std::mutex& mapLock, const MarketMap& markets,
                                              const std::string& key)
{
    std::lock_guard guard(mapLock);
    const auto found = markets.find(key);
    return found == markets.end() ? nullptr : found->second;
}

}  // namespace

std::string pelkBetfairNg::marketKey(long long marketNumber, int exchangeId)
{
    return std::to_string(marketNumber) + "-" + std::to_string(exchangeId);
}

std::string pelkBetfairNg::exchangeMarketId(long long marketNumber, int exchangeId)
{
    return std::to_string(exchangeId) + "." + std::to_string(marketNumber);
}

pelkMarket* pelkBetfairNg::marketFind(const char* caller, long long marketNumber, int exchangeId,
                                      bool create)
{
    if (gTrace.beginLine(6))
        gTrace << "marketFind << Called by " << (caller ? caller : "") << std::endl;
    return marketFindAndLock(caller, marketNumber, exchangeId, create);
}

pelkMarket* pelkBetfairNg::marketFindKeyed(const char* caller, const std::string& key)
{
    if (gTrace.beginLine(6))
        gTrace << "marketFind << Called by " << (caller ? caller : "") << std::endl;
    if (gTrace.beginLine(1))
        gTrace << "marketFindAndLock >> Called by " << (caller ? caller : "") << std::endl;
    const std::shared_ptr<pelkMarket> market = searchMarkets(mMarketMapLock, mMarkets, key);
    if (market)
        market->lock(caller);
    if (gTrace.beginLine(6))
        gTrace << "marketFindAndLock >> returning to " << (caller ? caller : "") << std::endl;
    // As below: a market deleted while we waited stays parked, locked by us.
    return market.get();
}

pelkMarket* pelkBetfairNg::marketFindAndLock(const char* caller, long long marketNumber,
                                             int exchangeId, bool create)
{
    if (marketNumber == 0)
        return nullptr;
    const std::string key = marketKey(marketNumber, exchangeId);
    if (gTrace.beginLine(1))
        gTrace << "marketFindAndLock >> Called by " << (caller ? caller : "") << std::endl;

    const auto search = [&] { return searchMarkets(mMarketMapLock, mMarkets, key); };
    std::shared_ptr<pelkMarket> market = search();
    if (!market && create) {
        // One creator at a time, searching again: a duplicate built and
        // thrown away would make the simulator forget the stored one's twin.
        std::lock_guard creating(mMarketCreationLock);
        market = search();
        if (!market) {
            try {
                market = ngMarketRetirement::own(new pelkMarket(marketNumber, exchangeId));
                std::lock_guard guard(mMarketMapLock);
                mMarkets.emplace(key, market);
            } catch (...) {
                if (gTrace.beginLine(0))
                    gTrace << "marketFindAndLock error creating new market class(" << marketNumber
                           << ", " << exchangeId << ")" << std::endl;
                market.reset();
            }
        }
    }
    if (market)
        market->lock(caller);
    if (gTrace.beginLine(6))
        gTrace << "marketFindAndLock >> returning to " << (caller ? caller : "") << std::endl;
    // Our reference goes now; a market deleted while we waited stays parked,
    // locked by us, until we unlock it and a reaping pass frees it.
    return market.get();
}

pelkMarket* pelkBetfairNg::marketAt(const char* caller, int offset)
{
    if (gTrace.beginLine(6))
        gTrace << "marketAt >>" << std::endl;
    std::shared_ptr<pelkMarket> market;
    {
        std::lock_guard guard(mMarketMapLock);
        auto entry = mMarkets.begin();
        for (; offset > 0 && entry != mMarkets.end(); --offset)
            ++entry;
        if (entry != mMarkets.end())
            market = entry->second;
    }
    if (market)
        market->lock(caller);
    if (gTrace.beginLine(6))
        gTrace << "marketAt <<" << std::endl;
    return market.get();
}

std::shared_ptr<pelkMarket> pelkBetfairNg::marketRemove(pelkMarket* market)
{
    if (!market)
        return nullptr;
    std::lock_guard guard(mMarketMapLock);
    for (auto entry = mMarkets.begin(); entry != mMarkets.end(); ++entry)
        if (entry->second.get() == market) {
            std::shared_ptr<pelkMarket> removed = std::move(entry->second);
            mMarkets.erase(entry);
            return removed;
        }
    return nullptr;
}

void pelkBetfairNg::marketDelete(pelkMarket* market)
{
    // The reference is dropped here, outside the map lock. Reaping at once
    // frees it now unless a thread holds it, so its simulated twin is
    // forgotten before a new market of the same key can make one.
    if (marketRemove(market))
        ngMarketRetirement::reap();
}

unsigned int pelkBetfairNg::marketCount()
{
    std::lock_guard guard(mMarketMapLock);
    return static_cast<unsigned int>(mMarkets.size());
}

bool pelkBetfairNg::isInPlayMarket(long long marketNumber, int exchangeId)
{
    std::lock_guard guard(mInPlayLock);
    return mInPlay.count(marketKey(marketNumber, exchangeId)) != 0;
}

std::shared_ptr<ngMarket> pelkBetfairNg::bookPoller(long long marketNumber, int exchangeId,
                                                    bool create)
{
    if (marketNumber == 0)
        return nullptr;
    const std::string id = exchangeMarketId(marketNumber, exchangeId);
    std::lock_guard guard(mPollerLock);
    const auto found = mPollers.find(id);
    if (found != mPollers.end())
        return found->second;
    if (!create)
        return nullptr;
    auto poller = std::make_shared<ngMarket>(*this);
    poller->setMarketId(std::to_string(marketNumber), exchangeId);
    mPollers.emplace(id, poller);
    return poller;
}

void pelkBetfairNg::finishedWithMarket(pelkMarket* market)
{
    if (!market)
        return;
    std::shared_ptr<ngMarket> finished;  // goes with its last user, outside the lock
    try {
        const std::string id = exchangeMarketId(market->marketId, market->exchangeId);
        {
            std::lock_guard guard(mPollerLock);
            const auto found = mPollers.find(id);
            if (found == mPollers.end())
                return;
            finished = std::move(found->second);
            mPollers.erase(found);
        }
        mThrottle.dropMarket(market->marketId);
    } catch (...) {
        // Nothing to undo: the poller is out of the map or still in it.
    }
}
