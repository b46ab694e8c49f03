// The bets views of a market with 2,000 bets over 20 runners, 50
// instructions with tools and 50 bets in progress: the standalone bets
// reply, and one ladder's bets in full and as a delta with nothing changed;
// and the bets text an event poll embeds for a market of 40 runners.
// No peer exists: each time is printed as a share of the book poll interval
// at the default pacing (7 calls a second), with the reply's size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/app.h"
#include "market/bet_tools.h"
#include "bench/support/temporary_home.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "market/market_bets.h"

namespace {

constexpr double kPollIntervalUs = 1e6 / 7;
constexpr int kMarket = 52;
constexpr int kRunners = 20;

std::shared_ptr<pelkBetfairNg> benchClient()
{
    useTemporaryHome();
    return pelkBetfairNg::instance();
}

std::string runnerKey(int r) { return std::to_string(100 + r) + "-0"; }

pelkMarket* fillMarket(pelkBetfairNg& client)
{
    pelkMarket* market = client.marketFind("bench", kMarket, 1, true);
    if (!market->bets->betsById.empty())
        return market;
    market->set_mName("Bench race");
    market->numberOfWinners = 1;
    market->inPlayText = "false";
    for (int r = 0; r < kRunners; ++r) {
        market->displayOrder[r] = runnerKey(r);
        market->runners[runnerKey(r)].name.store("Runner " + std::to_string(r));
    }
    for (int i = 1; i <= 2000; ++i) {
        pelkBet& bet = *market->betCreate(i);
        bet.apiCalls = pelkBet::kOwnBetMark;
        bet.selectionId = runnerKey(i % kRunners);
        bet.betType = i % 2;
        bet.price = 2.0 + (i % 50) * 0.02;
        bet.averagePriceMatched = bet.price;
        bet.status = 3 + i % 3;  // matched, unmatched, partly matched
        bet.matchedSize = bet.status == 4 ? 0 : 5;
        bet.unmatchedSize = bet.status == 3 ? 0 : 7;
        if (bet.matchedSize > 0)
            market->bets->matchesByTime.emplace(i, i);
    }
    for (int i = 0; i < 50; ++i) {
        auto tool = std::make_shared<pelkBetTools>();
        tool->mSelectionId = runnerKey(i % kRunners);
        tool->mStopLoss = i % 2 == 0;
        tool->mChaser = i % 2 == 1;
        tool->mStake = 4;
        tool->mPrice = 3;
        tool->mStopLossPrice = 2.5;
        tool->mStopLossStake = 4;
        market->addTool(tool);
        auto* entry = new pelkBetsInProgress(true);
        entry->selectionId = runnerKey(i % kRunners);
        entry->size = 3;
        entry->price = 4;
        market->bets->addInProgress(entry);
    }
    market->ladders[0].putRunner(runnerKey(0), "Runner 0", "");
    return market;
}

void report(benchmark::State& state, double us, std::size_t bytes)
{
    state.counters["us_per_reply"] = us;
    state.counters["poll_share_pct"] = 100 * us / kPollIntervalUs;
    state.counters["bytes"] = static_cast<double>(bytes);
}

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

void BM_GetBets(benchmark::State& state)
{
    const auto client = benchClient();
    fillMarket(*client)->unlock();
    std::size_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::string reply = gApp.getBets(std::to_string(kMarket), "1", nullptr);
        bytes = reply.size();
        benchmark::DoNotOptimize(reply.data());
    }
    report(state, since(start) / static_cast<double>(state.iterations()), bytes);
}
BENCHMARK(BM_GetBets);

void BM_LadderBets(benchmark::State& state)
{
    const bool delta = state.range(0) != 0;
    const auto client = benchClient();
    pelkMarket* market = fillMarket(*client);
    std::size_t bytes = 0;
    gApp.getLadderBets(market, &market->ladders[0], false);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::string reply = gApp.getLadderBets(market, &market->ladders[0], delta);
        bytes = reply.size();
        benchmark::DoNotOptimize(reply.data());
    }
    report(state, since(start) / static_cast<double>(state.iterations()), bytes);
    market->unlock();
}
BENCHMARK(BM_LadderBets)->ArgName("delta")->Arg(0)->Arg(1);

// The bets text an event poll embeds for a market of 40 runners, each with
// a matched bet and a position: the lists stay, so this is mostly the
// runners' profit-and-loss and projected-price tail every poll writes.
void BM_EmbeddedBets40(benchmark::State& state)
{
    const auto client = benchClient();
    pelkMarket* market = client->marketFind("bench", kMarket + 1, 1, true);
    if (market->displayOrder.empty()) {
        market->set_mName("Bench race of forty");
        market->numberOfWinners = 1;
        market->inPlayText = "false";
        for (int r = 0; r < 40; ++r) {
            market->displayOrder[r] = runnerKey(r);
            pelkRunners& runner = market->runners[runnerKey(r)];
            runner.name.store("Runner " + std::to_string(r));
            runner.spBackStakeTaken = 10 + r;
            runner.set_mFarSPPrice(3 + r * 0.25);
            pelkBet& bet = *market->betCreate(5000 + r);
            bet.apiCalls = pelkBet::kOwnBetMark;
            bet.selectionId = runnerKey(r);
            bet.averagePriceMatched = 3.0 + r * 0.1;
            bet.price = bet.averagePriceMatched;
            bet.matchedSize = 5 + r;
            bet.status = 3;
            bet.refreshed = true;
            market->bets->matchesByTime.emplace(5000 + r, 5000 + r);
        }
    }
    std::size_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::string reply = gApp.getBets(std::string(), std::string(), market);
        bytes = reply.size();
        benchmark::DoNotOptimize(reply.data());
    }
    report(state, since(start) / static_cast<double>(state.iterations()), bytes);
    market->unlock();
}
BENCHMARK(BM_EmbeddedBets40);

}  // namespace
