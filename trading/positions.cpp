// The user's positions: what each runner and the market stand to win or
// lose from the matched bets, live and once settled.
#include "trading/positions.h"
#include "foundation/trace.h"
#include "market/dead_heat.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"

namespace {

constexpr int kRefused = 1;
constexpr int kVoid = 2;

bool counts(const pelkBet& bet) { return bet.status != kRefused && bet.status != kVoid; }

// The runner of a bet's selection, created empty when the market lacks it.
pelkRunners& runnerOf(pelkMarket& market, const std::string& key)
{
    pelkRunners& runner = market.runners[key];
    if (runner.selectionId.peek().empty())
        runner.selectionId.store(key);
    return runner;
}

// Zeroes what the bets add up into: the market's stakes and each runner's.
void clearTotals(pelkMarket& market)
{
    market.totalBackStake = 0;
    market.totalLayStake = 0;
    for (auto& [key, runner] : market.runners) {
        runner.layStakeMatched = 0;
        runner.backStakeMatched = 0;
        runner.runnerProfitIfLose = 0;
        runner.runnerProfitIfWin = 0;
        runner.marketProfitIfWin = 0;
    }
}

struct Matched {
    pelkRunners& runner;
    double win;  // what the matched stake wins at its average price
};

// Sets a counted bet's outcomes and adds its matched stake and outcomes to
// its runner. The caller holds betsLock and positionsLock.
Matched addMatched(pelkMarket& market, pelkBet& bet)
{
    pelkRunners& runner = runnerOf(market, bet.selectionId);
    const double win = bet.matchedSize * (bet.averagePriceMatched - 1);
    if (bet.betType == 0) {
        bet.profitIfWin = win;
        bet.profitIfLose = -bet.matchedSize;
        runner.backStakeMatched += bet.matchedSize;
    } else {
        bet.profitIfWin = -win;
        bet.profitIfLose = bet.matchedSize;
        runner.layStakeMatched += bet.matchedSize;
    }
    runner.marketProfitIfWin += bet.profitIfWin;
    runner.runnerProfitIfLose += bet.profitIfLose;
    return {runner, win};
}

void traceEdge(const char* name, const char* edge)
{
    if (gTrace.beginLine(3))
        gTrace << name << " " << edge << std::endl;
}

}  // namespace

void ovtrading::calculatePositions(pelkMarket* market, bool /*lockBets*/)
{
    traceEdge("calculatePositions", ">>>");
    clearTotals(*market);
    {
        // The client's bet-status update inserts into the map under
        // betsLock without the market lock: always walk under it.
        marketBets& store = *market->bets;
        pelkLockHold bets(store.betsLock, "calculatePositions");
        pelkLockHold positions(store.positionsLock, "calculatePositions");
        for (const auto& [id, owned] : store.betsById) {
            pelkBet& bet = *owned;
            if (counts(bet))
                bet.winAmount = addMatched(*market, bet).win;
        }
    }
    for (const auto& [key, runner] : market->runners) {
        market->totalBackStake += runner.backStakeMatched;
        market->totalLayStake += runner.layStakeMatched;
    }
    // A runner's win takes the other runners' lay stakes and loses their
    // back stakes.
    for (auto& [key, runner] : market->runners) {
        runner.runnerProfitIfWin = runner.marketProfitIfWin;
        runner.marketProfitIfWin = market->totalLayStake - runner.layStakeMatched
                                   - market->totalBackStake + runner.backStakeMatched
                                   + runner.runnerProfitIfWin;
    }
    traceEdge("calculatePositions", "<<<");
}

void ovtrading::calculateFinalPositions(pelkMarket* market)
{
    traceEdge("calculateFinalPositions", ">>>");
    clearTotals(*market);
    market->settledOther = 0;
    market->settledProfit = 0;
    marketBets& store = *market->bets;
    pelkLockHold bets(store.betsLock, "calculateFinalPositions");
    pelkLockHold positions(store.positionsLock, "calculateFinalPositions");
    for (const auto& [id, owned] : store.betsById) {
        pelkBet& bet = *owned;
        if (!counts(bet))
            continue;
        const Matched matched = addMatched(*market, bet);
        bet.exposure = bet.betType == 0 ? -bet.matchedSize : matched.win;
        // Tied winners share their places (the dead-heat rule), as the
        // training wallet pays them.
        const double backSettled = settledBackProfit(bet.matchedSize, bet.averagePriceMatched,
                                                     deadHeatShare(*market, bet.selectionId));
        bet.settledProfit = bet.betType == 0 ? backSettled : -backSettled;
        market->settledProfit += bet.settledProfit;
        matched.runner.runnerProfitIfWin += bet.settledProfit;
    }
    traceEdge("calculateFinalPositions", "<<<");
}
