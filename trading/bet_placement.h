#pragma once
// The browser's commands that make new bets and hedges
// (trading/bet_placement*.cpp, hedging*.cpp). Each looks its market up
// (never creating it) and answers the complete OVR reply; none talks to the
// exchange: the next tools tick queues what they attach. Call with no
// market or store lock held: each takes the market lock, then the store's
// locks in the system order, and releases them on every path.
#include <string>
#include <vector>

class OVBackField;
class OVDripFeed;
class pelkMarket;
struct MarketHedgeBet;

namespace ovtrading {

std::string betRunner(std::string marketId, std::string exchangeId, std::string selectionId,
                      std::string side, std::string price, std::string amount,
                      std::string stakeSetIndex, bool keepInPlay);
std::string betRunnerBackLay(std::string marketId, std::string exchangeId, OVBackField& field);
void betRunnerDripFeed(std::string marketId, std::string exchangeId, OVDripFeed& feed);
std::string placeStopLoss(std::string marketId, std::string exchangeId, std::string selectionId,
                          std::string side, std::string price, std::string amount, bool keepInPlay);
std::string hedgeScrollRunner(std::string marketId, std::string exchangeId, std::string runnerId,
                              std::string price, std::string direction);
// Settings first, then the engine's offset; a failed save changes neither.
std::string saveHedgeMarketOffset(int offset);
std::string hedgedBetRunner(std::string marketId, std::string exchangeId, std::string selectionId,
                            std::string price, bool keepInPlay, bool isLadder);
std::string hedgeMarket(std::string marketId, std::string exchangeId,
                        const std::vector<MarketHedgeBet>& bets);
// Marks the runner's row at `price` on the first of the six front-end
// ladders showing it (side 0 back, 1 lay). The caller holds the market lock.
void refreshLadderRow(pelkMarket& market, const std::string& selectionId, double price, int side);

}  // namespace ovtrading
