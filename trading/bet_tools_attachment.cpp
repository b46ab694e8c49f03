// The lock check of an attached instruction's state changes.
#include <cassert>

#include "market/bet_tools.h"
#include "trading/store_locks.h"

void pelkBetTools::assertStateLocksHeld() const
{
    assert((mMarket == nullptr || OVStoreLocks::heldBy(*mMarket))
           && "an attached instruction changes state only under its market's lock set");
}
