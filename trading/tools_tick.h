#pragma once
// The tools tick (trading/tools_tick.cpp).
class pelkMarket;

namespace ovtrading {

// One tick of a market's tools (the tools worker, about every 54 ms):
// steps every attached instruction, lets go of the finished ones and of
// expired in-progress entries. The caller holds the market lock; the tick
// takes the store's locks and toolsLock for the whole pass. A null or
// closed market is left alone.
void checkTools(pelkMarket* market);

}  // namespace ovtrading
