#pragma once
// What the files of an instruction's engine share besides the Part-named
// members of market/bet_tools.h: the unknown-outcome wait, the not-sent
// cancellation's note and the lock-set check. Each runs under the lock set
// of the instruction's market (store_locks.h), as its comment says.
#include <string>
#include <vector>

class pelkBetTools;
class pelkMarket;

namespace ovtrading {

// A cancel-all let `tool`'s placement go while its outcome is unknown: a
// store-owned entry of its terms waits for its bet in `market`'s store,
// and the tick cancels the bet found for it. Under the store's lock set.
void leaveUnknownBetToCancel(const pelkBetTools& tool, pelkMarket& market);

// A placement of unknown outcome whose entry waits in the store: settled
// as placed once the entry linked its bet, as not taken once a book read
// dropped the entry. True when it settled (the step ends there).
bool settleUnknownOutcome(pelkBetTools& tool);

// Tells the user that the cancellation of `betIds` (of runner
// `selectionId` when known) could not be sent and the bets stay. Under the
// market's lock set.
void noteCancelNotSent(pelkMarket& market, const std::string& selectionId,
                       const std::vector<long long>& betIds);

// Asserts (debug builds) that an attached instruction changes state only
// under its market's lock set.
void assertStateLocksHeld(const pelkBetTools& tool);

}  // namespace ovtrading
