// The market views' members: each forwards to its view (views/market_views.h).
#include <string>
#include <utility>

#include "app/app.h"
#include "views/market_views.h"

// uniqueId is taken by value, so a caller never sees a change to it; getLadderPrices takes its own
// by reference.
std::string OVApp::getMarketPrices(std::string marketId, std::string exchangeId, bool delta,
                                   std::string uniqueId)
{
    return ovviews::getMarketPrices(std::move(marketId), std::move(exchangeId), delta,
                                    std::move(uniqueId));
}

// The market pointer is passed on untested and no lock is taken here.
std::string OVApp::getBetTools(pelkMarket* market, std::string selectionId)
{
    return ovviews::getBetTools(market, std::move(selectionId));
}

// Takes the id texts and a market pointer together; nothing here checks that they name the same
// market.
std::string OVApp::getBets(std::string marketId, std::string exchangeId, pelkMarket* market)
{
    return ovviews::getBets(std::move(marketId), std::move(exchangeId), market);
}

// Both pointers stay the caller's: they are handed on without a test and without any change of
// ownership.
std::string OVApp::getLadderBets(pelkMarket* market, pelkLadder* ladder, bool delta)
{
    return ovviews::getLadderBets(market, ladder, delta);
}

// Of the texts, only ladderHedge is a private copy and is moved. topRows and uniqueId refer to the
// caller's own strings, so the view can write to them and the caller sees it.
std::string OVApp::getLadderPrices(long long marketId, int exchangeId, int rowCount,
                                   std::string ladderHedge, std::string* topRows, bool delta,
                                   std::string& uniqueId)
{
    return ovviews::getLadderPrices(marketId, exchangeId, rowCount, std::move(ladderHedge), topRows,
                                    delta, uniqueId);
}

// Besides the returned text, the view can hand results back through topRows and status, which are
// the caller's own.
std::string OVApp::getLadderPricesXML(pelkMarket* market, int rowCount, std::string ladderHedge,
                                      std::string* topRows, std::string& status, bool delta)
{
    return ovviews::getLadderPricesXML(market, rowCount, std::move(ladderHedge), topRows, status,
                                       delta);
}

// The three texts are non-const references and are passed on without std::move, since moving would
// allow the caller's strings to be emptied. A caller needs named strings here: a literal or
// temporary does not bind.
std::string OVApp::addLadder(std::string& market, std::string& exchange, std::string& selectionId,
                             int slot)
{
    return ovviews::addLadder(market, exchange, selectionId, slot);
}

// Mirrors addLadder argument for argument, so a caller can use the same strings and slot for both.
std::string OVApp::dropLadder(std::string& market, std::string& exchange, std::string& selectionId,
                              int slot)
{
    return ovviews::dropLadder(market, exchange, selectionId, slot);
}

// The node must be a named string, as it binds to a non-const reference; the menu refresh of slot
// 13 passes a local one and drops the reply.
std::string OVApp::getMenu(std::string& node) { return ovviews::getMenu(node); }

std::string OVApp::searchAllMarkets(std::string text)
{
    return ovviews::searchAllMarkets(std::move(text));
}

std::string OVApp::getActiveBetMarkets() { return ovviews::getActiveBetMarkets(); }

// Market first, then exchange, the order that the other text-id views here share.
std::string OVApp::getMarketRunners(std::string marketId, std::string exchangeId)
{
    return ovviews::getMarketRunners(std::move(marketId), std::move(exchangeId));
}

std::string OVApp::getRunnerSilk(std::string marketId, std::string exchangeId,
                                 std::string selectionId)
{
    return ovviews::getRunnerSilk(std::move(marketId), std::move(exchangeId),
                                  std::move(selectionId));
}

// The answer comes in two parts: the bool is returned and the text goes through reply, which is
// the caller's string. The other three are copies and are moved on.
bool OVApp::isMarketClosed(std::string marketId, std::string exchangeId,
                           std::string marketSummaryList, std::string& reply)
{
    return ovviews::isMarketClosed(std::move(marketId), std::move(exchangeId),
                                   std::move(marketSummaryList), reply);
}

std::string OVApp::getAccountStatus() { return ovviews::getAccountStatus(); }

// exchangeId, selectionId and asianLineId are three ints in a row, and the two market ids are both
// long long, so the compiler does not notice a wrong order. Only the three strings are moved; the
// numbers are simply copied.
std::string OVApp::getEventMarketData(bool delta, int rowCount, std::string ladderHedge, int topRow,
                                      long long ladderMarketId, int exchangeId, int selectionId,
                                      int asianLineId, std::string marketList,
                                      long long secondMarket, std::string uniqueId)
{
    return ovviews::getEventMarketData(delta, rowCount, std::move(ladderHedge), topRow,
                                       ladderMarketId, exchangeId, selectionId, asianLineId,
                                       std::move(marketList), secondMarket, std::move(uniqueId));
}

// The event id comes before the market id, both long long; width and height follow in that order.
std::string OVApp::getEventMarketInfo(long long eventId, long long marketId, int exchangeId,
                                      int width, int height)
{
    return ovviews::getEventMarketInfo(eventId, marketId, exchangeId, width, height);
}

// Returns nothing: result is a mutable reference and entries a plain pointer, so any outcome for
// the caller has to come through them.
void OVApp::sortMarkets(bfMenuGetSportsMarketResult& result, pelkEvents* entries,
                        long long marketId, int width, int height)
{
    ovviews::sortMarkets(result, entries, marketId, width, height);
}

// Market and exchange arrive as text here, where getEventMarketInfo takes them as numbers.
std::string OVApp::getMarketInfo(std::string marketText, std::string exchangeText, bool flag)
{
    return ovviews::getMarketInfo(std::move(marketText), std::move(exchangeText), flag);
}

std::string OVApp::getNextHorseRace() { return ovviews::getNextHorseRace(); }
