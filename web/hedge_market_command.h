#pragma once
// The packed list of "/hedgeMarket": rows at "|-|", six fields at "|||"
// (market, exchange, selection, side, price, stake). Pure: no state, any
// thread.
#include <string>
#include <vector>

#include "trading/market_hedge_bet.h"

// The records of the well-formed rows, in order. A row without exactly six
// fields, or whose price or stake reads as NaN or infinite, is skipped.
std::vector<MarketHedgeBet> ovParseHedgeBets(const std::string& text);

// Whether every record names the market and exchange of the first (an
// empty list does).
bool ovHedgeBetsShareOneMarket(const std::vector<MarketHedgeBet>& bets);
