// The market grid reply for markets of 10, 20, 40 and 80 runners with ten
// price levels a side and a position on every runner: a full reply, and a
// delta after five price changes. No peer exists: each time is printed as
// a share of the book poll interval at the default pacing (7 calls a
// second), with the reply's size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "app/app.h"
#include "bench/support/temporary_home.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "market/market_bets.h"

namespace {

constexpr double kPollIntervalUs = 1e6 / 7;

// The client and the settings read HOME: give them an empty one.
std::shared_ptr<pelkBetfairNg> benchClient()
{
    useTemporaryHome();
    return pelkBetfairNg::instance();
}

// Market `runners` (its number too) with ten levels a side per runner and a
// matched back bet on each.
void fillMarket(pelkBetfairNg& client, int runners)
{
    pelkMarket* market = client.marketFind("bench", runners, 1, true);
    market->numberOfWinners = 1;
    market->inPlayText = "false";
    market->set_mMarketStatusString("open");
    market->totalMatched = 123456;
    for (int r = 0; r < runners; ++r) {
        const std::string key = std::to_string(100 + r) + "-0";
        market->displayOrder[r] = key;
        pelkRunners& runner = market->runners[key];
        runner.selectionId.store(key);
        runner.set_mLastPriceMatched(3.0 + r * 0.1);
        runner.set_mTotalAmountMatched(1000 + r);
        for (int level = 0; level < 10; ++level) {
            runner.backPrices[2.9 + r * 0.1 - level * 0.02] = 10 + level;
            runner.layPrices[3.0 + r * 0.1 + level * 0.02] = 12 + level;
        }
        pelkBet& bet = *market->betCreate(1 + r);
        bet.selectionId = key;
        bet.averagePriceMatched = 3.0;
        bet.matchedSize = 5 + r;
        bet.status = 3;
    }
    gApp.calculatePositions(market, true);
    market->unlock();
}

// Moves the best back price of five runners by one level.
void changePrices(pelkBetfairNg& client, int runners, int round)
{
    pelkMarket* market = client.marketFind("bench", runners, 1, false);
    for (int i = 0; i < 5; ++i) {
        pelkRunners& runner = market->runners[market->displayOrder[(round + i) % runners]];
        auto best = std::prev(runner.backPrices.end());
        best->second += 1;
    }
    market->deltaCount = 0;  // a delta, never the every-third full reply
    market->unlock();
}

void report(benchmark::State& state, double us, std::size_t bytes)
{
    state.counters["us_per_build"] = us;
    state.counters["poll_share_pct"] = 100 * us / kPollIntervalUs;
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_GridFull(benchmark::State& state)
{
    const int runners = static_cast<int>(state.range(0));
    const auto client = benchClient();
    fillMarket(*client, runners);
    const std::string id = std::to_string(runners);
    std::size_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::string reply = gApp.getMarketPrices(id, "1", false, "bench");
        bytes = reply.size();
        benchmark::DoNotOptimize(reply.data());
    }
    report(
        state,
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count()
            / static_cast<double>(state.iterations()),
        bytes);
}
BENCHMARK(BM_GridFull)->Arg(10)->Arg(20)->Arg(40)->Arg(80);

void BM_GridDeltaAfterFiveChanges(benchmark::State& state)
{
    const int runners = static_cast<int>(state.range(0));
    const auto client = benchClient();
    fillMarket(*client, runners);
    const std::string id = std::to_string(runners);
    std::size_t bytes = 0;
    double us = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        changePrices(*client, runners, round++);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const std::string reply = gApp.getMarketPrices(id, "1", true, "bench");
        us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                  .count();
        bytes = reply.size();
        benchmark::DoNotOptimize(reply.data());
    }
    report(state, us / static_cast<double>(state.iterations()), bytes);
}
BENCHMARK(BM_GridDeltaAfterFiveChanges)->Arg(10)->Arg(20)->Arg(40)->Arg(80);

}  // namespace
