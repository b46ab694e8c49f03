#pragma once
// The browser's changes to existing bets (trading/bet_commands_*.cpp). None
// talks to the exchange: each attaches a cancel or update instruction that
// the next tools tick queues. Market and exchange are decimal texts; the
// reply is the OVR text of code 0, -1 (market not followed), -2 (bet not
// found) or -4 (bet matched or cancelled). Each looks the market up itself:
// call with no market or store lock held.
#include <string>

namespace ovtrading {

// Cancels the unmatched bets of a runner (empty: every runner, whose
// instructions are detached first) on a side ("back", "lay", "both") at a
// price ("0": any).
std::string cancelPriceBets(const std::string& marketId, const std::string& exchangeId,
                            const std::string& selectionId, const std::string& side,
                            const std::string& price);
// A bet id text cancels that bet; an instruction key ("L" and its number,
// maybe a trailing "b") switches that instruction's tools off.
std::string cancelBet(const std::string& marketId, const std::string& exchangeId,
                      const std::string& id);
// Moves every unmatched bet of a runner and side from one price to another.
std::string movePriceBets(const std::string& marketId, const std::string& exchangeId,
                          const std::string& selectionId, const std::string& side,
                          const std::string& oldPrice, const std::string& newPrice);
std::string repriceBet(const std::string& marketId, const std::string& exchangeId,
                       const std::string& betId, const std::string& price, const std::string& size);
// Moves a bet `move` ladder steps (towards lower odds for a back).
std::string nudgeBackLayBet(const std::string& marketId, const std::string& exchangeId,
                            const std::string& betId, const std::string& move);
// Keeps the bet in play (lock) or lets it lapse.
std::string lockBet(const std::string& marketId, const std::string& exchangeId,
                    const std::string& betId, bool lock);

}  // namespace ovtrading
