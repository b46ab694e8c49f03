#pragma once
// One bet of the browser's whole-market hedge list, as the request handler
// reads it from the "Bets" parameter and hedgeMarket queues it. A
// plain value: no lock, no owner.
#include <string>

struct MarketHedgeBet {
    long long marketId = 0;
    long long exchangeId = 0;
    std::string selection;  // runner key, as the market's runners are keyed
    std::string side;       // "back" or "lay"
    double price = 0;
    double stake = 0;
};
