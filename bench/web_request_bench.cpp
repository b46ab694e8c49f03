// The request object's share of one poll: a 600-byte "/getLadderPrices"
// request with a browser's 12 header lines and 12 parameters parsed, its
// parameters read, the loopback guard's check and the lookup of its path. Reports ns and
// allocations per request. No peer: no other library does this job.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/support/malloc_count.h"
#include "web/command_table.h"
#include "web/handler.h"
#include "web/loopback_guard.h"

namespace {

// These are the same twelve names, in the same order, as the query string in ladderRequest(); a
// parameter added there is read in the benchmark only if it is listed here too.
const char* const kNames[] = {"Market", "Exchange", "Market2",   "Exchange2",
                              "Runner", "Runner2",  "Full",      "Depth",
                              "Centre", "Centre2",  "Timestamp", "WindowId"};

// Builds the request text once. The request line and the seven real headers come to 497 bytes;
// each padding line adds 10, so ten of them reach 597, the loop stops, and the closing blank line
// makes 599.
std::string ladderRequest()
{
    std::string request =
        "GET /getLadderPrices?Market=1.234567890&Exchange=1&Market2=0&Exchange2=0"
        "&Runner=12345678-0&Runner2=0&Full=false&Depth=10&Centre=3.45"
        "&Centre2=0&Timestamp=1700000000123&WindowId=ab12cd34 HTTP/1.1\r\n"
        "Host: 127.0.0.1:9080\r\n"
        "Connection: keep-alive\r\n"
        "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) "
        "AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36\r\n"
        "Accept: */*\r\n"
        "Referer: http://127.0.0.1:9080/index.html\r\n"
        "Accept-Encoding: gzip, deflate, br\r\n"
        "Accept-Language: en-GB,en;q=0.9\r\n";
    while (request.size() < 596)
        request += "X-Pad: 1\r\n";
    // The empty line ends the header block, so it has to come after the padding.
    return request + "\r\n";
}

void ParseAndRead(benchmark::State& state)
{
    const std::string request = ladderRequest();
    OVHandler handler(-1);
    const OVCommandTable& table = ovCommandTable();
    // Port 9080 matches the Host and Referer lines of the request; the two must change together.
    const OVListeningPorts ports{9080, 9080};
    long calls = 0;
    // Zeroed and switched on after the request, the handler and the table exist, so their set-up
    // stays out of the count.
    allocations = 0;
    countAllocations = true;
    for (auto _ : state) {
        // The buffer is filled directly, with no socket read, and this copy is part of the
        // measured time.
        handler.requestBuffer = request;
        if (!handler.parseQueryHeader()) {
            state.SkipWithError("request refused");
            break;
        }
        // Declared inside the loop, so every pass starts with a fresh string, which the twelve
        // reads then share.
        std::string value;
        for (const char* name : kNames) {
            handler.getParameter(name, value);
            benchmark::DoNotOptimize(value.data());
        }
        benchmark::DoNotOptimize(ovCheckLoopbackRequest(
            handler.headerLines, ovIsCommandPath(handler.requestPath), ports));
        benchmark::DoNotOptimize(table.find(handler.requestPath));
        // Counts completed passes only; a refusal on the first one leaves 0, which the division
        // below tests for.
        ++calls;
    }
    countAllocations = false;
    state.counters["allocs_per_request"] =
        calls ? static_cast<double>(allocations) / static_cast<double>(calls) : 0;
    state.counters["request_bytes"] = static_cast<double>(request.size());
}
BENCHMARK(ParseAndRead);

// The loopback guard's share alone, on the passing path of the same request.
void LoopbackGuard(benchmark::State& state)
{
    OVHandler handler(-1);
    handler.requestBuffer = ladderRequest();
    // Parsed once, before counting starts, so the loop times the check alone and this early return
    // leaves counting off.
    if (!handler.parseQueryHeader()) {
        state.SkipWithError("request refused");
        return;
    }
    const OVListeningPorts ports{9080, 9080};
    long calls = 0;
    allocations = 0;
    countAllocations = true;
    for (auto _ : state) {
        // The verdict is tested on each pass, so a refusal ends the run with an error instead of
        // being timed as a pass.
        if (ovCheckLoopbackRequest(handler.headerLines, ovIsCommandPath(handler.requestPath), ports)
            != OVGuardVerdict::pass) {
            state.SkipWithError("request not passed");
            break;
        }
        ++calls;
    }
    countAllocations = false;
    state.counters["allocs_per_request"] =
        calls ? static_cast<double>(allocations) / static_cast<double>(calls) : 0;
    state.counters["header_lines"] = static_cast<double>(handler.headerLines.size());
}
BENCHMARK(LoopbackGuard);

}  // namespace
