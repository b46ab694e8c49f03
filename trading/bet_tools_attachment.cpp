// The lock check of an attached instruction's state changes.
#include <cassert>

#include "market/bet_tools.h"
#include "trading/bet_tools_engine.h"
#include "trading/store_locks.h"

void ovtrading::assertStateLocksHeld([[maybe_unused]] const pelkBetTools& tool)
{
    assert((tool.attachedMarket() == nullptr || OVStoreLocks::heldBy(*tool.attachedMarket()))
           && "an attached instruction changes state only under its market's lock set");
}
