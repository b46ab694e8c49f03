// One tools tick right after a change of the last traded price, on a market
// of 40 runners with 500 bets and 50 entries in progress, holding a mix of
// active instructions: armed and trailing stop losses, stop losses waiting
// for their match, one-cancels-other and stop-entry legs, chasers due, tick
// offsets watching partly matched bets, drip feeds with a working slice,
// timed bets and auto hedges waiting. Order calls are stubbed: sender runs
// are held and the rings emptied between ticks.
//
// tick/instructions:N  microseconds per tick (manual time: the tick alone;
//     the market is built afresh, untimed, before each), and the tick's
//     share of the 54 ms tools interval (counters us_per_tick and
//     share_of_54ms_pct). There is no peer: the figures are printed as they
//     are, and the fitted growth (tick_BigO, expected O(N)) says how they
//     grow from 10 to 1,000.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/app.h"
#include "market/bet_tools.h"
#include "trading/sender_starter.h"
#include "trading/store_locks.h"
#include "foundation/clock.h"
#include "market/bet.h"
#include "market/market.h"
#include "market/market_bets.h"

namespace {

constexpr int kRunners = 40;
constexpr int kBets = 500;
constexpr int kEntries = 50;
constexpr double kTickMilliseconds = 54;
constexpr time_t kNow = 1'800'000'000;

int holdRun(OVOrderRing) { return 0; }

std::string runnerKey(int index) { return std::to_string(100 + index) + "-0"; }

// Bet ids 1..500: the first 300 matched, the rest working, 2 in 5 partly.
void fillStore(pelkMarket& market)
{
    for (long long id = 1; id <= kBets; ++id) {
        pelkBet* bet = market.betFind(id, true);
        bet->betType = static_cast<int>(id % 2);
        bet->price = 3.0;
        bet->size = 20;
        bet->selectionId = runnerKey(static_cast<int>(id % kRunners));
        bet->averagePriceMatched = 3.0;
        if (id <= 300) {
            bet->status = 3;
            bet->matchedSize = 20;
        } else {
            bet->status = id % 5 < 2 ? 5 : 4;
            bet->matchedSize = bet->status == 5 ? 8 : 0;
            bet->unmatchedSize = bet->size - bet->matchedSize;
        }
    }
    for (int i = 0; i < kEntries; ++i) {
        auto* entry = new pelkBetsInProgress(true);
        entry->deadline = kNow + 600;
        entry->selectionId = runnerKey(i % kRunners);
        entry->price = 3.0;
        entry->size = 5;
        market.bets->addInProgress(entry);
    }
}

// Instruction `i` of the mix, on runner i % 40, acting on bet ids of the store.
std::shared_ptr<pelkBetTools> mixed(pelkMarket& market, int i)
{
    auto tool = std::make_shared<pelkBetTools>();
    tool->mMarketId = market.marketId;
    tool->mExchangeId = market.exchangeId;
    tool->mSelectionId = runnerKey(i % kRunners);
    tool->mPrice = 3.0;
    tool->mStake = 10;
    const long long matchedBet = 1 + i % 300;
    const long long workingBet = 301 + i % 200;
    switch (i % 9) {
    case 0:  // armed and trailing
        tool->mStopLoss = tool->mStopLossArmed = tool->mStopLossTrailing = true;
        tool->mStopLossInTicks = true;
        tool->mStopLossValue = 5;
        tool->mStopLossBetId = matchedBet;
        tool->mStopLossPrice = 3.25;
        tool->mStopLossStake = 10;
        tool->mStopLossLastLtp = 3.0;
        break;
    case 1:  // waiting for its match
        tool->mStopLoss = true;
        tool->mStopLossInTicks = true;
        tool->mStopLossValue = 5;
        tool->mStopLossBetId = workingBet;
        tool->mStopLossStake = 10;
        break;
    case 2:  // one-cancels-other, neither leg holds
        tool->mStopEntry = true;
        tool->mLegArmed = {true, true};
        tool->mLegOperator = {"lt", "gt"};
        tool->mLegTriggerPrice = {1.5, 20};
        tool->mLegStake = {5, 5};
        break;
    case 3:  // stop entry waiting
        tool->mStopEntry = true;
        tool->mLegArmed = {true, false};
        tool->mLegOperator = {"gt", ""};
        tool->mLegTriggerPrice = {10, 0};
        tool->mLegStake = {5, 0};
        break;
    case 4:  // chaser due
        tool->mChaser = true;
        tool->mChaserBetId = workingBet;
        tool->mChaserLastTime = kNow - 30;
        tool->mChaserTicks = 1;
        tool->mChaserTicksLeft = 5;
        tool->mChaserSeconds = 10;
        break;
    case 5:  // tick offset on a partly matched bet
        tool->mTickOffset = true;
        tool->mTickOffsetBetId = workingBet;
        tool->mTickOffsetPrice = 2.5;
        tool->mTickOffsetRefPrice = 3.0;
        break;
    case 6:  // drip feed with its slice working at the price
        tool->mDripFeed = true;
        tool->mDripFeedSelectionId = tool->mSelectionId;
        tool->mDripFeedTotal = 200;
        tool->mDripFeedAmount = 20;
        tool->mDripFeedBetIds = {matchedBet, workingBet};
        tool->mPrice = 3.1;
        break;
    case 7:  // timed bet waiting
        tool->mTimedBet = true;
        tool->mTimerTime = kNow + 600;
        tool->mPlaceRequested = 1;
        break;
    default:  // auto hedge waiting
        tool->mAutoHedge = true;
        tool->mHedgeTime = kNow + 600;
        break;
    }
    return tool;
}

std::unique_ptr<pelkMarket> buildMarket(int instructions)
{
    auto market = std::make_unique<pelkMarket>(9000, 1);
    for (int r = 0; r < kRunners; ++r)
        market->runners[runnerKey(r)].set_selectionId(runnerKey(r));
    fillStore(*market);
    market->lock();
    for (int i = 0; i < instructions; ++i)
        market->addTool(mixed(*market, i));
    market->unlock();
    return market;
}

void BM_tick(benchmark::State& state)
{
    const int instructions = static_cast<int>(state.range(0));
    setSenderStarter(&holdRun);
    pelkClock::freezeAtSeconds(kNow);
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<pelkMarket> market = buildMarket(instructions);
        market->lock();
        for (int r = 0; r < kRunners; ++r)  // the price change the tick follows
            market->runners[runnerKey(r)].set_mLastPriceMatched(3.1);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        gApp.checkTools(market.get());
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        market->unlock();
        state.SetIterationTime(elapsed.count());
        total += elapsed.count();
        market->cancelTools();
        gApp.emptyOrderRings();
        market.reset();
        state.ResumeTiming();
    }
    const double perTick =
        state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0;
    state.counters["us_per_tick"] = perTick * 1e6;
    state.counters["share_of_54ms_pct"] = perTick * 1000 / kTickMilliseconds * 100;
    state.SetComplexityN(instructions);
    pelkClock::useRealTime();
    setSenderStarter(nullptr);
}

}  // namespace

BENCHMARK(BM_tick)
    ->Name("tick")
    ->ArgName("instructions")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);
