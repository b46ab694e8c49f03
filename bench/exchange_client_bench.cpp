// The exchange client's own CPU per paced call: 1,000 sequential getWallet
// calls against the local test exchange, paced on the client's virtual clock
// (its sleeps move the clock instead of taking real time). Manual time is
// the calling thread's CPU time (user + system) per 1,000 calls.
//
// wallet_1000_calls_cpu/ours   the client; counters split a call into
//                              pacing, head, request and reply reading
// wallet_1000_calls_cpu/peer   libcurl on one handle, RapidJSON reading the
//                              reply, same head and body, no pacing
// client_over_bare_request/ours  the client again
// client_over_bare_request/peer  a bare pooled pelkHTTPRequest making the
//                              same POST and reading the same keys
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench/support/cpu_time.h"
#include "bench/support/exchange_run.h"
#include "exchange/betfair_ng.h"
#include "exchange/ng_clock.h"
#include "exchange/throttle.h"
#include "foundation/doc/doc_document.h"
#include "net/http_request.h"
#include "tests/net/test_exchange.h"

#ifdef OV_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif

namespace {

constexpr int kCalls = 1000;
constexpr const char* kBody = R"({"wallet":"UK"})";

// The test exchange for this run, with funds in the UK wallet, and a
// logged-in client.
struct Setup : ExchangeRun {
    std::string url() const
    {
        return exchange->https() + "/exchange/account/rest/v1.0/getAccountFunds/";
    }
};

Setup* setup()
{
    static Setup* instance = [] {
        static Setup s;
        s.start("client", [](TestExchange& exchange) {
            exchange.account(R"({"funds":{"UK":{"availableToBetBalance":1000.5,"exposure":-20}}})");
        });
        return &s;
    }();
    return instance;
}

template <typename Step>
double cpuPerCall(Step step)
{
    const double start = threadCpuSeconds();
    for (int i = 0; i < kCalls; ++i)
        step();
    return (threadCpuSeconds() - start) / kCalls;
}

void BM_Client(benchmark::State& state)
{
    if (!setup()->ready(state))
        return;
    pelkBetfairNg& client = *setup()->client;
    double total = 0;
    for (auto _ : state) {
        bool failed = false;
        total = cpuPerCall([&] {
            int result = 0, code = 0;
            std::string text;
            client.getWallet(1, result, code, text);
            failed |= result != 0;
        });
        if (failed) {
            state.SkipWithError("a getWallet call failed");
            return;
        }
        state.SetIterationTime(total * kCalls);
    }
    // The parts, each timed alone on the same input.
    ngThrottle pacer;
    const double pacing = cpuPerCall([&] { pacer.waitForTimeSlot("getAccountFunds", "", 0, 0); });
    pelkHTTPRequest request;
    const double head = cpuPerCall([&] {
        client.prepareHeader(&request, false);
        request.setJSONParameter(kBody);
    });
    const std::string reply =
        R"({"availableToBetBalance":1000.5,"exposure":-20.0,"retainedCommission":0.0,)"
        R"("exposureLimit":0.0,"discountRate":0.0,"pointsBalance":0,"wallet":"UK"})";
    pelkXMLDoc document;
    document.parseJSONFromCString(reply.c_str(), static_cast<long>(reply.size()));
    const double reading =
        cpuPerCall([&] { benchmark::DoNotOptimize(pelkBetfairAccountFunds::fromReply(document)); });
    state.counters["cpu_us_per_call"] = total * 1e6;
    state.counters["pacing_us"] = pacing * 1e6;
    state.counters["head_us"] = head * 1e6;
    state.counters["reading_us"] = reading * 1e6;
    state.counters["request_us"] = (total - pacing - head - reading) * 1e6;
}

void BM_BareRequest(benchmark::State& state)
{
    Setup& s = *setup();
    if (!s.ready(state))
        return;
    pelkHTTPRequest request;
    for (auto _ : state) {
        bool failed = false;
        const double perCall = cpuPerCall([&] {
            request.clear();
            request.addRequestHeader("Accept", "application/json");
            request.addRequestHeader("X-Application", s.exchange->tradingKey());
            request.addRequestHeader("Accept-Charset", "UTF-8");
            request.addRequestHeader("Content-Type", "application/json");
            request.addRequestHeader("X-Authentication", s.token);
            request.addRequestHeader("Accept-Encoding", "gzip");
            request.setJSONParameter(kBody);
            request.getSocket()->setTimeout(2);
            failed |= !request.invokeRequest(s.url(), pelkHTTPRequest::methodPost, nullptr)
                      || !request.reply.getRootNode();
            benchmark::DoNotOptimize(pelkBetfairAccountFunds::fromReply(request.reply));
        });
        if (failed) {
            state.SkipWithError("a bare request failed");
            return;
        }
        state.counters["cpu_us_per_call"] = perCall * 1e6;
        state.SetIterationTime(perCall * kCalls);
    }
}

#ifdef OV_HAVE_CURL
void BM_Curl(benchmark::State& state)
{
    Setup& s = *setup();
    if (!s.ready(state))
        return;
    std::vector<std::string> head = s.headLines(s.exchange->tradingKey());
    head.insert(head.begin() + 2, "Accept-Charset: UTF-8");  // as the bare request sends it
    CurlPoster curl(s, s.url(), head, 2);
    const std::string& received = curl.received;
    curl.setBody(kBody);
    for (auto _ : state) {
        bool failed = false;
        const double perCall = cpuPerCall([&] {
            if (!curl.perform()) {
                failed = true;
                return;
            }
#ifdef OV_HAVE_RAPIDJSON
            rapidjson::Document doc;
            doc.Parse(received.c_str(), received.size());
            double available = 0;
            if (doc.IsObject() && doc.HasMember("availableToBetBalance")
                && doc["availableToBetBalance"].IsNumber())
                available = doc["availableToBetBalance"].GetDouble();
            benchmark::DoNotOptimize(available);
#else
            pelkXMLDoc doc;
            doc.parseJSONFromCString(received.c_str(), static_cast<long>(received.size()));
            benchmark::DoNotOptimize(pelkBetfairAccountFunds::fromReply(doc));
#endif
        });
        if (failed) {
            state.SkipWithError("a curl call failed");
            break;
        }
        state.counters["cpu_us_per_call"] = perCall * 1e6;
        state.SetIterationTime(perCall * kCalls);
    }
}
#endif

}  // namespace

BENCHMARK(BM_Client)
    ->Name("wallet_1000_calls_cpu/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#ifdef OV_HAVE_CURL
BENCHMARK(BM_Curl)
    ->Name("wallet_1000_calls_cpu/peer")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_Client)
    ->Name("client_over_bare_request/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRequest)
    ->Name("client_over_bare_request/peer")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
