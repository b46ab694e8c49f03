// The cost of a trace line that its level filters out and of one that is
// written, and of reading an exchange date, each against the plain code a
// developer would write instead.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>

#include "foundation/clock.h"
#include "foundation/timetext.h"
#include "foundation/trace.h"

namespace {

const std::string kExchangeDate = "2020-11-06T08:49:37.000Z";

// Trace files go to a fresh temporary directory, never to the user's own.
const std::string& scratchDirectory()
{
    // Never destroyed: the clean-up at exit still reads it.
    static const std::string* const directory = [] {
        char pattern[] = "/tmp/ovsrv-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        return new std::string(pattern);
    }();
    static const bool cleanUp = std::atexit([] { std::filesystem::remove_all(*directory); }) == 0;
    (void)cleanUp;
    return *directory;
}

void filteredTraceLine(benchmark::State& state)
{
    gTrace.init(3, (scratchDirectory() + "/OVEAudit.txt").c_str());
    int64_t i = 0;
    for (auto _ : state) {
        if (gTrace.beginLine(5))
            gTrace << "getPrices " << ++i << " ms" << std::endl;
    }
    benchmark::DoNotOptimize(i);
}

// The peer: a level in a plain integer guarding an output file stream.
int gPeerLevel = 3;
int gPeerWriteLevel = 5;
std::ofstream& peerStream()
{
    static std::ofstream* const stream = new std::ofstream(scratchDirectory() + "/peer.txt");
    return *stream;
}

void filteredPeerLine(benchmark::State& state)
{
    std::ofstream& out = peerStream();
    int64_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gPeerLevel);
        if (5 <= gPeerLevel)
            out << "getPrices " << ++i << " ms" << std::endl;
    }
    benchmark::DoNotOptimize(i);
}

void writtenTraceLine(benchmark::State& state)
{
    gTrace.init(5, (scratchDirectory() + "/OVEAudit.txt").c_str());
    int64_t i = 0;
    for (auto _ : state) {
        if (gTrace.beginLine(5))
            gTrace << "getPrices " << ++i << " ms" << std::endl;
    }
}

// The peer writes the same prefix and text straight on a locked stream.
void writtenPeerLine(benchmark::State& state)
{
    static std::mutex lock;
    std::ofstream& out = peerStream();
    int64_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gPeerWriteLevel);
        if (5 <= gPeerWriteLevel) {
            std::lock_guard hold(lock);
            out << TimeToHHMMSS(pelkClock::now()) << " [" << static_cast<int64_t>(pthread_self())
                << "] "
                << "getPrices " << ++i << " ms" << std::endl;
        }
    }
}

void exchangeDate(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(AsTime_tFromUTCDate(kExchangeDate));
}

void exchangeDateStrptime(benchmark::State& state)
{
    for (auto _ : state) {
        tm fields{};
        strptime(kExchangeDate.c_str(), "%Y-%m-%dT%H:%M:%S", &fields);
        benchmark::DoNotOptimize(timegm(&fields));
    }
}

void isoDate(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parseDate(kExchangeDate));
}

// The peer checks the shape with the standard regular expression first.
void isoDateRegex(benchmark::State& state)
{
    static const std::regex shape("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}.*");
    for (auto _ : state) {
        time_t t = 0;
        if (std::regex_match(kExchangeDate, shape)) {
            tm fields{};
            strptime(kExchangeDate.c_str(), "%Y-%m-%dT%H:%M:%S", &fields);
            t = timegm(&fields);
        }
        benchmark::DoNotOptimize(t);
    }
}

}  // namespace

BENCHMARK(filteredTraceLine)->Name("filtered_trace_line/ours");
BENCHMARK(filteredPeerLine)->Name("filtered_trace_line/peer");
BENCHMARK(writtenTraceLine)->Name("written_trace_line/ours");
BENCHMARK(writtenPeerLine)->Name("written_trace_line/peer");
BENCHMARK(exchangeDate)->Name("exchange_date/ours");
BENCHMARK(exchangeDateStrptime)->Name("exchange_date/peer");
BENCHMARK(isoDate)->Name("iso_date_checked/ours");
BENCHMARK(isoDateRegex)->Name("iso_date_checked/peer");
