#include "sim/sim_live_market.h"

#include <memory>

#include "exchange/betfair_ng.h"
#include "market/market.h"

simLiveMarket::simLiveMarket(const char* caller, long long marketId, int exchangeId)
    : mCaller(caller)
{
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    // A locked market is not freed (a retired one stays parked while held),
    // so the client's reference may go now.
    mMarket = client->marketFind(caller, marketId, exchangeId, false);
}

void simLiveMarket::release()
{
    if (mMarket)
        mMarket->unlock(mCaller);
    mMarket = nullptr;
}
