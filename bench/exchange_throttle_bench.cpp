// Call pacing against the pacer a user would write instead: one std::mutex
// over a table of next free slots (global and per market and operation),
// each caller booking the later of the two and sleeping until it.
//
// Cost/<side>: CPU time per paced call on the client's virtual clock
//   (manual time = the calling thread's CPU time; sleeps cost nothing).
// Accuracy/<side>: eight threads over ten market numbers for ten seconds on
//   the real clock (OV_PACE_SECONDS overrides); manual time = CPU time of
//   the process per grant; counters give the grants per second overall and
//   per market and operation, and the spread of the gaps.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "exchange/ng_clock.h"
#include "exchange/throttle.h"

namespace {

// Drives two pacers with the same stream of step numbers and compares their cost and the spacing
// of their grants. paceStep turns a step into a market, an operation and an interval in
// milliseconds and hands them to a callable that blocks and returns the granted time. runCost
// calls it from one thread, runAccuracy from eight, then sorts the grants into gaps. The
// ngThrottle callables drop the interval, which only SlotTablePacer takes from kMix. The cost runs
// must put ngClock on virtual time first and back on real time afterwards.
constexpr uint64_t kGlobalInterval = 33;

struct PacedOperation {
    const char* name;
    uint64_t interval;  // per market number from 1 up
};
const PacedOperation kMix[] = {
    {"listMarketBook", 200}, {"updateOrders", 100}, {"listMarketCatalogue", 200}};

// Market 0 gets 50 ms whatever the operation: listMarketBook is spaced 200 ms on market 3 but 50
// ms on market 0.
uint64_t intervalOf(const PacedOperation& operation, long market)
{
    return market < 1 ? 50 : operation.interval;
}

// The thread clock counts the caller alone, the process clock sums all threads; time spent asleep
// adds to neither.
double cpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct RealClock {
    static uint64_t now()
    {
        using namespace std::chrono;
        return static_cast<uint64_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    static void sleepUntil(uint64_t at)
    {
        // Rebuilds the time point from the same steady epoch now() counts from; a slot already
        // past returns at once.
        std::this_thread::sleep_until(
            std::chrono::steady_clock::time_point(std::chrono::milliseconds(at)));
    }
};

struct VirtualClock {
    static uint64_t now() { return ngClock::nowMilliseconds(); }
    static void sleepUntil(uint64_t at)
    {
        // Read once and compared first, because the unsigned difference would wrap for a slot
        // already past. The break is in microseconds: 200 ms becomes 200,000.
        const uint64_t current = now();
        if (at > current)
            ngClock::takeABreak(0, static_cast<int>((at - current) * 1000));
    }
};

template <class Clock>
class SlotTablePacer {
public:
    uint64_t waitForTimeSlot(const std::string& operation, long market, uint64_t interval)
    {
        uint64_t slot;
        {
            // Covers only the booking. The sleep comes after the release, so other threads can
            // book later slots meanwhile.
            std::lock_guard guard(mLock);
            // A key seen for the first time starts at 0, which never wins the maximum below.
            uint64_t& nextOfKey = mNext[{market, operation}];
            // With the clock at 1000, the global slot at 1033 and the key's at 1200, the slot is
            // 1200; the next global slot is then 1233 and the key's 1400 for a 200 ms interval.
            slot = std::max({Clock::now(), mNextGlobal, nextOfKey});
            mNextGlobal = slot + kGlobalInterval;
            nextOfKey = slot + interval;
        }
        Clock::sleepUntil(slot);
        // The booked time, not the moment the thread woke.
        return slot;
    }

private:
    std::mutex mLock;
    uint64_t mNextGlobal = 0;
    std::map<std::pair<long, std::string>, uint64_t> mNext;
};

// One paced call of the mix; `step` picks the market and operation.
template <class Pace>
uint64_t paceStep(Pace& pace, unsigned step)
{
    // 11 markets and 3 operations share no factor, so 33 steps in a row meet each pair once, and
    // step % 33 identifies the pair.
    const long market = static_cast<long>(step % 11);  // 0: calls about no market
    const PacedOperation& operation = kMix[step % std::size(kMix)];
    return pace(operation.name, market, intervalOf(operation, market));
}

template <class Pace>
void runCost(benchmark::State& state, Pace pace)
{
    unsigned step = 0;
    for (auto _ : state) {
        const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        benchmark::DoNotOptimize(paceStep(pace, step++));
        state.SetIterationTime(cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start);
    }
}

void BM_Cost_ours(benchmark::State& state)
{
    ngClock::useVirtualTime();
    ngThrottle throttle;
    runCost(state, [&](const char* operation, long market, uint64_t) {
        return throttle.waitForTimeSlot(operation, "", 0, market);
    });
    ngClock::useRealTime();
}

void BM_Cost_peer(benchmark::State& state)
{
    ngClock::useVirtualTime();
    SlotTablePacer<VirtualClock> pacer;
    runCost(state, [&](const char* operation, long market, uint64_t interval) {
        return pacer.waitForTimeSlot(operation, market, interval);
    });
    ngClock::useRealTime();
}

struct Grant {
    uint64_t at;
    unsigned key;  // step % 33: market and operation together
};

// Sorts its own copy, since threads may record grants out of order and an unsigned difference
// would wrap. Times 133, 100, 200 give gaps 33 and 67; fewer than two times give none.
std::vector<uint64_t> gapsOf(std::vector<uint64_t> times)
{
    std::sort(times.begin(), times.end());
    std::vector<uint64_t> gaps;
    for (size_t i = 1; i < times.size(); ++i)
        gaps.push_back(times[i] - times[i - 1]);
    return gaps;
}

template <class Pace>
void runAccuracy(benchmark::State& state, Pace pace)
{
    const char* seconds = std::getenv("OV_PACE_SECONDS");
    const double duration = seconds ? std::atof(seconds) : 10.0;
    for (auto _ : state) {
        std::mutex lock;
        std::vector<Grant> grants;
        const double cpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(duration);
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                // A stride of 7 shares no factor with 33, so a thread visits every key before
                // repeating one. The end is checked only before a call, so a wait under way may
                // finish after it and still count.
                for (unsigned step = t; std::chrono::steady_clock::now() < end; step += 7) {
                    const uint64_t at = paceStep(pace, step);
                    // Taken after the wait, so recording does not hold up the pacing of other
                    // threads.
                    std::lock_guard guard(lock);
                    grants.push_back({at, step % 33});
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;

        std::vector<uint64_t> all;
        std::map<unsigned, std::vector<uint64_t>> byKey;
        for (const Grant& grant : grants) {
            all.push_back(grant.at);
            byKey[grant.key].push_back(grant.at);
        }
        const std::vector<uint64_t> gaps = gapsOf(all);
        double keyRateMax = 0;
        // Keeps this largest value if no key was granted twice.
        uint64_t keyGapMin = ~0ull;
        for (const auto& [key, times] : byKey) {
            keyRateMax = std::max(keyRateMax, static_cast<double>(times.size()) / duration);
            for (uint64_t gap : gapsOf(times))
                keyGapMin = std::min(keyGapMin, gap);
        }
        // At least 1, so that a run without grants does not divide by zero.
        const size_t n = std::max<size_t>(grants.size(), 1);
        state.SetIterationTime(cpu / static_cast<double>(n));
        state.counters["grants_per_s"] = static_cast<double>(grants.size()) / duration;
        state.counters["key_grants_per_s_max"] = keyRateMax;
        state.counters["key_gap_min_ms"] = static_cast<double>(keyGapMin);
        state.counters["cpu_us_per_grant"] = cpu * 1e6 / static_cast<double>(n);
        // Fewer than two grants leave no gaps to index, and the gap counters are then left out.
        if (!gaps.empty()) {
            std::vector<uint64_t> sorted = gaps;
            std::sort(sorted.begin(), sorted.end());
            double sum = 0;
            for (uint64_t gap : gaps)
                sum += static_cast<double>(gap);
            state.counters["gap_min_ms"] = static_cast<double>(sorted.front());
            state.counters["gap_median_ms"] = static_cast<double>(sorted[sorted.size() / 2]);
            // For 300 gaps this is index 297; for 50 it is 49, the largest gap.
            state.counters["gap_p99_ms"] = static_cast<double>(sorted[sorted.size() * 99 / 100]);
            state.counters["gap_max_ms"] = static_cast<double>(sorted.back());
            state.counters["gap_mean_ms"] = sum / static_cast<double>(gaps.size());
        }
    }
}

void BM_Accuracy_ours(benchmark::State& state)
{
    ngClock::useRealTime();
    ngThrottle throttle;
    runAccuracy(state, [&](const char* operation, long market, uint64_t) {
        return throttle.waitForTimeSlot(operation, "", 0, market);
    });
}

void BM_Accuracy_peer(benchmark::State& state)
{
    SlotTablePacer<RealClock> pacer;
    runAccuracy(state, [&](const char* operation, long market, uint64_t interval) {
        return pacer.waitForTimeSlot(operation, market, interval);
    });
}

}  // namespace

BENCHMARK(BM_Cost_ours)
    ->Name("Cost/ours")
    ->UseManualTime()
    ->Iterations(1500)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cost_peer)
    ->Name("Cost/peer")
    ->UseManualTime()
    ->Iterations(1500)
    ->Unit(benchmark::kMicrosecond);
// One iteration is a whole run. The reported time is only CPU per grant, so a count chosen from it
// would repeat the run many times.
BENCHMARK(BM_Accuracy_ours)
    ->Name("Accuracy/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Accuracy_peer)
    ->Name("Accuracy/peer")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);
