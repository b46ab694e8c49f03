// The market cache under load: 16 threads looking up and unlocking 50
// markets, and 15 threads looking up other markets while one thread holds a
// market locked. Reported: look-ups per second and the 99th percentile of
// one look-up with its unlock. The peer is what a user would write instead:
// a std::map under a std::mutex with a std::recursive_mutex per market.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/temporary_home.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"

namespace {

// Runs the same random look-ups against the client's market cache and a plain map-based one, and
// reports throughput and tail latency. run() does the threading for both and knows neither cache:
// it is handed one callable that finds, locks and unlocks a market, and optionally one that holds
// market A. Workers record their own latencies, which are merged once all have joined. Both caches
// are filled with markets 1 to 50 before run() is called, so the timed look-ups add nothing.
constexpr int kMarkets = 50;
constexpr int kThreads = 16;
constexpr int kLookUpsPerThread = 20'000;
constexpr int kHeldMarket = 1;  // market A of the second case

using Clock = std::chrono::steady_clock;

// The mutex can't be moved or copied, so the cache keeps each market behind a unique_ptr.
struct PeerMarket {
    std::recursive_mutex lock;
    int marketId;
    explicit PeerMarket(int id)
        : marketId(id)
    {
    }
};

// Uses two levels of locking: mLock guards the map, and each market has its own mutex. Markets are
// not removed, so a pointer stays valid after mLock is released.
class PeerCache {
public:
    // Returns the market locked, or null if it isn't there. The caller must unlock it on the same
    // thread.
    PeerMarket* findAndLock(int marketId)
    {
        PeerMarket* market = nullptr;
        {
            // This scope ends before the market's own lock is taken. Otherwise a thread waiting
            // for a held market would keep mLock and stall look-ups of the others.
            std::lock_guard guard(mLock);
            const auto found = mMarkets.find(std::to_string(marketId) + "-1");
            if (found != mMarkets.end())
                market = found->second.get();
        }
        if (market)
            market->lock.lock();
        return market;
    }
    void add(int marketId)
    {
        std::lock_guard guard(mLock);
        // Market 7 is stored as "7-1", the form findAndLock builds. Adding an id twice keeps the
        // first market.
        mMarkets.emplace(std::to_string(marketId) + "-1", std::make_unique<PeerMarket>(marketId));
    }

private:
    std::mutex mLock;
    std::map<std::string, std::unique_ptr<PeerMarket>> mMarkets;
};

struct Result {
    double seconds = 0;
    long lookUps = 0;
    double p99Nanoseconds = 0;
};

// Runs `threads` threads of kLookUpsPerThread look-ups each (one market of
// 50 per step, skipping `skip` when it is not 0) while, when `holdA` is
// set, one more thread holds market A for the whole run.
template <typename LookUp>
Result run(int threads, int skip, LookUp lookUp, const std::function<void(bool)>& holdA)
{
    std::atomic<bool> holding{false};
    std::atomic<bool> done{false};
    std::thread holder;
    if (holdA) {
        // One thread both takes and releases the market, since a recursive mutex must be unlocked
        // by its owner.
        holder = std::thread([&] {
            holdA(true);
            holding = true;
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            holdA(false);
        });
        // Workers start only once the market is really held, so no look-up runs before the
        // contention exists.
        while (!holding)
            std::this_thread::yield();
    }
    // Sized before the threads start, so each worker's reference stays valid and no two workers
    // write to the same vector.
    std::vector<std::vector<int64_t>> latencies(static_cast<size_t>(threads));
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    // Taken before the threads are created, so the run time includes starting them.
    const auto start = Clock::now();
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            std::vector<int64_t>& mine = latencies[static_cast<size_t>(t)];
            // Reserving up front avoids reallocations during the loop, which would add to the run
            // time.
            mine.reserve(kLookUpsPerThread);
            ++ready;
            // Holds early workers back until all have started, so the look-ups overlap.
            while (ready < threads)
                std::this_thread::yield();
            // A different seed per thread gives different but repeatable sequences.
            unsigned step = static_cast<unsigned>(t) * 7919u;
            for (int i = 0; i < kLookUpsPerThread; ++i) {
                step = step * 1103515245u + 12345u;
                // The low bits of such a generator repeat quickly, so they are shifted out. Thread
                // 0 first gets step 12345, then 12345 >> 8 = 48, which picks market 49.
                int market = 1 + static_cast<int>((step >> 8) % kMarkets);
                // Moves on to the next market, wrapping 50 to 1. With market 1 skipped, its draws
                // go to market 2. Ids start at 1, so a skip of 0 matches nothing.
                if (market == skip)
                    market = market % kMarkets + 1;
                const auto before = Clock::now();
                lookUp(market);
                mine.push_back(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before)
                        .count());
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    // Read before the holder is told to stop, so its sleep of a millisecond isn't counted.
    const auto end = Clock::now();
    done = true;
    if (holder.joinable())
        holder.join();

    std::vector<int64_t> all;
    for (const auto& mine : latencies)
        all.insert(all.end(), mine.begin(), mine.end());
    // With 16 threads there are 320,000 samples and the index is 316,800. nth_element puts the
    // right value there without sorting the rest.
    const size_t at = all.size() * 99 / 100;
    std::nth_element(all.begin(), all.begin() + static_cast<long>(at), all.end());
    Result result;
    result.seconds = std::chrono::duration<double>(end - start).count();
    result.lookUps = static_cast<long>(all.size());
    result.p99Nanoseconds = static_cast<double>(all[at]);
    return result;
}

// Must be called once per iteration, because it supplies the manual time. The counters keep the
// last run's values.
void report(benchmark::State& state, const Result& result)
{
    state.SetIterationTime(result.seconds);
    state.counters["lookups_per_s"] = static_cast<double>(result.lookUps) / result.seconds;
    state.counters["p99_ns"] = result.p99Nanoseconds;
}

// The client reads its configuration from HOME: give it an empty one.
std::shared_ptr<pelkBetfairNg> benchClient()
{
    useTemporaryHome();
    auto client = pelkBetfairNg::instance();
    // Each market found is locked, so it is released at once. Left locked by this thread, it would
    // block the workers.
    for (int market = 1; market <= kMarkets; ++market)
        if (pelkMarket* m = client->marketFind("bench", market, 1, true))
            m->unlock();
    return client;
}

void ours(benchmark::State& state, bool holdA)
{
    auto client = benchClient();
    const auto lookUp = [&](int market) {
        if (pelkMarket* m = client->marketFind("bench", market, 1, false))
            m->unlock();
    };
    for (auto _ : state) {
        pelkMarket* held = nullptr;
        const std::function<void(bool)> holdOurs = [&](bool take) {
            if (take)
                held = client->marketFind("holder", kHeldMarket, 1, false);
            else if (held)
                held->unlock();
        };
        // Both cases use 16 threads: 15 workers and a holder, or 16 workers. An empty function
        // tests false, so run() starts no holder.
        report(state, holdA ? run(kThreads - 1, kHeldMarket, lookUp, holdOurs)
                            : run(kThreads, 0, lookUp, std::function<void(bool)>()));
    }
}

// The cache is built anew for each row and filled outside the timed runs.
void peer(benchmark::State& state, bool holdA)
{
    PeerCache cache;
    for (int market = 1; market <= kMarkets; ++market)
        cache.add(market);
    const auto lookUp = [&](int market) {
        if (PeerMarket* m = cache.findAndLock(market))
            m->lock.unlock();
    };
    for (auto _ : state) {
        PeerMarket* held = nullptr;
        const std::function<void(bool)> holdPeer = [&](bool take) {
            if (take)
                held = cache.findAndLock(kHeldMarket);
            else if (held)
                held->lock.unlock();
        };
        report(state, holdA ? run(kThreads - 1, kHeldMarket, lookUp, holdPeer)
                            : run(kThreads, 0, lookUp, std::function<void(bool)>()));
    }
}

}  // namespace

// The work happens on other threads, so the row reports the wall time measured by run() instead of
// the library's own timing of the calling thread.
BENCHMARK_CAPTURE(ours, all, false)
    ->Name("cache_16_threads_50_markets/ours")
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(peer, all, false)
    ->Name("cache_16_threads_50_markets/peer")
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(ours, held, true)
    ->Name("cache_15_threads_while_A_held/ours")
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(peer, held, true)
    ->Name("cache_15_threads_while_A_held/peer")
    ->UseManualTime()
    ->Iterations(3);
