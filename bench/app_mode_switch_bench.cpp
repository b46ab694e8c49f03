// A switch to trading over 200 followed markets of 500 bets each (bets,
// their time index and a store-owned in-progress entry per ten bets), the
// markets refilled between runs outside the timing. Two figures: the whole
// switch, and the switch over one such market, which is the longest time a
// market's lock is held by it.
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

namespace {

constexpr int kBets = 500;

void fill(marketBets& store)
{
    for (long long id = 1; id <= kBets; ++id) {
        store.betCreate(id)->status = 3;
        store.matchesByTime.emplace(static_cast<time_t>(id), id);
        if (id % 10 == 0)
            store.addInProgress(new pelkBetsInProgress(true));
    }
}

void fillMarkets(pelkBetfairNg& client, int count)
{
    for (int number = 1; number <= count; ++number) {
        pelkMarket* market = client.marketFind("bench", number, 1, true);
        fill(*market->bets);
        market->unlock();
    }
}

// Ours: the markets of the cache (created once, `count` of them).
void switchToTrading(benchmark::State& state, int count)
{
    std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    for (auto _ : state) {
        state.PauseTiming();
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
