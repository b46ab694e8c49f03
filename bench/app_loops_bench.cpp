// The whole worker set following 50 markets against the local test
// exchange, in real time. No peer.
//
// fifty_markets_10s  50 markets cached with their catalogue pending, as the
//                    views cache them; once slot 10 has loaded and polled
//                    each: resident memory (rss_kib), process CPU over 10 s
//                    as a share of one core (cpu_pct_of_core) and slot 10's
//                    exchange calls per second (slot10_calls_per_s)
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/app_globals.h"
#include "app/workers.h"
#include "bench/support/exchange_run.h"
#include "market/market.h"

namespace {

constexpr int kMarkets = 50;
constexpr int kFirstMarket = 2000;

double processCpuSeconds()
{
    // The process clock adds up the CPU time of all threads, so the workers' use is included
    // though this thread only sleeps, and the share can pass 100 percent of one core.
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    // The kernel writes the line as a label, blanks, a number and a unit: from "VmRSS:    5124 kB"
    // substr(6) drops the label, and stol skips the blanks and stops at the unit, giving 5124.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

int slot10Calls(TestExchange& exchange)
{
    return exchange.count("listMarketBook", "requests")
           + exchange.count("listMarketCatalogue", "requests");
}

bool everyMarketPolled(const std::vector<std::shared_ptr<pelkMarket>>& markets,
                       pelkBetfairNg& client)
{
    // Each market's lock is held while its catalogue flag is read and its newest book looked up.
    // The first market lacking either ends the check, so the wait loop in fiftyMarkets simply
    // calls again.
    for (const auto& market : markets) {
        std::lock_guard hold(market->marketLock);
        if (!market->eventCatalogueLoaded)
            return false;
        if (!client.newestBookOf(market->marketId, market->exchangeId))
            return false;
    }
    return true;
}

void fiftyMarkets(benchmark::State& state)
{
    ExchangeRun run;
    const bool started = run.start("loops_fifty", [](TestExchange& exchange) {
        std::string load = R"({"load":[)";
        // Builds ids 1.2000 to 1.2049, matching the numbers passed to marketFind below. The comma
        // goes before every entry but the first, which keeps the JSON valid.
        for (int n = 0; n < kMarkets; ++n)
            load += (n ? "," : "") + std::string(R"({"marketId":"1.)")
                    + std::to_string(kFirstMarket + n)
                    + R"(","book":{"runners":[{"selectionId":11,"ex":{"availableToBack":)"
                      R"([{"price":2.0,"size":10}]}},{"selectionId":12}]}})";
        exchange.markets(load + "]}");
    });
    if (!started) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    run.client->logout();
    // The clock changes between logout and login, so the new session starts on real time.
    ngClock::useRealTime();
    if (run.client->login(run.exchange->user(), run.exchange->password(), "", "uk") != 0) {
        state.SkipWithError("login on the real clock failed");
        return;
    }
    gApp.setLoggingOut(false);
    gApp.initThreads();
    startWorkerSet();

    std::vector<std::shared_ptr<pelkMarket>> markets;
    for (int n = 0; n < kMarkets; ++n) {
        pelkMarket* found = run.client->marketFind("bench", kFirstMarket + n, 1, true);
        if (!found)
            break;
        // marketFind hands the market back locked. The flag is set and the shared pointer taken
        // under that lock, and only then is it released, so the market stays owned once the
        // workers can reach it.
        found->eventCatalogueToLoad = true;
        markets.push_back(found->keepAlive());
        found->unlock();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!everyMarketPolled(markets, *run.client)) {
        if (std::chrono::steady_clock::now() > deadline) {
            state.SkipWithError("slot 10 did not poll every market within 60 s");
            // The workers stop before the return destroys run, whose client and exchange they use.
            stopWorkerSet();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    double share = 0;
    double callRate = 0;
    for (auto _ : state) {
        // The exchange's counters keep running from the start, so the warm-up calls are removed by
        // taking the difference across the window.
        const int callsBefore = slot10Calls(*run.exchange);
        const double cpuBefore = processCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        // Divides by the measured wall time, as the sleep may overrun: 0.5 s of CPU over 10.0 s
        // gives 5 percent.
        share = (processCpuSeconds() - cpuBefore) / wall * 100.0;
        callRate = (slot10Calls(*run.exchange) - callsBefore) / wall;
        state.SetIterationTime(wall);
    }
    // Read while the workers still run and the markets are still held, so the figure covers the
    // loaded set.
    state.counters["rss_kib"] = static_cast<double>(residentKiB());
    state.counters["cpu_pct_of_core"] = share;
    state.counters["slot10_calls_per_s"] = callRate;
    // Our references go first, then the workers stop, and the client they use is ended last.
    markets.clear();
    stopWorkerSet();
    pelkBetfairNg::terminate();
}

}  // namespace

BENCHMARK(fiftyMarkets)
    ->Name("fifty_markets_10s")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
