// The position arithmetic over a market of 5,000 bets on 20 runners. No
// peer exists: each time is printed as a share of the book poll interval
// at the default pacing (7 calls a second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/app.h"
#include "market/market.h"
#include "market/market_bets.h"

namespace {

constexpr int kBets = 5000;
constexpr int kRunners = 20;
constexpr double kPollIntervalUs = 1e6 / 7;

void BM_CalculatePositions(benchmark::State& state)
{
    pelkMarket market(1, 1);
    for (int r = 0; r < kRunners; ++r)
        market.runners[std::to_string(r) + "-0"].selectionId.store(std::to_string(r) + "-0");
    for (int i = 0; i < kBets; ++i) {
        pelkBet& bet = *market.betCreate(1000 + i);
        bet.selectionId = std::to_string(i % kRunners) + "-0";
        bet.betType = i % 2;
        bet.averagePriceMatched = 2.0 + (i % 37) * 0.02;
        bet.matchedSize = 2 + (i % 11);
        bet.status = i % 9 == 0 ? 2 : 3;
    }
    market.lock();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        gApp.calculatePositions(&market, true);
        benchmark::DoNotOptimize(market.totalBackStake);
    }
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count()
        / static_cast<double>(state.iterations());
    market.unlock();
    state.counters["us_per_build"] = us;
    state.counters["poll_share_pct"] = 100 * us / kPollIntervalUs;
}
BENCHMARK(BM_CalculatePositions);

}  // namespace
