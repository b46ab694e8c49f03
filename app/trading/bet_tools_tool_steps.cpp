// The steps of the tools that act on market data: the auto hedge, the stop
// entry, the chaser, the tick offset, the stop loss and the drip feed. Each
// waits without a market. Until a tool's own rules are in place its step
// only holds its turn: the tool stays attached and does nothing, so the
// instruction never finishes while it is set.
#include "app/trading/bet_tools.h"

void pelkBetTools::stepAutoHedge(pelkMarket*, time_t) {}

void pelkBetTools::stepStopEntry(pelkMarket*, time_t) {}

bool pelkBetTools::stepChaser(pelkMarket* market, time_t) { return market == nullptr; }

bool pelkBetTools::stepTickOffset(pelkMarket* market, time_t)
{
    return market == nullptr || mPlacePending;
}

void pelkBetTools::stepStopLoss(pelkMarket*, time_t) {}

void pelkBetTools::stepDripFeed(pelkMarket*, time_t) {}
