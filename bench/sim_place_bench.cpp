// Placement of a simulated bet on a 20-runner market (10 price levels a
// side) that already holds N waiting bets, N = 0, 50, 200, 800: the whole
// placement, then its parts (the ladder refresh, the walk, the scan of the
// user's own bets, the position with and without a wallet write). Each
// placed bet is cancelled outside the timing, so the market holds N waiting
// bets and a growing tail of cancelled ones. No peer library does this.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "bench/sim_bench_market.h"
#include "sim/sim_live_market.h"
#include "sim/simulator.h"

namespace {

using namespace simBench;

constexpr double kBestBack = 2.0;  // backs wait at or above it, lays at or below it

// A live market of its own per family and N, made once, with N waiting
// bets: backs on even runners, lays on odd ones, so none meets another.
int prepareMarket(int family, int waiting)
{
    const int number = family + waiting;
    static std::map<int, bool> made;
    if (made[number])
        return number;
    made[number] = true;
    makeMarket(number, [](pelkRunners& runner, int) {
        for (int level = 0; level < kLevels; ++level) {
            runner.backPrices[kBestBack - 0.02 * level] = 10 + level;
            runner.layPrices[kBestBack + 0.02 * (level + 1)] = 10 + level;
            runner.tradedVolume[kBestBack + 0.02 * level] = 5;
        }
    });
    // Backs at the best back price and above, lays at it and below: nothing
    // on offer beyond them, so they wait.
    for (int i = 0; i < waiting; ++i) {
        const int runner = i % kRunners;
        const bool lay = runner % 2 == 1;
        auto tool =
            instruction(number, runner, lay ? 1 : 0,
                        lay ? kBestBack - 0.02 * (i % kLevels) : kBestBack + 0.02 * (i % kLevels));
        simulator::instance()->placeBet(tool.get());
    }
    return number;
}

constexpr int kPlacing = 10000;  // market numbers of the placement runs
constexpr int kParts = 20000;    // ... of the part runs, which add no bets

std::map<int, double>& placementMicros()
{
    static std::map<int, double> micros;
    return micros;
}

void BM_PlaceBet(benchmark::State& state)
{
    const int waiting = static_cast<int>(state.range(0));
    const int market = prepareMarket(kPlacing, waiting);
    simulator* sim = simulator::instance();
    double nanos = 0;
    for (auto _ : state) {
        auto tool = instruction(market, 0, 0, 2.1);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(sim->placeBet(tool.get()));
        nanos += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                     .count();
        state.PauseTiming();
        sim->cancelBet(tool->mPlacedBetId);
        state.ResumeTiming();
    }
    const double perPlacement = nanos / 1000 / static_cast<double>(state.iterations());
    placementMicros()[waiting] = perPlacement;
    state.counters["us_per_placement"] = perPlacement;
    const auto& micros = placementMicros();
    if (waiting == 800 && micros.count(200) && micros.at(200) > 0)
        state.counters["growth_200_to_800"] = perPlacement / micros.at(200);
}

// Every runner carries bets: the refresh copies all twenty.
void BM_PartRefresh(benchmark::State& state)
{
    const int market = prepareMarket(kParts, static_cast<int>(state.range(0)));
    const std::shared_ptr<simMarket> simulated = simulator::instance()->findMarket(market, 1);
    simLiveMarket live("bench", market, 1);
    for (auto _ : state)
        simulated->getMarketInfo(live.get());
}

void BM_PartWalk(benchmark::State& state)
{
    const int market = prepareMarket(kParts, 1);
    const simRunner* runner =
        simulator::instance()->findMarket(market, 1)->findRunner(runnerKey(0));
    const int index = simPriceArray::getIndex(2.1);
    for (auto _ : state)
        benchmark::DoNotOptimize(simMarket::farthestOffer(runner->mAvailable[1], index, -1));
}

void BM_PartOwnBetScan(benchmark::State& state)
{
    const int market = prepareMarket(kParts, static_cast<int>(state.range(0)));
    const std::shared_ptr<simMarket> simulated = simulator::instance()->findMarket(market, 1);
    simBet probe;  // a back on runner 0, which no waiting lay meets
    probe.mSelectionKey = runnerKey(0);
    probe.mPrice = 2.1;
    probe.mSize = probe.mSizeRemaining = 2;
    for (auto _ : state)
        benchmark::DoNotOptimize(simulated->matchOwnBets(probe, 2.1, 0));
}

// The position when the worst case is unchanged: computation only.
void BM_PartPosition(benchmark::State& state)
{
    const int market = prepareMarket(kParts, static_cast<int>(state.range(0)));
    const std::shared_ptr<simMarket> simulated = simulator::instance()->findMarket(market, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(simulated->calculatePosition());
}

// The wallet write a changed reserve costs: one read-modify-write of the
// stored setting.
void BM_PartWalletWrite(benchmark::State& state)
{
    useBenchHome();
    simulator* sim = simulator::instance();
    double amount = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sim->addToWallet(amount));
        amount = -amount;
    }
}

}  // namespace

BENCHMARK(BM_PlaceBet)
    ->Arg(0)
    ->Arg(50)
    ->Arg(200)
    ->Arg(800)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartRefresh)->Arg(800)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartOwnBetScan)->Arg(0)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartPosition)->Arg(0)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartWalletWrite)->Unit(benchmark::kMicrosecond);
