#pragma once
// The armed trading tools of a market: those a Cancel all, a logout or a
// switch to training ends, and the positions that ending leaves unwatched.
#include <string>
#include <vector>

class pelkBetfairNg;
class pelkBetTools;
class pelkMarket;

namespace ovtrading {

// An instruction with a tool that still watches the market: any tool of
// the table (tool_descriptor.h) whose flag is set, or that is armed beyond
// it (a stop entry's or one-cancels-other's leg). Read under the market
// lock and its toolsLock, where the tools tick changes these fields.
bool isArmedTool(const pelkBetTools& tool);

// A position a stop loss guarded: "stop loss at 3.90 guarding Back 10.00
// at 4.00" on the runner of `selectionId` (its name, when the market has
// one).
struct OVGuardedPosition {
    std::string selectionId;
    std::string runnerName;
    std::string text;
};

struct OVArmedTools {
    int count = 0;
    std::vector<OVGuardedPosition> unprotected;  // one per stop over a matched position
};

// The market's armed tools. Under the market lock; takes the store's lock
// set itself.
OVArmedTools armedToolsOf(pelkMarket& market);

// The armed tools of every open or suspended market of the client's cache
// (those a switch to training or a logout would drop). Takes each market's
// lock in turn; call with no market lock held.
OVArmedTools armedToolsOnLiveMarkets(pelkBetfairNg& client);

// "The logout ended 2 armed trading tools. Positions left unprotected:
// Runner 1 (stop loss at 4.20 guarding Back 10.00 at 4.00)." Empty when
// none was armed.
std::string toolsEndedText(const OVArmedTools& armed, const std::string& cause);

// "1 armed trading tool" / "3 armed trading tools".
std::string armedToolsText(int count);

// Tells in the bets view that `cause` ("Cancel all") ended the tools of
// `armed`: one line with their number, one per position left unprotected.
// Nothing when none was armed. Under the market lock.
void noteToolsEnded(pelkMarket& market, const OVArmedTools& armed, const std::string& cause);

}  // namespace ovtrading
