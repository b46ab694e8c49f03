// The exchange client's own CPU per paced call: 1,000 sequential getWallet
// calls against the local test exchange, paced on the client's virtual clock
// (its sleeps move the clock instead of taking real time). Manual time is
// the calling thread's CPU time (user + system) per 1,000 calls.
//
// The client hands its pooled requests out in turn, so 1,000 calls in a row
// go over 14 connections, each idle for the 13 calls between its uses. On
// this loopback that alone doubles the CPU of any HTTPS client (libcurl and
// a bare request as well): the connection's state and the test exchange's
// thread serving it have gone cold. The rows against a peer on one handle
// therefore hold the client to one connection too; the in-turn rows compare
// the two with as many connections each.
//
// wallet_1000_calls_cpu/ours   the client on one connection; counters split
//                              a call into pacing, head, request and reply
//                              reading
// wallet_1000_calls_cpu/peer   libcurl on one handle, RapidJSON reading the
//                              reply, same head and body, no pacing
// client_over_bare_request/ours  the client again
// client_over_bare_request/peer  a bare pooled pelkHTTPRequest making the
//                              same POST and reading the same keys
// wallet_calls_in_turn_cpu/ours  the client with its whole pool
// wallet_calls_in_turn_cpu/peer  libcurl on as many handles, used in turn
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

// For its life, holds all but one of the client's pooled requests, so that
// the client's calls go over that one.
class OneConnection {
public:
    explicit OneConnection(pelkBetfairNg& client)
        : mClient(client)
    {
        while (pelkHTTPRequest* request = client.getConnection(1))
            mHeld.push_back(request);
        if (!mHeld.empty()) {
            client.releaseConnection(1, mHeld.back());
            mHeld.pop_back();
        }
    }
    OneConnection(const OneConnection&) = delete;
    OneConnection& operator=(const OneConnection&) = delete;
    ~OneConnection()
    {
        for (pelkHTTPRequest* request : mHeld)
            mClient.releaseConnection(1, request);
    }

private:
    pelkBetfairNg& mClient;
    std::vector<pelkHTTPRequest*> mHeld;
};

void clientRow(benchmark::State& state, bool oneConnection)
{
    if (!setup()->ready(state))
        return;
    pelkBetfairNg& client = *setup()->client;
    std::unique_ptr<OneConnection> narrowed;
    if (oneConnection)
        narrowed = std::make_unique<OneConnection>(client);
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
    state.counters["cpu_us_per_call"] = total * 1e6;
    if (!oneConnection)
        return;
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
    state.counters["pacing_us"] = pacing * 1e6;
    state.counters["head_us"] = head * 1e6;
    state.counters["reading_us"] = reading * 1e6;
    state.counters["request_us"] = (total - pacing - head - reading) * 1e6;
}

void BM_Client(benchmark::State& state) { clientRow(state, true); }
void BM_ClientPool(benchmark::State& state) { clientRow(state, false); }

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
// One call of the peer: a post on `curl`, the reply read as the client reads it.
bool curlCall(CurlPoster& curl)
{
    if (!curl.perform())
        return false;
    const std::string& received = curl.received;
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
    return true;
}

// The peer on `handles` handles, used in turn.
void curlRow(benchmark::State& state, int handles)
{
    Setup& s = *setup();
    if (!s.ready(state))
        return;
    std::vector<std::string> head = s.headLines(s.exchange->tradingKey());
    head.insert(head.begin() + 2, "Accept-Charset: UTF-8");  // as the bare request sends it
    std::vector<std::unique_ptr<CurlPoster>> posters;
    for (int i = 0; i < handles; ++i) {
        posters.push_back(std::make_unique<CurlPoster>(s, s.url(), head, 2));
        posters.back()->setBody(kBody);
    }
    size_t turn = 0;
    for (auto _ : state) {
        bool failed = false;
        const double perCall = cpuPerCall([&] {
            failed |= !curlCall(*posters[turn]);
            turn = (turn + 1) % posters.size();
        });
        if (failed) {
            state.SkipWithError("a curl call failed");
            break;
        }
        state.counters["cpu_us_per_call"] = perCall * 1e6;
        state.SetIterationTime(perCall * kCalls);
    }
}

void BM_Curl(benchmark::State& state) { curlRow(state, 1); }
void BM_CurlInTurn(benchmark::State& state) { curlRow(state, pelkBetfairNg::kPoolSize); }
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
BENCHMARK(BM_ClientPool)
    ->Name("wallet_calls_in_turn_cpu/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#ifdef OV_HAVE_CURL
BENCHMARK(BM_CurlInTurn)
    ->Name("wallet_calls_in_turn_cpu/peer")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#endif
