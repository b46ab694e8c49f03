// A six-ladder build against a market's bet list: 12 runners, six on
// ladders, N unmatched bets of the user spread over the runners and 150
// prices (200, 2,000, 10,000, 20,000). After one full reply, rounds of a
// delta after one bet's unmatched size changed, then four deltas with
// nothing changed (as the ladder's wait for fresh prices builds one after
// every book).
//
// Counters: CPU microseconds per build of each kind, the bytes of the
// changed delta, and memory per bet: the heap the bet store takes, the heap
// the views keep after the builds (their kept texts), and the resident
// memory that builds on eight threads in turn add (as connection threads
// run polls, each with its own allocator arena). No peer builds these replies: the figures compare
// our own builds, against the ladder's 18 ms wait step.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/app_globals.h"
#include "bench/support/temporary_home.h"
#include "exchange/betfair_ng.h"
#include "market/ladder_prices.h"
#include "market/market.h"
#include "market/market_bets.h"

namespace {

constexpr int kRunners = 12;
constexpr long long kMarket = 345700000;

// Resident memory of the process, in KB.
long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Bytes the allocator has handed out and not had back, mapped blocks too.
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// This thread's CPU time in microseconds: the builds run on one thread, and
// a loaded machine stretches wall time.
double threadCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// A market of its own per bet count (market numbers differ), never freed.
pelkMarket* marketWithBets(int bets, double& storeBytes)
{
    useTemporaryHome();
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    pelkMarket* m = client->marketFind("bench", kMarket + bets, 1, true);
    m->set_mName("Bench race");
    m->eventTypeId = 7;
    m->numberOfWinners = 1;
    m->inPlayText = "true";
    for (int r = 0; r < kRunners; ++r) {
        const std::string key = std::to_string(10000000 + r) + "-0";
        pelkRunners& runner = m->runners[key];
        runner.set_selectionId(key);
        runner.name.store("Runner " + std::to_string(r));
        m->catalogueOrder[r] = key;
        m->displayOrder[r] = key;
        for (int p = 0; p < 350; p += 3) {
            runner.backPrices[*ladderPrices::shared().getOdds(p)] = 10 + p;
            runner.layPrices[*ladderPrices::shared().getOdds(349 - p)] = 12 + p;
        }
        if (r < 6)
            m->ladders[static_cast<size_t>(r)].putRunner(key, "Runner", "");
    }
    const double before = heapInUse();
    for (int b = 0; b < bets; ++b) {
        pelkBet& bet = *m->betCreate(1000000 + b);
        bet.apiCalls = pelkBet::kOwnBetMark;
        bet.selectionId = std::to_string(10000000 + b % kRunners) + "-0";
        bet.betType = b % 2;
        bet.price = *ladderPrices::shared().getOdds(100 + b % 150);
        bet.size = 2 + b % 10;
        bet.unmatchedSize = bet.size;
        bet.status = 4;
        bet.placed = true;
    }
    storeBytes = heapInUse() - before;
    return m;
}

std::string build(pelkMarket* market, bool delta)
{
    std::string tops[6] = {"1000", "1000", "1000", "1000", "1000", "1000"};
    std::string status;
    return gApp.getLadderPricesXML(market, 20, "H", tops, status, delta);
}

void BM_LadderBuildWithBets(benchmark::State& state)
{
    const int bets = static_cast<int>(state.range(0));
    double storeBytes = 0;
    pelkMarket* market = marketWithBets(bets, storeBytes);
    const double heapBefore = heapInUse();
    double fullUs = threadCpuUs();
    build(market, false);
    fullUs = threadCpuUs() - fullUs;
    double unchangedUs = 0;
    double changedUs = 0;
    double changedBytes = 0;
    long builds = 0;
    pelkBet* moved = market->betFind(1000000 + bets / 2, false);
    // A bet moves, then four builds find nothing changed (the ladder builds
    // once a book; bets move less often).
    for (auto _ : state) {
        moved->unmatchedSize = moved->unmatchedSize == 1 ? 2 : 1;
        double start = threadCpuUs();
        changedBytes += static_cast<double>(build(market, true).size());
        changedUs += threadCpuUs() - start;
        for (int i = 0; i < 4; ++i) {
            start = threadCpuUs();
            const std::string unchanged = build(market, true);
            unchangedUs += (threadCpuUs() - start) / 4;
            benchmark::DoNotOptimize(unchanged.data());
        }
        ++builds;
    }
    const double keptBytes = heapInUse() - heapBefore;
    // As the server runs them: each poll on its connection's thread, here
    // eight threads in turn, each with its own allocator arena.
    const long residentBefore = residentKb();
    market->unlock();
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                market->lock();
                moved->unmatchedSize = moved->unmatchedSize == 1 ? 2 : 1;
                benchmark::DoNotOptimize(build(market, true).data());
                benchmark::DoNotOptimize(build(market, true).data());
                market->unlock();
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    const long residentAfter = residentKb();
    const double n = static_cast<double>(builds);
    state.counters["full_cpu_us"] = fullUs;
    state.counters["unchanged_cpu_us"] = unchangedUs / n;
    state.counters["changed_cpu_us"] = changedUs / n;
    state.counters["changed_bytes"] = changedBytes / n;
    state.counters["store_b_per_bet"] = storeBytes / bets;
    state.counters["kept_b_per_bet"] = keptBytes / bets;
    state.counters["threads_rss_b_per_bet"] =
        static_cast<double>(residentAfter - residentBefore) * 1024.0 / bets;
}
BENCHMARK(BM_LadderBuildWithBets)
    ->Arg(200)
    ->Arg(2000)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
