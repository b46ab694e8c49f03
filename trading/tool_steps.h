#pragma once
// What the tool branches of an instruction's step share. Every branch runs
// inside the tools tick (or a result handler) with the market lock and the
// store's lock set held (store_locks.h): they take no lock of their own but
// the instruction's list locks.
#include <cmath>
#include <ctime>
#include <string>

#include "market/bet_tools.h"
#include "foundation/clock.h"
#include "foundation/money.h"
#include "market/market.h"
#include "market/runners.h"

namespace ovTools {

// The runner's last traded price; 0 when nothing traded or no such runner.
inline double lastTraded(pelkMarket& market, const std::string& selectionId)
{
    const pelkRunners* runner = market.findRunner(selectionId);
    return runner != nullptr ? runner->mLastPriceMatched.peek() : 0;
}

// Places the bet the tool wrote into mPrice, mStake and mSide: requested
// once, so no later step places it again.
inline void place(pelkBetTools& tool)
{
    tool.mPlaceRequested = 1;
    tool.mPlacePending = true;
    tool.placeBet();
}

// "Back 10.00 at 4.00": a bet's side, stake and price as the user is told them.
inline std::string betTerms(int side, double stake, double price)
{
    std::string text = side == 1 ? "Lay " : "Back ";
    return text + AsDecimal(stake, true, -1, false) + " at " + AsDecimal(price, true, 20, false);
}

inline double toCents(double amount) { return std::round(amount * 100) / 100; }

// The first tools tick at which a tool whose closing bet was refused now may
// try again: at least 2 s later. Tool times are whole calendar seconds, so a
// refusal late in one second waits for the third second boundary.
inline time_t retryAfterRefusal() { return pelkClock::now() + 3; }

// Fill or kill: cancels what its bet left unmatched once its time is up
// (tool_fill_or_kill.cpp; the stop loss's turn runs it too).
void killIfDue(pelkBetTools& tool);

}  // namespace ovTools
