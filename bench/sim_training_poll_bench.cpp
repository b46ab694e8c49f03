// One training-mode price poll of a followed market against the local test
// exchange: the listMarketBook round trip, the reply parsed, read into book
// records and copied into the market with the user's waiting simulated
// stakes added, then the simulator's status pass over 200 waiting bets (20
// runners, 10 levels a side, every bet queued far behind so none fills).
// Pacing runs on the client's virtual clock, whose every sleep still takes
// a real pause of 1 ms (two a poll here); the CPU time of the polling
// thread leaves those out, and the exchange's own time with them.
//
// training_poll/ours  the poll; counters: ms per poll (wall), the polling
//                     thread's CPU per poll, the status pass alone (sim_ms,
//                     timed apart on the same market), its share of the
//                     poll's CPU and of the 200 ms pacing interval of
//                     listMarketBook (5 calls a second per market)
// training_poll/peer  libcurl on one handle posting the same body with the
//                     same head, and RapidJSON parsing the reply: the floor
//                     of fetching and reading the book, with no copy and no
//                     simulator
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/app.h"
#include "market/bet_tools.h"
#include "bench/support/cpu_time.h"
#include "bench/support/exchange_run.h"
#include "exchange/market_poller.h"
#include "market/market.h"
#include "market/market_services.h"
#include "sim/simulator.h"

#ifdef OV_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif

namespace {

constexpr int kMarket = 950;
constexpr int kRunners = 20;
constexpr int kLevels = 10;
constexpr int kWaiting = 200;
constexpr double kIntervalMs = 200;  // listMarketBook: 5 calls a second
constexpr double kDeep = 1e6;

std::string price(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string levels(double start, double step, double size)
{
    std::string text = "[";
    for (int level = 0; level < kLevels; ++level)
        text += (level ? "," : "") + std::string("{\"price\":") + price(start + step * level)
                + ",\"size\":" + price(size) + "}";
    return text + "]";
}

// Backs to lay from 2.02 up and offers to back from 2.0 down, each deep.
std::string marketJson()
{
    std::string runners;
    for (int r = 0; r < kRunners; ++r)
        runners += (r ? "," : "") + std::string("{\"selectionId\":") + std::to_string(100 + r)
                   + ",\"ex\":{\"availableToBack\":" + levels(2.0, -0.02, kDeep)
                   + ",\"availableToLay\":" + levels(2.02, 0.02, kDeep)
                   + ",\"tradedVolume\":" + levels(2.0, 0.02, 100) + "}}";
    return R"({"load":[{"marketId":"1.950","catalogue":{"eventType":{"id":"1","name":"Soccer"}},)"
           R"("book":{"runners":[)"
           + runners + "]}}]}";
}

struct Setup : ExchangeRun {
    pelkMarket* market = nullptr;
    std::string body;

    bool prepare()
    {
        if (!start("sim_poll", [](TestExchange& exchange) { exchange.markets(marketJson()); }))
            return false;
        simulator::instance();
        gApp.setTrainingWallet(1e9);
        std::string mode = "training";
        if (!gApp.setOperatingMode(mode).empty())
            return fail("training mode refused");
        market = client->marketFind("bench", kMarket, 1, true);
        if (!market || market->getMarket() != 0)
            return fail("the market did not load");
        market->unlock("bench");
        if (market->getPrices() != 0)
            return fail("no book");
        // Backs wait behind the deep offers to lay, lays behind those to back.
        for (int i = 0; i < kWaiting; ++i) {
            pelkBetTools tool;
            const bool lay = (i / kRunners) % 2 == 1;
            tool.mMarketId = kMarket;
            tool.mExchangeId = 1;
            tool.mSelectionId = std::to_string(100 + i % kRunners) + "-0";
            tool.mSide = lay ? 1 : 0;
            tool.mPrice = lay ? 2.0 - 0.02 * (i % kLevels) : 2.02 + 0.02 * (i % kLevels);
            tool.mStake = 2;
            tool.mPersistence = 1;
            if (!simulator::instance()->placeBet(&tool) || tool.mPlacedSizeMatched != 0)
                return fail("a bet was not left waiting");
        }
        body = client->bookPoller(kMarket, 1, true)->requestBody(true);
        return true;
    }
};

Setup* setup()
{
    static Setup* instance = [] {
        static Setup s;
        s.prepare();
        return &s;
    }();
    return instance;
}

template <typename Step>
double millisecondsPer(int times, Step step)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i)
        step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count()
           / times;
}

void BM_Poll(benchmark::State& state)
{
    Setup& s = *setup();
    if (!s.ready(state))
        return;
    bool failed = false;
    for (auto _ : state)
        failed |= s.market->getPrices() != 0;
    if (failed) {
        state.SkipWithError("a poll failed");
        return;
    }
    const int connections = s.exchange->stat("connections");
    const double cpuStart = threadCpuSeconds();
    const double pollMs = millisecondsPer(50, [&] { s.market->getPrices(); });
    const double pollCpuMs = (threadCpuSeconds() - cpuStart) * 1000 / 50;
    state.counters["connections_per_poll"] = (s.exchange->stat("connections") - connections) / 50.0;
    const double simMs =
        millisecondsPer(200, [&] { pelkMarketServices::simulatedBetStatus(*s.market->bets); });
    state.counters["ms_per_poll"] = pollMs;
    state.counters["sim_ms"] = simMs;
    state.counters["cpu_ms_per_poll"] = pollCpuMs;
    state.counters["sim_share_of_poll_cpu"] = simMs / pollCpuMs;
    state.counters["sim_share_of_interval"] = simMs / kIntervalMs;
}

#ifdef OV_HAVE_CURL
void BM_Curl(benchmark::State& state)
{
    Setup& s = *setup();
    if (!s.ready(state))
        return;
    CurlPoster curl(s, s.exchange->https() + "/exchange/betting/rest/v1.0/listMarketBook/",
                    s.headLines(s.exchange->trainingKey()), 3);
    const std::string& received = curl.received;
    curl.setBody(s.body.c_str());
    bool failed = false;
    for (auto _ : state) {
        if (!curl.perform()) {
            failed = true;
            break;
        }
#ifdef OV_HAVE_RAPIDJSON
        rapidjson::Document doc;
        doc.Parse(received.c_str(), received.size());
        failed |= !doc.IsArray() || doc.Empty();
        benchmark::DoNotOptimize(doc);
#else
        benchmark::DoNotOptimize(received);
#endif
    }
    if (failed)
        state.SkipWithError("a curl call failed");
}
#endif

}  // namespace

BENCHMARK(BM_Poll)->Name("training_poll/ours")->Unit(benchmark::kMillisecond);
#ifdef OV_HAVE_CURL
BENCHMARK(BM_Curl)->Name("training_poll/peer")->Unit(benchmark::kMillisecond);
#endif
