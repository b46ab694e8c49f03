// One status pass of a simulated market, as one book update's fill
// evaluation: re-matching of the waiting bets, publishing their stakes, the
// copy into the bet store and the position. A 20-runner market (10 levels a
// side) holds N = 25 .. 800 waiting bets over runners, sides and prices,
// queued far enough behind never to fill; between passes the book moves
// (traded amounts and opposite money at a few prices). The worst case puts
// backs at 1.01 and lays at 1000 on an empty book, so every crossing look
// and queue walk runs the whole ladder.
//
// Reported per pass: the time (us_pass), per bet, the growth t(N)/t(N/2),
// the share of one 200 ms price-poll interval, and the split: refresh,
// queue walks (the re-matching less refresh and position), store copy (the
// pass less the re-matching) and position. No peer library does this.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

#include "bench/sim_bench_market.h"
#include "market/market_bets.h"
#include "sim/sim_live_market.h"
#include "sim/simulator.h"

namespace {

using namespace simBench;

constexpr double kPollMicros = 200'000;
constexpr double kDeep = 1e9;  // the queue ahead of every waiting bet
constexpr int kOrdinary = 30000;
constexpr int kWorst = 40000;

// Backs wait on the lay side from 2.02 up, lays on the back side from 2.0
// down, each behind kDeep; nothing on offer crosses them.
int ordinaryMarket(int waiting)
{
    const int number = kOrdinary + waiting;
    makeMarket(number, [](pelkRunners& runner, int) {
        for (int level = 0; level < kLevels; ++level) {
            runner.backPrices[2.0 - 0.02 * level] = kDeep;
            runner.layPrices[2.02 + 0.02 * level] = kDeep;
            runner.tradedVolume[2.0 + 0.02 * level] = 100;
        }
    });
    for (int i = 0; i < waiting; ++i) {
        const int runner = i % kRunners;
        const bool lay = (i / kRunners) % 2 == 1;
        const double price = lay ? 2.0 - 0.02 * (i % kLevels) : 2.02 + 0.02 * (i % kLevels);
        auto tool = instruction(number, runner, lay ? 1 : 0, price);
        simulator::instance()->placeBet(tool.get());
    }
    return number;
}

// An empty book: backs at 1.01 and lays at 1000 wait with nothing ahead
// and nothing newly traded.
int worstMarket(int waiting)
{
    const int number = kWorst + waiting;
    makeMarket(number, [](pelkRunners& runner, int) { runner.tradedVolume[5.0] = 100; });
    for (int i = 0; i < waiting; ++i) {
        const bool lay = i % 2 == 1;
        auto tool = instruction(number, i % kRunners, lay ? 1 : 0, lay ? 1000.0 : 1.01);
        simulator::instance()->placeBet(tool.get());
    }
    return number;
}

// The book moves between passes: more traded at the bets' prices, and
// opposite money that comes and goes at their own prices.
void moveBook(int number, int pass)
{
    std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    pelkMarket* market = client->marketFind("bench", number, 1, false);
    for (auto& [key, runner] : market->runners) {
        runner.tradedVolume[2.02 + 0.02 * (pass % kLevels)] += 3;
        runner.tradedVolume[2.0 - 0.02 * (pass % kLevels)] += 3;
        runner.backPrices[2.02] = pass % 2 ? 4 : 0;
        runner.layPrices[2.0] = pass % 2 ? 4 : 0;
        erase_if(runner.backPrices, [](const auto& level) { return level.second == 0; });
        erase_if(runner.layPrices, [](const auto& level) { return level.second == 0; });
    }
    market->unlock();
}

double micros(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

std::map<std::pair<bool, int>, double>& passMicros()
{
    static std::map<std::pair<bool, int>, double> passes;
    return passes;
}

void statusPass(benchmark::State& state, bool worst)
{
    const int waiting = static_cast<int>(state.range(0));
    static std::map<int, bool> made;
    const int number = (worst ? kWorst : kOrdinary) + waiting;
    if (!made[number]) {
        made[number] = true;
        worst ? worstMarket(waiting) : ordinaryMarket(waiting);
    }
    const std::shared_ptr<simMarket> simulated = simulator::instance()->findMarket(number, 1);
    marketBets* store = nullptr;
    {
        simLiveMarket live("bench", number, 1);
        store = live->bets.get();
    }

    double pass = 0, rematch = 0, refresh = 0, position = 0;
    int passes = 0;
    for (auto _ : state) {
        if (!worst)
            moveBook(number, passes);
        auto start = std::chrono::steady_clock::now();
        simulated->getBetStatus(store);
        const double thisPass = micros(start);
        state.SetIterationTime(thisPass / 1e6);
        pass += thisPass;

        start = std::chrono::steady_clock::now();
        simulated->updateUnmatchedBets();
        rematch += micros(start);
        {
            simLiveMarket live("bench", number, 1);
            start = std::chrono::steady_clock::now();
            simulated->getMarketInfo(live.get());
            refresh += micros(start);
        }
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(simulated->calculatePosition());
        position += micros(start);
        ++passes;
    }
    const double n = passes;
    const double perPass = pass / n;
    state.counters["us_pass"] = perPass;
    state.counters["us_per_bet"] = perPass / waiting;
    state.counters["poll_share"] = perPass / kPollMicros;
    state.counters["us_refresh"] = refresh / n;
    state.counters["us_walks"] = (rematch - refresh - position) / n;
    state.counters["us_copy"] = (pass - rematch) / n;
    state.counters["us_position"] = position / n;
    passMicros()[{worst, waiting}] = perPass;
    const auto half = passMicros().find({worst, waiting / 2});
    if (half != passMicros().end() && half->second > 0)
        state.counters["growth"] = perPass / half->second;
}

void BM_StatusPass(benchmark::State& state) { statusPass(state, false); }
void BM_StatusPassWorstCase(benchmark::State& state) { statusPass(state, true); }

// Both passes over the same numbers of waiting bets.
void waitingBets(benchmark::internal::Benchmark* b)
{
    for (int bets : {25, 50, 100, 200, 400, 800})
        b->Arg(bets);
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_StatusPass)->Apply(waitingBets);
BENCHMARK(BM_StatusPassWorstCase)->Apply(waitingBets);
