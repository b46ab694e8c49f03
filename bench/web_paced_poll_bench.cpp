// The hot polls with the price loop's pacing: books reach each market only
// through the exchange client's real pacer (the market's "listMarketBook"
// pacer, then the global one), as the price worker reads them, so the
// pacer sleeps while the views poll. A 12-runner market is current with six
// runners on ladders; further markets, each with six ladders, are added for
// the windows of several markets.
//
// Rows (each one timed run of several seconds on the real clock):
//  - grid: one client polls the delta grid once a second; median, p90 and
//    maximum latency;
//  - ladders/N: N ladder windows on N markets, each polling as the page
//    does (a delta as soon as the last reply came; after goAway or no
//    reply, a full one a second later), and a grid at one poll a second
//    beside them; p50, p90, p99 latency of the ladder polls, and for one
//    window its replies per book read of its market;
//  - bets/N: N unmatched bets on the current market, one moved twice a
//    second; a ladder window, the grid and the bets list polled; latency,
//    the process's CPU and resident memory.
// No peer serves these replies; the figures are for before/after
// comparisons of our own server.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/exchange_run.h"
#include "bench/support/poll_stats.h"
#include "exchange/ng_clock.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "tests/web/paced_poll_rig.h"

namespace {

using pollpath::PollClient;
using Clock = std::chrono::steady_clock;

constexpr int kRunners = 12;

ExchangeRun* gExchange = nullptr;
pollpath::Rig* gRig = nullptr;
pollpath::PacedMarkets* gMarkets = nullptr;

void abortRun(const std::string& why)
{
    std::fprintf(stderr, "web_paced_poll_bench: %s\n", why.c_str());
    std::fflush(stderr);
    std::exit(2);  // the exit handlers stop the set-up and the exchange
}

void setUp()
{
    if (gRig != nullptr)
        return;
    gExchange = new ExchangeRun;
    // Run in reverse: the feeders and the server stop before the exchange.
    std::atexit([] { delete gExchange; });
    std::atexit([] {
        if (gMarkets != nullptr)
            gMarkets->stop();
        if (gRig != nullptr)
            gRig->stop();
    });
    if (!gExchange->start("paced", [](TestExchange&) {}))
        abortRun("test exchange: " + gExchange->error);
    // The pacer sleeps on the real clock, as in the server.
    ngClock::useRealTime();
    gRig = new pollpath::Rig;
    if (const std::string why = gRig->start(gExchange->client, *gExchange->exchange, kRunners);
        !why.empty())
        abortRun(why);
    gMarkets = new pollpath::PacedMarkets;
    gMarkets->start(gExchange->client, *gRig);
}

// The rig's market and further ones up to `count`, built once.
void growTo(int count)
{
    if (const std::string why = gMarkets->grow(*gExchange->exchange, *gRig, count); !why.empty())
        abortRun(why);
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double processCpuMs()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3
           + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
}

std::string ladders(const pollpath::Targets& targets, bool delta, int window)
{
    const std::string target = targets.ladders(delta);  // ends "UniqueId=w1"
    return target.substr(0, target.size() - 1) + std::to_string(window);
}

// Polls the grid of the current market once a second until `stop`.
void gridAtOnePerSecond(const std::atomic<bool>& stop, std::vector<double>& latencies)
{
    PollClient client(gRig->port());
    PollClient::Reply reply;
    client.get(gRig->targets.grid(false), reply);
    auto next = Clock::now();
    while (!stop.load()) {
        const auto start = Clock::now();
        if (!client.get(gRig->targets.grid(true), reply))
            break;
        latencies.push_back(msSince(start));
        next += std::chrono::seconds(1);
        while (!stop.load() && Clock::now() < next)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void BM_PacedGrid(benchmark::State& state)
{
    setUp();
    std::vector<double> latencies;
    double cpu = 0;
    for (auto _ : state) {
        gMarkets->feed(1);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double cpuStart = processCpuMs();
        std::atomic<bool> stop{false};
        std::thread grid([&] { gridAtOnePerSecond(stop, latencies); });
        std::this_thread::sleep_for(std::chrono::seconds(12));
        stop = true;
        grid.join();
        cpu = processCpuMs() - cpuStart;
        gMarkets->stop();
    }
    const double polls = static_cast<double>(latencies.size());
    state.counters["polls"] = polls;
    state.counters["p50_ms"] = percentile(latencies, 50);
    state.counters["p90_ms"] = percentile(latencies, 90);
    state.counters["max_ms"] = percentile(latencies, 100);
    // The whole process over 12 s: the server, the feeder and the client.
    state.counters["cpu_pct"] = cpu / 120;
}
BENCHMARK(BM_PacedGrid)->Iterations(1)->Unit(benchmark::kMillisecond);

// One ladder window: polls as the page does until `stop`.
struct Window {
    std::vector<double> latencies;
    long replies = 0;
    long goAways = 0;
    long stalls = 0;
};

void ladderWindow(const std::atomic<bool>& stop, const pollpath::Targets& targets, int id,
                  Window& out)
{
    PollClient client(gRig->port());
    PollClient::Reply reply;
    bool full = true;
    while (!stop.load()) {
        const auto start = Clock::now();
        if (!client.exchange(PollClient::head(ladders(targets, !full, id)), reply, 20000)) {
            ++out.stalls;
            return;
        }
        out.latencies.push_back(msSince(start));
        ++out.replies;
        full = false;
        if (reply.body.find("<goAway>1</goAway>") != std::string::npos) {
            ++out.goAways;
            full = true;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
}

void BM_PacedLadders(benchmark::State& state)
{
    setUp();
    const int screens = static_cast<int>(state.range(0));
    growTo(screens);
    std::vector<Window> windows(static_cast<size_t>(screens));
    std::vector<double> grid;
    long books = 0;
    double seconds = 0;
    double cpu = 0;
    for (auto _ : state) {
        gMarkets->feed(screens);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long booksStart = gMarkets->fed(*gRig, 0);
        const double cpuStart = processCpuMs();
        const auto start = Clock::now();
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        threads.emplace_back([&] { gridAtOnePerSecond(stop, grid); });
        for (int s = 0; s < screens; ++s)
            threads.emplace_back([&, s] {
                ladderWindow(stop, gMarkets->markets[static_cast<size_t>(s)], s + 1,
                             windows[static_cast<size_t>(s)]);
            });
        std::this_thread::sleep_for(std::chrono::seconds(15));
        stop = true;
        for (std::thread& thread : threads)
            thread.join();
        seconds = msSince(start) / 1000;
        books = gMarkets->fed(*gRig, 0) - booksStart;
        cpu = processCpuMs() - cpuStart;
        gMarkets->stop();
    }
    std::vector<double> all;
    long goAways = 0;
    long stalls = 0;
    for (Window& window : windows) {
        all.insert(all.end(), window.latencies.begin(), window.latencies.end());
        goAways += window.goAways;
        stalls += window.stalls;
    }
    state.counters["polls"] = static_cast<double>(all.size());
    state.counters["p50_ms"] = percentile(all, 50);
    state.counters["p90_ms"] = percentile(all, 90);
    state.counters["p99_ms"] = percentile(all, 99);
    state.counters["max_ms"] = percentile(all, 100);
    state.counters["goAway"] = static_cast<double>(goAways);
    state.counters["stalls"] = static_cast<double>(stalls);
    state.counters["grid_p50_ms"] = percentile(grid, 50);
    // The current market's window: its replies per book read of its market.
    state.counters["books_per_s"] = books / seconds;
    state.counters["replies_per_book"] =
        books > 0 ? static_cast<double>(windows.front().replies) / books : 0;
    state.counters["cpu_pct"] = seconds > 0 ? cpu / seconds / 10 : 0;
}
BENCHMARK(BM_PacedLadders)->Arg(1)->Arg(6)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);

long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// The current market with N unmatched bets of the user (ids below 1, which
// the book copy keeps though no book lists them), one of them moved
// twice a second (as a trader places and moves bets): one ladder window,
// the grid and the bets list once a second each, for 15 s. Resident memory
// is the whole process's (server and clients; the exchange runs apart):
// run each count in a process of its own for figures comparable with
// another build's (--benchmark_filter=PacedBets/N).
void BM_PacedBets(benchmark::State& state)
{
    setUp();
    const int count = static_cast<int>(state.range(0));
    {
        pelkMarket* market = gExchange->client->marketFind("bench", gRig->targets.market, 1, false);
        for (int b = 0; b < count; ++b) {
            pelkBet& bet = *market->betCreate(-5000000 - b);
            bet.apiCalls = pelkBet::kOwnBetMark;
            bet.selectionId = pollpath::runnerKey(b % kRunners);
            bet.betType = b % 2;
            bet.price = pollpath::priceAt(100 + b % 150);
            bet.size = 2 + b % 10;
            bet.unmatchedSize = bet.size;
            bet.status = 4;
            bet.placed = true;
        }
        market->unlock("bench");
    }
    Window window;
    std::vector<double> grid;
    std::vector<double> bets;
    double cpu = 0;
    double seconds = 0;
    long residentStart = 0;
    for (auto _ : state) {
        gMarkets->feed(1);
        residentStart = residentKb();
        const double cpuStart = processCpuMs();
        const auto start = Clock::now();
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        threads.emplace_back([&] { gridAtOnePerSecond(stop, grid); });
        threads.emplace_back([&] { ladderWindow(stop, gMarkets->markets.front(), 1, window); });
        threads.emplace_back([&] {
            PollClient client(gRig->port());
            PollClient::Reply reply;
            const std::string target = "/getBets?Username=user&Market="
                                       + std::to_string(gRig->targets.market) + "&Exchange=1";
            while (!stop.load()) {
                const auto asked = Clock::now();
                if (!client.get(target, reply))
                    break;
                bets.push_back(msSince(asked));
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        });
        threads.emplace_back([&] {
            for (int step = 0; !stop.load(); ++step) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                pelkMarket* market =
                    gExchange->client->marketFind("bench", gRig->targets.market, 1, false);
                if (market == nullptr)
                    break;
                {
                    pelkLockHold hold(market->bets->betsLock, "bench");
                    if (pelkBet* bet = market->betFind(-5000000 - step % count, false))
                        bet->unmatchedSize = 1 + step % 3;
                }
                market->unlock("bench");
            }
        });
        std::this_thread::sleep_for(std::chrono::seconds(15));
        stop = true;
        for (std::thread& thread : threads)
            thread.join();
        seconds = msSince(start) / 1000;
        cpu = processCpuMs() - cpuStart;
        gMarkets->stop();
    }
    state.counters["ladder_p50_ms"] = percentile(window.latencies, 50);
    state.counters["ladder_p99_ms"] = percentile(window.latencies, 99);
    state.counters["grid_p50_ms"] = percentile(grid, 50);
    state.counters["bets_p50_ms"] = percentile(bets, 50);
    state.counters["cpu_pct"] = seconds > 0 ? cpu / seconds / 10 : 0;
    state.counters["rss_start_mb"] = residentStart / 1024.0;
    state.counters["rss_end_mb"] = residentKb() / 1024.0;
}
BENCHMARK(BM_PacedBets)
    ->Arg(200)
    ->Arg(2000)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
