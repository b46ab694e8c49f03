#pragma once
// What the status, background and tools loops share about cached markets:
// whether anyone watches one, and its retirement to the closed-market list.
#include <memory>

class pelkBetfairNg;
class pelkMarket;

// Polled by the browser or the sports view within 300 s (or never),
// carrying a tool, or, in training, holding a live training bet. The caller
// holds the market's lock; takes toolsLock and the simulator's locks.
bool marketWatched(pelkMarket& market);

// Takes the market out of the client's cache and appends it to the
// closed-market list; nothing is freed. Any lock of the market may be held.
void retireMarket(pelkBetfairNg& client, pelkMarket& market);

// Clears the current bet store when it is `market`'s (current-market lock).
void forgetCurrentBets(const pelkMarket& market);

// The current market, read under the current-market lock.
std::shared_ptr<pelkMarket> currentMarketNow();
