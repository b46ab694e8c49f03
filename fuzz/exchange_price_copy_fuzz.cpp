// Book replies are outside input: read any bytes as a market book, copy it
// into a market with runners, then into its bet store holding bets in
// progress, as the price copy does after a poll, without the network.
#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/betfair_ng.h"
#include "exchange/market_book.h"
#include "foundation/doc/doc_iterator.h"
#include "fuzz/json_input.h"
#include "market/market.h"
#include "market/market_services.h"

namespace {

// The harness runs without the simulator and the application: their
// entries answer as absent (a debug build aborts on an entry never installed).
[[maybe_unused]] const bool kServicesAbsent = [] {
    pelkMarketServices::uninstallAll();
    return true;
}();

void check(pelkMarket& market)
{
    market.lock();
    for (const auto& [key, runner] : market.runners)
        for (const double price : runner.backPriceList)
            if (runner.backPrices.count(price) == 0)
                __builtin_trap();  // a listed price without its level
    marketBets& bets = *market.bets;
    bets.lock();
    for (const auto& [id, bet] : bets.betsById)
        if (!bet || bet->betId != id)
            __builtin_trap();
    for (const auto& [time, id] : bets.matchesByTime)
        if (bets.betsById.count(id) == 0)
            __builtin_trap();  // a retired bet left in the time index
    bets.unlock();
    market.unlock();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JsonInput input(data, size);
    pelkXMLNode* root = input.root();
    if (!root)
        return 0;
    pelkXMLNodeIterator first(root);
    pelkXMLNodeIterator members(first.end() ? root : first.second());
    ngMarketBook book;
    book.fromJson(members);

    pelkMarket market(1, 1);
    market.set_mMarketTime(1'700'000'000);
    for (const char* key : {"11-0", "12-0", "13-0"})
        market.runners[key].set_selectionId(key);
    pelkBetsInProgress inFlight(false);
    inFlight.linkedBetId = 5;
    inFlight.deadline = 1;
    pelkBetsInProgress done(false);
    done.linkedBetId = 6;
    market.bets->addInProgress(&inFlight);
    market.bets->addInProgress(&done);
    market.betFind(5, true);
    market.betFind(6, true)->orderStatus = 4;
    market.betFind(7, true)->matchedDate = 1;
    market.bets->matchesByTime.emplace(1, 7);

    // Twice: the second copy meets the records the first one made.
    const bool virtualised = size % 2 == 0;
    pelkBetfairNg::copyMarketBook(market, book, virtualised);
    check(market);
    pelkBetfairNg::copyMarketBook(market, book, virtualised);
    check(market);
    market.bets->removeInProgress(&inFlight);
    market.bets->removeInProgress(&done);
    return 0;
}
