// Cross-matched offers of a one-winner market of 20 runners with 10 price
// levels a side: time per call and passes of the inner loop (there is no
// library to compare with).
#include <benchmark/benchmark.h>

#include <string>

#include "market/market.h"

namespace {

void fillBook(pelkRunners& runner, int r)
{
    for (int level = 0; level < 10; ++level) {
        const double back = 18.0 + r - level * 0.5;
        const double lay = 19.0 + r + level * 0.5;
        runner.backPrices[back] = 20 + 7 * level + r;
        runner.layPrices[lay] = 15 + 5 * level + r;
        runner.backPriceList.push_back(back);
        runner.layPriceList.push_back(lay);
    }
    runner.bestBackPrice = runner.backPriceList.front();
    runner.bestLayPrice = runner.layPriceList.front();
}

void BM_AddCrossBets(benchmark::State& state)
{
    pelkMarket polled(1, 1);
    polled.numberOfWinners = 1;
    for (int r = 0; r < 20; ++r)
        fillBook(polled.runners[std::to_string(r + 1) + "-0"], r);

    pelkMarket market(2, 1);
    market.numberOfWinners = 1;
    int64_t passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        market.runners = polled.runners;
        state.ResumeTiming();
        passes += market.addCrossBets();
    }
    state.counters["passes_per_call"] =
        benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_AddCrossBets)->Name("add_cross_bets_20x10");

}  // namespace
