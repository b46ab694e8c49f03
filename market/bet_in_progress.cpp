/*
 * Numbers in-progress entries from one shared atomic counter and forms their keys.
 */
#include "market/bet_in_progress.h"

#include <atomic>

#include "foundation/conversions.h"
#include "market/bet_id.h"

namespace {

// The process-wide in-progress numbering; lock-free.
std::atomic<int> gNextInProgressId{1};

}  // namespace

pelkBetsInProgress::pelkBetsInProgress(bool ownedByStore)
    : inProgressId(gNextInProgressId.fetch_add(1)),
      ownedByStore(ownedByStore)
{
}

// The member defaults stand: number 0, not owned by the store, and the counter is not advanced.
pelkBetsInProgress::pelkBetsInProgress(pelkUnnumbered) {}

std::string pelkBetsInProgress::getKey() const
{
    if (betId != 0)
        return betIdToString(betId);
    return "L0" + AsString(inProgressId);
}
