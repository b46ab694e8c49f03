// The switch from training to trading over 200 followed markets of 500
// training bets each: the simulator forgets each market's bets and the
// bet-to-market entries it keeps for them, and each market's store drops
// its bets, their time index and a store-owned in-progress entry per ten
// bets. Untimed between runs: the switch to training (on markets the last
// run emptied, so it is refused by nothing) and the refill, so every run
// times a switch that does its work and the memory stays flat. Two
// figures: the whole switch, and the switch over one such market, which is
// the longest time a market's lock is held by it.
//
// Peer: the same bets in a plain std::map of owned bets with a std::multimap
// time index, cleared without any lock: the floor for the work done.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "sim/simulator.h"

namespace {

constexpr int kBets = 500;

// Training bets as the switch finds them: matched in the market's store,
// each known to the simulator as a bet of the market's simulated twin.
void fill(marketBets& store, long long number)
{
    simulator& sim = *simulator::instance();
    std::shared_ptr<simMarket> twin = sim.findMarket(number, 1);
    for (long long i = 1; i <= kBets; ++i) {
        const long long id = sim.getNextBetId();
        store.betCreate(id)->status = 3;
        store.matchesByTime.emplace(static_cast<time_t>(i), id);
        sim.betPlaced(id, twin);
        if (i % 10 == 0)
            store.addInProgress(new pelkBetsInProgress(true));
    }
}

void fillMarkets(pelkBetfairNg& client, int count)
{
    for (int number = 1; number <= count; ++number) {
        pelkMarket* market = client.marketFind("bench", number, 1, true);
        marketBets* store = market->bets.get();
        market->unlock();
        fill(*store, number);
    }
}

// Ours: the markets of the cache (created once, `count` of them).
void switchToTrading(benchmark::State& state, int count)
{
    std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    for (auto _ : state) {
        state.PauseTiming();
        std::string training = "training";
        if (!gApp.setOperatingMode(training).empty() || training != "training") {
            state.SkipWithError("the switch to training was refused");
            break;
        }
        fillMarkets(*client, count);
        state.ResumeTiming();
        std::string mode = "trading";
        benchmark::DoNotOptimize(gApp.setOperatingMode(mode));
    }
    state.counters["markets"] = client->marketCount();
}

void BM_SwitchToTrading200Markets(benchmark::State& state) { switchToTrading(state, 200); }
// A fresh client whose cache holds one market: the switch is that market's hold.
void BM_SwitchToTradingOneMarketHold(benchmark::State& state)
{
    pelkBetfairNg::terminate();
    switchToTrading(state, 1);
}

// Peer: the same data in plain containers, cleared.
void BM_PlainContainersClear200(benchmark::State& state)
{
    struct Plain {
        std::map<long long, std::unique_ptr<pelkBet>> bets;
        std::multimap<time_t, long long> times;
    };
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Plain> markets(200);
        for (Plain& plain : markets)
            for (long long id = 1; id <= kBets; ++id) {
                plain.bets.emplace(id, std::make_unique<pelkBet>());
                plain.times.emplace(static_cast<time_t>(id), id);
            }
        state.ResumeTiming();
        for (Plain& plain : markets) {
            plain.bets.clear();
            plain.times.clear();
        }
        benchmark::DoNotOptimize(markets.data());
    }
}

}  // namespace

BENCHMARK(BM_SwitchToTrading200Markets)
    ->Name("ModeSwitchTrading200x500/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainContainersClear200)
    ->Name("ModeSwitchTrading200x500/peer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchToTradingOneMarketHold)
    ->Name("ModeSwitchLongestMarketHold")
    ->Unit(benchmark::kMicrosecond);
