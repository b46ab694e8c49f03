#pragma once
// The lock set under which a market's attached instructions change state:
// the store's betsLock, progressLock and positionsLock, then the market's
// toolsLock, in the system order (market/market_bets.h). The caller holds
// the market lock already; all four are re-entrant, so a thread that holds
// the set may take it again.
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"

class OVStoreLocks {
public:
    explicit OVStoreLocks(pelkMarket& market, const char* tag = nullptr)
        : mBets(market.bets->betsLock, tag),
          mProgress(market.bets->progressLock, tag),
          mPositions(market.bets->positionsLock, tag),
          mTools(market.toolsLock, tag)
    {
    }
    OVStoreLocks(const OVStoreLocks&) = delete;
    OVStoreLocks& operator=(const OVStoreLocks&) = delete;

    // Whether the calling thread holds the market lock and the whole set.
    static bool heldBy(const pelkMarket& market)
    {
        return market.marketLock.heldDepth() > 0 && market.bets->betsLock.heldDepth() > 0
               && market.bets->progressLock.heldDepth() > 0
               && market.bets->positionsLock.heldDepth() > 0 && market.toolsLock.heldDepth() > 0;
    }

private:
    pelkLockHold mBets;
    pelkLockHold mProgress;
    pelkLockHold mPositions;
    pelkLockHold mTools;
};
