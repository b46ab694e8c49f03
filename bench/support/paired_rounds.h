#pragma once
// Ours against a peer in paired rounds: each round runs our operation for a
// while, then the peer's for as long; the ratio is the median over the
// rounds of our time per operation over the peer's in the same round. A
// busy spell of the machine (or of its disk) strikes both sides of a round
// alike, where all of one side's repetitions and then all of the other's
// let it strike one side only.
//
// A benchmark of paired rounds runs one iteration (Iterations(1),
// UseManualTime()) and calls reportPaired: the entry (bench_main.cpp)
// prints its "paired_ratio" counter as the row's "ratio <name> ours/peer"
// line, under the benchmark's name.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

// The rounds of the SQLite rows, whose operations take 0.1 to 2 ms: a
// tenth of a second a side keeps the two sides of a round close in time,
// and 21 rounds let the median pass over a few struck ones.
constexpr int kPairedRounds = 21;
constexpr double kPairedRoundSeconds = 0.1;

struct PairedRounds {
    std::vector<double> oursNs;  // per operation, one a round
    std::vector<double> peerNs;

    static double median(std::vector<double> values)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const size_t half = values.size() / 2;
        return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
    }

    double ratio() const
    {
        std::vector<double> ratios;
        for (size_t r = 0; r < oursNs.size() && r < peerNs.size(); ++r)
            if (peerNs[r] > 0)
                ratios.push_back(oursNs[r] / peerNs[r]);
        return median(ratios);
    }
};

// Runs `operation` again and again for at least `seconds` (once at least);
// its mean time per call in ns. `operation` returns false to stop the
// rounds (a failure, which the caller reports).
template <typename Operation>
double timedPerCall(double seconds, Operation& operation, bool& failed)
{
    using Clock = std::chrono::steady_clock;
    const auto began = Clock::now();
    const auto until = began + std::chrono::duration<double>(seconds);
    long calls = 0;
    auto now = began;
    do {
        if (!operation()) {
            failed = true;
            break;
        }
        ++calls;
        now = Clock::now();
    } while (now < until);
    return calls > 0 ? std::chrono::duration<double, std::nano>(now - began).count()
                           / static_cast<double>(calls)
                     : 0;
}

// `rounds` rounds of `ours` then `peer`, each side for `seconds`, after one
// untimed call of each. Empty figures when a call failed.
template <typename Ours, typename Peer>
PairedRounds runPaired(int rounds, double seconds, Ours ours, Peer peer)
{
    PairedRounds out;
    if (!ours() || !peer())
        return out;
    bool failed = false;
    for (int r = 0; r < rounds && !failed; ++r) {
        out.oursNs.push_back(timedPerCall(seconds, ours, failed));
        if (!failed)
            out.peerNs.push_back(timedPerCall(seconds, peer, failed));
    }
    if (failed)
        out = PairedRounds{};
    return out;
}

// The benchmark's figures: its time is our median time per operation; the
// counters our and the peer's median microseconds per operation, the
// rounds and the paired ratio (which the entry prints as the row).
inline void reportPaired(benchmark::State& state, const PairedRounds& rounds)
{
    const double ours = PairedRounds::median(rounds.oursNs);
    state.SetIterationTime(ours / 1e9);
    state.counters["ours_us"] = ours / 1e3;
    state.counters["peer_us"] = PairedRounds::median(rounds.peerNs) / 1e3;
    state.counters["rounds"] = static_cast<double>(rounds.oursNs.size());
    state.counters["paired_ratio"] = rounds.ratio();
}
