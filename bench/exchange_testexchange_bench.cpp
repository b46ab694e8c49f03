// The test exchange alone, the yardstick for the benchmarks that run
// against it: round trips per second of listMarketBook for one market of 40
// runners with full ladders (all offers and traded volume), gzipped, on one
// kept-alive TLS connection of our HTTP client, the market quiet between
// polls (the exchange then answers from the reply it keeps). The peer is
// what a test would use instead of a stateful exchange: the same reply
// bytes canned as a script of the same server, so the ratio is the cost of
// routing, session checks and state look-ups per call.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/support/exchange_process.h"
#include "net/http_request.h"

namespace {

constexpr int kCalls = 300;
constexpr int kRunners = 40;
const std::string kMarket = "1.999000001";

std::string field(const std::string& json, const std::string& name)
{
    const std::string key = "\"" + name + "\": \"";
    const size_t at = json.find(key);
    return at == std::string::npos
               ? ""
               : json.substr(at + key.size(), json.find('"', at + key.size()) - at - key.size());
}

// A market of 40 runners, each with 30 levels a side and 120 traded prices.
std::string marketJson()
{
    std::string runners;
    for (int r = 0; r < kRunners; ++r) {
        auto levels = [r](int count, double from, double step) {
            std::string out;
            for (int i = 0; i < count; ++i)
                out += std::string(i ? "," : "") + "{\"price\":" + std::to_string(from + step * i)
                       + ",\"size\":" + std::to_string(10.0 + (r * 7 + i * 13) % 500) + "}";
            return out;
        };
        runners += std::string(r ? "," : "") + "{\"selectionId\":" + std::to_string(1000 + r)
                   + ",\"ex\":{\"availableToBack\":[" + levels(30, 5.0, -0.1)
                   + "],\"availableToLay\":[" + levels(30, 5.1, 0.1) + "],\"tradedVolume\":["
                   + levels(120, 2.0, 0.05) + "]}}";
    }
    return "{\"load\":[{\"marketId\":\"" + kMarket + "\",\"book\":{\"runners\":[" + runners
           + "]}}]}";
}

struct Exchange : ExchangeProcess {
    std::string https;
    std::string key;
    std::string token;

    bool start()
    {
        if (!launch("testexchange").empty())
            return false;
        const std::string instance = control("POST", "/instances", "{}");
        const std::string id =
            std::to_string(std::atoi(instance.c_str() + instance.find("\"id\": ") + 6));
        https =
            "https://localhost:"
            + std::to_string(std::atoi(instance.c_str() + instance.find("\"https_port\": ") + 14));
        key = field(instance, "trading_key");
        if (control("POST", "/instances/" + id + "/markets", marketJson()).find(kMarket)
            == std::string::npos)
            return false;
        pelkHTTPRequest login;
        login.addRequestHeader("X-Application", key);
        login.setParameter("username", field(instance, "user"));
        login.setParameter("password", field(instance, "password"));
        if (!login.invokeRequest(https + "/api/login", pelkHTTPRequest::methodPost, nullptr))
            return false;
        token = login.reply.find("//token")->getValue();
        // The peer: the same reply, canned, gzipped once.
        pelkHTTPRequest plain;
        if (!book(plain, "/exchange/betting/rest/v1.0/listMarketBook/", false))
            return false;
        std::ofstream(dir + "/book.json") << plain.replyText;
        return !token.empty()
               && control("POST", "/instances/" + id + "/scripts",
                          "{\"path\":\"/canned/listMarketBook/\",\"body_file\":\"" + dir
                              + "/book.json\",\"gzip\":true}")
                      == "{\"ok\":true}";
    }

    bool book(pelkHTTPRequest& request, const std::string& path, bool gzip) const
    {
        request.clear();
        request.addRequestHeader("Accept", "application/json");
        request.addRequestHeader("X-Application", key);
        request.addRequestHeader("X-Authentication", token);
        request.addRequestHeader("Content-Type", "application/json");
        if (gzip)
            request.addRequestHeader("Accept-Encoding", "gzip");
        request.setJSONParameter(
            "{\"marketIds\": [\"" + kMarket
            + "\"], \"priceProjection\": { \"priceData\":[ \"EX_ALL_OFFERS\",\"EX_TRADED\" ], "
              "\"virtualise\": true }, \"orderProjection\": \"ALL\", \"matchProjection\": "
              "\"NO_ROLLUP\" }");
        request.getSocket()->setTimeout(10);
        return request.invokeRequest(https + path, pelkHTTPRequest::methodPost, nullptr)
               && request.getHttpStatus() == 200 && request.reply.getRootNode() != nullptr;
    }
};

Exchange* exchange()
{
    static Exchange* started = [] {
        static Exchange one;
        return one.start() ? &one : nullptr;
    }();
    return started;
}

void roundTrips(benchmark::State& state, const std::string& path)
{
    Exchange* server = exchange();
    if (!server) {
        state.SkipWithError("the test exchange did not start");
        return;
    }
    pelkHTTPRequest request;  // one connection, kept alive
    double seconds = 0;
    int calls = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i)
            if (!server->book(request, path, true)) {
                state.SkipWithError("a call failed");
                return;
            }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        calls += kCalls;
    }
    state.counters["round_trips_per_s"] = calls / seconds;
    state.SetIterationTime(seconds / static_cast<double>(state.iterations()));
}

void BM_BookOurs(benchmark::State& state)
{
    roundTrips(state, "/exchange/betting/rest/v1.0/listMarketBook/");
}

void BM_BookPeer(benchmark::State& state) { roundTrips(state, "/canned/listMarketBook/"); }

}  // namespace

// Manual time: the wall time of 300 round trips.
BENCHMARK(BM_BookOurs)
    ->Name("book_40_runners_300_calls/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BookPeer)
    ->Name("book_40_runners_300_calls/peer")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
