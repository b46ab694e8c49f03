#pragma once
// The browser's commands that make new bets and hedges
// (trading/bet_placement*.cpp, hedging*.cpp). Each looks its market up
// (never creating it) and answers the complete OVR reply; none talks to the
// exchange: the next tools tick queues what they attach. Market and
// exchange are decimal texts, prices and amounts decimal texts. Call with no
// market or store lock held: each takes the market lock, then the store's
// locks in the system order, and releases them on every path.
#include <string>
#include <vector>

class OVBackField;
class OVDripFeed;
class pelkMarket;
struct MarketHedgeBet;

namespace ovtrading {

// One bet on a runner; the stake set index (0..4) says how the amount
// becomes the stake. A side other than "back" or "lay" is refused.
std::string betRunner(std::string marketId, std::string exchangeId, std::string selectionId,
                      std::string side, std::string price, std::string amount,
                      std::string stakeSetIndex, bool keepInPlay);
// A timed back or lay on one runner or on every runner ("all") not
// withdrawn, with the field's tools; answers codes 0 to 3.
std::string betRunnerBackLay(std::string marketId, std::string exchangeId, OVBackField& field);
// A drip feed on one runner; a missing market or runner does nothing.
void betRunnerDripFeed(std::string marketId, std::string exchangeId, OVDripFeed& feed);
// A ladder click in the stop-loss column: on the stop's own price it
// removes the runner's stop loss, elsewhere it (re)places it there.
// Releases the market while it switches the old one off.
std::string placeStopLoss(std::string marketId, std::string exchangeId, std::string selectionId,
                          std::string side, std::string price, std::string amount, bool keepInPlay);
// The hedge one tick from `price` ("left": down, else up) for the runner of
// the grid element id "<a>_<b>_<c>" (runner key "<c>-<b>"); places nothing.
std::string hedgeScrollRunner(std::string marketId, std::string exchangeId, std::string runnerId,
                              std::string price, std::string direction);
// Stores the market hedge offset in the settings, then in the engine's
// mHedgeLtpOffset (trading_state.h); a save that fails changes neither and
// is answered with the settings' not-saved reply (trading_services.h).
std::string saveHedgeMarketOffset(int offset);
// Greens up one runner: unless isLadder, cancels its tools and unmatched
// bets and waits (up to 499 pauses of 54 ms, holding no lock) for them to
// go; then queues the hedge from freshly computed positions. keepInPlay is
// not used: the persistence follows the market's in-play text.
std::string hedgedBetRunner(std::string marketId, std::string exchangeId, std::string selectionId,
                            std::string price, bool keepInPlay, bool isLadder);
// Greens up the market of the first entry from the browser's list: cancels
// every tool and unmatched bet, waits as above, queues the entries. A side
// other than "back" or "lay" refuses the whole list before anything
// changes. The two texts are not consulted.
std::string hedgeMarket(std::string marketId, std::string exchangeId,
                        const std::vector<MarketHedgeBet>& bets);
// Marks the runner's row at `price` on the first of the six front-end
// ladders showing it, so the next delta ladder reply writes that side's bet
// cells again (side 0 back, 1 lay). The caller holds the market lock.
void refreshLadderRow(pelkMarket& market, const std::string& selectionId, double price, int side);

}  // namespace ovtrading
