#include "app/worker_loops_markets.h"

#include <mutex>

#include "app/app.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"

bool marketWatched(pelkMarket& market)
{
    if (market.isPolledByBrowser() || market.isSportsPolledByBrowser())
        return true;
    std::lock_guard hold(market.toolsLock);
    return !market.tools.empty();
}

void retireMarket(pelkBetfairNg& client, pelkMarket& market)
{
    // The cache's reference moves to the list; a market another thread has
    // taken out already stays where it is.
    if (std::shared_ptr<pelkMarket> kept = client.marketRemove(&market))
        client.closedMarketList().marketAppend(std::move(kept));
}

void forgetCurrentBets(const pelkMarket& market)
{
    std::lock_guard hold(gApp.mCurrentMarketMutex);
    if (gApp.mCurrentMarketBets && gApp.mCurrentMarketBets == market.bets.get())
        gApp.mCurrentMarketBets = nullptr;
}

std::shared_ptr<pelkMarket> currentMarketNow()
{
    std::lock_guard hold(gApp.mCurrentMarketMutex);
    return gApp.mCurrentMarket;
}
