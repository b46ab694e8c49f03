#pragma once
// Settlement of a closed market's matched bets under the exchange's
// dead-heat rule, shared by the training wallet and the settlement report
// so that both pay the same.
#include <string>

class pelkMarket;

// The part of a winning stake that bets on the runner `key` win: 0 for a
// runner not flagged as a winner (or removed), 1 for a flagged one while
// no more runners are flagged than the market has places. More flagged
// runners than places tied for them: each wins places / flagged of its
// stake (1 place, 2 tied: a half). The flags cannot tell an outright
// winner from a tied one, so every flagged runner counts as tied. The
// caller holds the market lock.
double deadHeatShare(const pelkMarket& market, const std::string& key);

// Whether the exchange has given the closed market's result: a runner
// (not removed) is flagged as a winner, or the market has no runners to
// flag. A market closed without one is void once the result never comes.
// The caller holds the market lock.
bool marketHasResult(const pelkMarket& market);

// The settled profit of a matched back of `stake` at average price
// `price` whose runner wins `share` of its stake: the winning part at the
// price, the rest lost. A lay settles at the negative.
inline double settledBackProfit(double stake, double price, double share)
{
    return stake * (share * price - 1);
}
