// The worker set against the local test exchange, in real time. No peer.
//
// workers_at_rest_10s     logged in, no current market: the process's CPU
//                         time over 10 s of the running set, as a share of
//                         one core (counter cpu_pct_of_core)
// current_market_fetches  one current market whose book the exchange answers
//                         1 ms late: book fetches per second over 5 s
//                         (counter fetches_per_s); pacing bounds it
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "app/app_globals.h"
#include "app/workers.h"
#include "bench/support/exchange_run.h"
#include "market/market.h"

namespace {

double processCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The run's client logged in again on the real clock, the worker set started.
bool startWorkers(ExchangeRun& run, benchmark::State& state)
{
    run.client->logout();
    ngClock::useRealTime();
    if (run.client->login(run.exchange->user(), run.exchange->password(), "", "uk") != 0) {
        state.SkipWithError("login on the real clock failed");
        return false;
    }
    gApp.setLoggingOut(false);
    gApp.initThreads();
    startWorkerSet();
    return true;
}

void stopWorkers()
{
    stopWorkerSet();
    std::lock_guard hold(gApp.mCurrentMarketMutex);
    gApp.mCurrentMarketId = 0;
    gApp.mCurrentMarket.reset();
    gApp.mCurrentMarketBets = nullptr;
    pelkBetfairNg::terminate();  // the next run builds its client afresh
}

void atRest(benchmark::State& state)
{
    ExchangeRun run;
    if (!run.start("workers_rest", [](TestExchange&) {})) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    if (!startWorkers(run, state))
        return;
    double share = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        share = (processCpuSeconds() - cpuBefore) / wall * 100.0;
        state.SetIterationTime(wall);
    }
    state.counters["cpu_pct_of_core"] = share;
    stopWorkers();
}

void fetches(benchmark::State& state)
{
    ExchangeRun run;
    const bool started = run.start("workers_fetch", [](TestExchange& exchange) {
        exchange.markets(R"({"load":[{"marketId":"1.900","book":{"runners":[)"
                         R"({"selectionId":11},{"selectionId":12}]}}]})");
        exchange.faults(
            R"({"op":"listMarketBook","kind":"delay","seconds":0.001,"times":1000000})");
    });
    if (!started) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    if (!startWorkers(run, state))
        return;
    pelkMarket* found = run.client->marketFind("bench", 900, 1, true);
    if (!found) {
        state.SkipWithError("no market");
        return;
    }
    std::shared_ptr<pelkMarket> market = found->keepAlive();
    found->unlock();
    {
        std::lock_guard hold(gApp.mCurrentMarketMutex);
        gApp.mCurrentMarketId = 900;
        gApp.mCurrentExchangeId = 1;
        gApp.mCurrentMarket = market;
        gApp.mCurrentMarketBets = market->bets.get();
    }
    double rate = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::seconds(1));  // settle
        const int before = run.exchange->count("listMarketBook", "requests");
        const auto wallBefore = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        rate = (run.exchange->count("listMarketBook", "requests") - before) / wall;
        state.SetIterationTime(wall);
    }
    state.counters["fetches_per_s"] = rate;
    stopWorkers();
}

}  // namespace

BENCHMARK(atRest)
    ->Name("workers_at_rest_10s")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(fetches)
    ->Name("current_market_fetches")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
