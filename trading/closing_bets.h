#pragma once
// Closing bets already on their way: what a tool that closes a runner's
// position must count before it sends one more. A bet of the closing side
// that is working at the exchange (unmatched) or whose placement is queued,
// in flight or of unknown outcome may still match, so a second closer only
// closes what they leave open.
//
// Locks: the caller holds the market lock and the store's lock set (the
// tools tick's set, store_locks.h).
#include <string>
#include <vector>

class pelkBetTools;
class pelkMarket;
class pelkRunners;

namespace ovClosing {

// The stake of the runner's bets on `side` (0 back, 1 lay) that are working
// or on their way; `self` and the bets it cancels itself when it closes (a
// stop's tick offset closers) left out. With `reach` > 0 a working bet
// counts only at that price or beyond it on the losing side (a lay at
// `reach` or above, a back at `reach` or below): a take-profit waiting
// on the far side closes nothing when a stop is hit.
double pendingStake(pelkMarket& market, const std::string& selectionId, int side,
                    pelkBetTools* self, double reach = 0);

// The runner's hedge at `price` (0: as calculateHedge chooses) written into
// its hedge fields, counting the closing bets on their way as matched; a
// hedge stake of 0 when they close everything already, and then true. The
// positions must be fresh (calculatePositions).
bool hedge(pelkMarket& market, pelkRunners& runner, const std::string& selectionId, double price,
           pelkBetTools* self, double reach = 0);

// The runner's matched stake on `side` (0 back, 1 lay) that the other
// side's matches have not closed; 0 when nothing is open there. The
// positions must be fresh.
double openStake(const pelkRunners& runner, int side);

// The working bets of the runner on `side` that cannot match at `reach`
// (a lay below it, a back above it): a closer sent at `reach` leaves them
// out of its count and cancels them.
std::vector<long long> outOfReach(pelkMarket& market, const std::string& selectionId, int side,
                                  double reach);

// Whether an instruction of the runner on `side`, `self` left out, has a
// placement queued, in flight or of unknown outcome.
bool placementOnItsWay(pelkMarket& market, const std::string& selectionId, int side,
                       const pelkBetTools* self);

}  // namespace ovClosing
