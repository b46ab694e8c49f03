// The trading engine's members: each forwards to the engine's function of
// the same name (trading/), which holds the state it works on.
#include <string>

#include "app/app.h"
#include "trading/bet_commands.h"
#include "trading/order_senders.h"
#include "trading/positions.h"
#include "trading/tool_commands.h"
#include "trading/tools_tick.h"

// ---- tools tick and positions -----------------------------------------------

void OVApp::checkTools(pelkMarket* market) { ovtrading::checkTools(market); }

// No lock is taken and the pointer is not tested here; market and lockBets reach the engine
// exactly as the caller gave them.
void OVApp::calculatePositions(pelkMarket* market, bool lockBets)
{
    ovtrading::calculatePositions(market, lockBets);
}

// Unlike calculatePositions, this takes no lockBets, so a caller has no say here over locking.
void OVApp::calculateFinalPositions(pelkMarket* market)
{
    ovtrading::calculateFinalPositions(market);
}

// ---- order senders ----------------------------------------------------------

void OVApp::APIPlaceBetsImmediate() { ovtrading::APIPlaceBetsImmediate(); }
// Takes no arguments and returns nothing, so a caller learns nothing here about how the sending
// went; an exception from the engine passes straight through.
void OVApp::APIUpdateBetsImmediate() { ovtrading::APIUpdateBetsImmediate(); }
void OVApp::APICancelBetsImmediate() { ovtrading::APICancelBetsImmediate(); }
// Like the three senders, it names no market, so a caller cannot limit it to one.
void OVApp::emptyOrderRings() { ovtrading::emptyOrderRings(); }

// ---- bet commands -----------------------------------------------------------

std::string OVApp::cancelPriceBets(const std::string& marketId, const std::string& exchangeId,
                                   const std::string& selectionId, const std::string& side,
                                   const std::string& price)
{
    // The price stays text on its way through: a malformed number is not caught here, and whatever
    // the engine replies goes back unchanged.
    return ovtrading::cancelPriceBets(marketId, exchangeId, selectionId, side, price);
}

// One bet is addressed by its id, where cancelPriceBets addresses bets by selection, side and
// price.
std::string OVApp::cancelBet(const std::string& marketId, const std::string& exchangeId,
                             const std::string& id)
{
    return ovtrading::cancelBet(marketId, exchangeId, id);
}

std::string OVApp::movePriceBets(const std::string& marketId, const std::string& exchangeId,
                                 const std::string& selectionId, const std::string& side,
                                 const std::string& oldPrice, const std::string& newPrice)
{
    // Six texts of the same type stand in a row, so the compiler cannot catch a swap; oldPrice
    // must stay before newPrice here and at each caller.
    return ovtrading::movePriceBets(marketId, exchangeId, selectionId, side, oldPrice, newPrice);
}

std::string OVApp::repriceBet(const std::string& marketId, const std::string& exchangeId,
                              const std::string& betId, const std::string& price,
                              const std::string& size)
{
    // Price comes before size, and both are texts: exchanging them would still compile.
    return ovtrading::repriceBet(marketId, exchangeId, betId, price, size);
}

std::string OVApp::nudgeBackLayBet(const std::string& marketId, const std::string& exchangeId,
                                   const std::string& betId, const std::string& move)
{
    // The move is handed on as text and is not checked against any set of accepted words at this
    // point.
    return ovtrading::nudgeBackLayBet(marketId, exchangeId, betId, move);
}

// One member serves both directions: the flag is passed on as given, so a caller uses the same
// entry with true or false.
std::string OVApp::lockBet(const std::string& marketId, const std::string& exchangeId,
                           const std::string& betId, bool lock)
{
    return ovtrading::lockBet(marketId, exchangeId, betId, lock);
}

// ---- tool commands ----------------------------------------------------------

void OVApp::setFillOrKill(const std::string& exchangeId, const std::string& marketId,
                          const OVFillOrKill& settings)
{
    // The tool setters take exchangeId before marketId, the reverse of the bet commands above.
    // Both are strings, so arguments copied from a cancelBet call would compile and name the wrong
    // market.
    ovtrading::setFillOrKill(exchangeId, marketId, settings);
}

void OVApp::setTickOffset(const std::string& exchangeId, const std::string& marketId,
                          const OVTickOffset& settings)
{
    // The settings are a const reference: they are not copied on the way, and the caller's object
    // must live until the call returns.
    ovtrading::setTickOffset(exchangeId, marketId, settings);
}

void OVApp::setChaser(const std::string& exchangeId, const std::string& marketId,
                      const OVChaser& settings)
{
    // Returns nothing, as the other setters do, so a caller gets no reply text to show.
    ovtrading::setChaser(exchangeId, marketId, settings);
}

void OVApp::setStopLoss(const std::string& exchangeId, const std::string& marketId,
                        const OVStopLoss& settings)
{
    // Same argument order as setFillOrKill: exchange first, then market.
    ovtrading::setStopLoss(exchangeId, marketId, settings);
}

void OVApp::setOco(const std::string& exchangeId, const std::string& marketId,
                   const OVOCO& settings)
{
    ovtrading::setOco(exchangeId, marketId, settings);
}

void OVApp::setStopEntry(const std::string& exchangeId, const std::string& marketId,
                         const OVStopEntry& settings)
{
    ovtrading::setStopEntry(exchangeId, marketId, settings);
}

void OVApp::setAutoHedge(const std::string& exchangeId, const std::string& marketId,
                         const OVAutoHedge& settings)
{
    ovtrading::setAutoHedge(exchangeId, marketId, settings);
}

// The one tool member here that works on a market object instead of id texts, and that reports
// back with a bool. Neither pointer is tested before it is passed on.
bool OVApp::applyTickOffsetTool(pelkMarket* market, pelkBetTools* tool, bool force)
{
    return ovtrading::applyTickOffsetTool(market, tool, force);
}
