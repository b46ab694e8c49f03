// Attaching an instruction to its market and letting it go.
#include <cassert>

#include "trading/bet_tools.h"
#include "trading/store_locks.h"

void pelkBetTools::attach(pelkMarket* market, marketBets* store)
{
    mMarket = market;
    mMarketBets = store;
    mDetached.store(false);
}

void pelkBetTools::detach()
{
    mDetached.store(true);
    mFinished = true;
    mMarket = nullptr;
    mMarketBets = nullptr;
}

void pelkBetTools::assertStateLocksHeld() const
{
    assert((mMarket == nullptr || OVStoreLocks::heldBy(*mMarket))
           && "an attached instruction changes state only under its market's lock set");
}
