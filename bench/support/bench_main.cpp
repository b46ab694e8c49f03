// Benchmark entry: runs every benchmark, then prints the ratio of each pair
// named "<case>/ours" and "<case>/peer" (our time over the peer's time; below
// 1 means we are faster). A case run with repetitions is compared by the
// median of its repetitions. A benchmark of paired rounds
// (support/paired_rounds.h) is its own row: its "paired_ratio" counter,
// under its name.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal: a file or pipe (make bench's logs) gets
    // plain lines.
    RatioReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A side that failed has no time to compare: its pair prints no ratio.
            if (run.iterations == 0 || run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            if (const auto paired = run.counters.find("paired_ratio");
                paired != run.counters.end()) {
                if (paired->second.value > 0)
                    mPaired[run.run_name.function_name] = paired->second.value;
                continue;
            }
            const std::string name = run.run_name.str();
            for (const char* side : {"/ours", "/peer"}) {
                const auto at = name.find(side);
                if (at == std::string::npos)
                    continue;
                std::string key = name.substr(0, at) + name.substr(at + 5);
                if (median)
                    mMedians.insert(key + side);
                else if (mMedians.count(key + side))
                    continue;  // a repetition: the median stands for them
                (side[1] == 'o' ? mOurs : mPeers)[key] = run.GetAdjustedRealTime();
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [key, ours] : mOurs) {
            const auto peer = mPeers.find(key);
            if (peer != mPeers.end() && peer->second > 0)
                std::printf("ratio %-50s ours/peer = %.3f\n", key.c_str(), ours / peer->second);
        }
        for (const auto& [key, ratio] : mPaired)
            std::printf("ratio %-50s ours/peer = %.3f\n", key.c_str(), ratio);
    }

private:
    std::map<std::string, double> mOurs;
    std::map<std::string, double> mPeers;
    std::map<std::string, double> mPaired;  // by benchmark name
    std::set<std::string> mMedians;         // "<case>/<side>" compared by median
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
