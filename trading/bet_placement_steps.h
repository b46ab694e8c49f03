#pragma once
// Steps shared by the commands that make new bets (bet placement and
// hedging): the reply text, the in-progress entry of a new instruction and
// its attachment. Every function here runs with the market lock held by the
// caller; those that touch the store say which locks they take.
#include <ctime>
#include <memory>
#include <string>

#include "foundation/ovr_reply.h"

class pelkBetTools;
class pelkMarket;
class pelkRunners;

namespace ovplacing {

// The front end's reply of `code` and `text` (ovReply).
std::string reply(int code, const std::string& text);
inline constexpr const char* kSuccess = OVRsuccess;

// 0 for "back", 1 for "lay", -1 for any other text.
int sideOf(const std::string& text);

// The exchange's smallest stake, as the exchange client holds it now.
double minimumStake();

// now + (the market's bet delay + 12) x 3 below the minimum stake, x 1 from it.
time_t placementDeadline(const pelkMarket& market, double stake, double minimum);

// Fills the instruction's embedded entry from its runner, side,
// persistence, price and stake (requested and current alike), bet id 0.
void fillInProgress(pelkBetTools& tool, time_t deadline);

// The runner's matched stake on the side that closes a bet of `side`: the
// lay total for a back, the back total for a lay.
double closingMatched(const pelkRunners& runner, int side);

// A back below the minimum stake is refused while the runner has money
// available to back at 1000 (a lay below it never is).
bool refusesSmallBack(const pelkRunners& runner, int side, double stake, double minimum);

// Under the store's lock set: attaches the instruction, lists its entry as
// in progress and marks its ladder row.
void attachPlacement(pelkMarket& market, const std::shared_ptr<pelkBetTools>& tool);

}  // namespace ovplacing
