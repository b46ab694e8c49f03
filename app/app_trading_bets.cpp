// The trading engine's bet placement and hedging members: each forwards to
// the engine's function of the same name (trading/bet_placement.h).
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "trading/bet_placement.h"

std::string OVApp::betRunner(std::string marketId, std::string exchangeId, std::string selectionId,
                             std::string side, std::string price, std::string amount,
                             std::string stakeSetIndex, bool keepInPlay)
{
    // Each text parameter is this call's own copy and is not read again, so it can be moved on
    // without a second copy. The caller's strings stay as they were, unless the caller moved them
    // in.
    return ovtrading::betRunner(std::move(marketId), std::move(exchangeId), std::move(selectionId),
                                std::move(side), std::move(price), std::move(amount),
                                std::move(stakeSetIndex), keepInPlay);
}

// The field is a non-const reference, passed on without a copy: whatever the engine writes to it
// is seen by the caller afterwards.
std::string OVApp::betRunnerBackLay(std::string marketId, std::string exchangeId,
                                    OVBackField& field)
{
    return ovtrading::betRunnerBackLay(std::move(marketId), std::move(exchangeId), field);
}

// As with betRunnerBackLay, the engine gets the caller's own object; there is no reply text, so a
// change to feed is the only thing that could come back through the arguments.
void OVApp::betRunnerDripFeed(std::string marketId, std::string exchangeId, OVDripFeed& feed)
{
    ovtrading::betRunnerDripFeed(std::move(marketId), std::move(exchangeId), feed);
}

// Takes the same leading arguments as betRunner, in the same order, but has no stakeSetIndex
// between amount and keepInPlay.
std::string OVApp::placeStopLoss(std::string marketId, std::string exchangeId,
                                 std::string selectionId, std::string side, std::string price,
                                 std::string amount, bool keepInPlay)
{
    return ovtrading::placeStopLoss(std::move(marketId), std::move(exchangeId),
                                    std::move(selectionId), std::move(side), std::move(price),
                                    std::move(amount), keepInPlay);
}

// Price comes before direction, both as text, so a swapped pair would go unnoticed by the
// compiler.
std::string OVApp::hedgeScrollRunner(std::string marketId, std::string exchangeId,
                                     std::string runnerId, std::string price, std::string direction)
{
    return ovtrading::hedgeScrollRunner(std::move(marketId), std::move(exchangeId),
                                        std::move(runnerId), std::move(price),
                                        std::move(direction));
}

// Takes the offset alone, with no market or exchange id; no range check is made on it here.
std::string OVApp::saveHedgeMarketOffset(int offset)
{
    return ovtrading::saveHedgeMarketOffset(offset);
}

// Two bools end the list, keepInPlay and then isLadder; exchanging them still compiles.
std::string OVApp::hedgedBetRunner(std::string marketId, std::string exchangeId,
                                   std::string selectionId, std::string price, bool keepInPlay,
                                   bool isLadder)
{
    return ovtrading::hedgedBetRunner(std::move(marketId), std::move(exchangeId),
                                      std::move(selectionId), std::move(price), keepInPlay,
                                      isLadder);
}

// The ids are moved, but the bets are only borrowed through a const reference, so the list must
// outlive the call.
std::string OVApp::hedgeMarket(std::string marketId, std::string exchangeId,
                               const std::vector<MarketHedgeBet>& bets)
{
    return ovtrading::hedgeMarket(std::move(marketId), std::move(exchangeId), bets);
}

// Here the market is a reference, so a caller holding a pointer must test it before the call.
// Price and side are numbers, not the texts the placement members take.
void OVApp::refreshLadderRow(pelkMarket& market, const std::string& selectionId, double price,
                             int side)
{
    ovtrading::refreshLadderRow(market, selectionId, price, side);
}
