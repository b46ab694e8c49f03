/*
 * Derives a stake's winning share, and whether a market has a result, from the runners' flags
 * alone. Both answers rest on one test, so a removed runner counts for neither even when it is
 * still flagged as a winner.
 */
#include "market/dead_heat.h"

#include "market/market.h"

namespace {

bool flagged(const pelkRunners& runner) { return runner.winner && !runner.removed; }

}  // namespace

double deadHeatShare(const pelkMarket& market, const std::string& key)
{
    const auto found = market.runners.find(key);
    if (found == market.runners.end() || !flagged(found->second))
        return 0;
    int tied = 0;
    for (const auto& [other, runner] : market.runners)
        tied += flagged(runner) ? 1 : 0;
    // A place count below 1 is taken as 1, which keeps a flagged runner's share above 0.
    const int places = market.numberOfWinners < 1 ? 1 : market.numberOfWinners;
    return tied <= places ? 1.0 : static_cast<double>(places) / tied;
}

bool marketHasResult(const pelkMarket& market)
{
    if (market.runners.empty())
        return true;
    for (const auto& [key, runner] : market.runners)
        if (flagged(runner))
            return true;
    return false;
}
