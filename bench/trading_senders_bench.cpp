// Burst of placements through the order rings and their sender threads,
// against the scripted exchange answering every call after 20 ms.
//
// burst_500/markets:1   500 placeBet calls from 4 threads on one market,
//     queued as the tools tick queues them (market and store locks held).
//     Manual time: from the first queueing to the last result. Counters:
//     calls (exchange calls made; 9 is the floor at 60 a call),
//     peak_threads (sender runs live at once), ms_to_last_result.
// burst_500/markets:10  the same with ten markets interleaved: a batch
//     never mixes markets, so the calls follow the interleaving.
// There is no peer to compare with: the figures are reported as they are.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "market/bet_tools.h"
#include "trading/order_senders.h"
#include "trading/sender_runs.h"
#include "trading/sender_starter.h"
#include "trading/store_locks.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "tests/trading/order_fake.h"

namespace {

constexpr int kPlacements = 500;
constexpr int kThreads = 4;
constexpr int kFirstMarket = 7000;

std::vector<std::shared_ptr<pelkMarket>> followMarkets(int count)
{
    std::vector<std::shared_ptr<pelkMarket>> markets;
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    for (int i = 0; i < count; ++i) {
        pelkMarket* market = client->marketFind("bench", kFirstMarket + i, 1, true);
        market->runners["11-0"].set_selectionId("11-0");
        markets.push_back(market->keepAlive());
        market->unlock();
    }
    return markets;
}

void queuePlacement(pelkMarket& market, int index)
{
    auto tool = std::make_shared<pelkBetTools>();
    tool->mMarketId = market.marketId;
    tool->mExchangeId = market.exchangeId;
    tool->mSelectionId = "11-0";
    tool->mSide = 0;
    tool->mPrice = 2.0 + 0.02 * (index % 50);
    tool->mStake = 5;
    tool->mPlacePending = true;
    tool->mPlaceRequested = 1;
    market.lock();
    {
        OVStoreLocks locks(market);
        market.addTool(tool);
        tool->placeBet();
    }
    market.unlock();
}

void BM_burst(benchmark::State& state)
{
    const int marketCount = static_cast<int>(state.range(0));
    ovInstallOrderSenders();
    setSenderStarter(nullptr);
    order_fake::OrderFake& fake = order_fake::OrderFake::install();
    const std::vector<std::shared_ptr<pelkMarket>> markets = followMarkets(marketCount);

    double calls = 0;
    double peak = 0;
    double milliseconds = 0;
    for (auto _ : state) {
        order_fake::OrderFake::install();
        fake.delay(std::chrono::milliseconds(20));
        OVSenderRuns::resetPeak();
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> producers;
        for (int t = 0; t < kThreads; ++t)
            producers.emplace_back([&, t] {
                for (int i = t; i < kPlacements; i += kThreads)
                    queuePlacement(*markets[i % marketCount], i);
            });
        for (std::thread& producer : producers)
            producer.join();
        if (!OVSenderRuns::waitIdle(std::chrono::seconds(120))) {
            state.SkipWithError("sender runs did not go idle");
            break;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        calls += fake.calls(order_fake::Call::place);
        peak += OVSenderRuns::peak();
        milliseconds += elapsed.count() * 1000;
        for (const std::shared_ptr<pelkMarket>& market : markets)
            market->cancelTools();
    }
    const double runs = static_cast<double>(state.iterations());
    if (runs > 0) {
        state.counters["calls"] = calls / runs;
        state.counters["peak_threads"] = peak / runs;
        state.counters["ms_to_last_result"] = milliseconds / runs;
        std::printf("burst of %d placements, %d thread(s), %d market(s), 20 ms a call: "
                    "%.1f exchange calls, %.1f sender runs live at most, %.1f ms to the last "
                    "result\n",
                    kPlacements, kThreads, marketCount, calls / runs, peak / runs,
                    milliseconds / runs);
    }
    order_fake::OrderFake::uninstall();
}

}  // namespace

BENCHMARK(BM_burst)
    ->Name("burst_500")
    ->ArgName("markets")
    ->Arg(1)
    ->Arg(10)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
