#include "app/worker_loops_markets.h"

#include <mutex>

#include "app/app.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "market/market_services.h"
#include "sim/simulator.h"

bool marketWatched(pelkMarket& market)
{
    if (market.isPolledByBrowser() || market.isSportsPolledByBrowser())
        return true;
    // A training bet lives only while its market is followed: waiting, it
    // is filled from the market's trades; matched, it is settled when the
    // market closes.
    if (gBetSimulator.load()
        && simulator::instance()->marketHoldsBets(market.marketId, market.exchangeId, false))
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
