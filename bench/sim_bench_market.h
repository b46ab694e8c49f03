#pragma once
// Live markets for the simulator benchmarks: 20 runners built in the
// exchange client's cache, and a training wallet kept in a HOME of its own.
#include <memory>
#include <string>

#include "app/app.h"
#include "market/bet_tools.h"
#include "bench/support/temporary_home.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"

namespace simBench {

constexpr int kRunners = 20;
constexpr int kLevels = 10;

inline std::string runnerKey(int runner) { return std::to_string(100 + runner) + "-0"; }

// The wallet is a setting: keep it out of the user's own HOME.
inline void useBenchHome()
{
    static const bool done = [] {
        useTemporaryHome();
        gApp.setTrainingWallet(1e9);
        return true;
    }();
    (void)done;
}

inline std::unique_ptr<pelkBetTools> instruction(int market, int runner, int side, double price,
                                                 double stake = 2)
{
    auto tool = std::make_unique<pelkBetTools>();
    tool->mMarketId = market;
    tool->mExchangeId = 1;
    tool->mSelectionId = runnerKey(runner);
    tool->mSide = side;
    tool->mPrice = price;
    tool->mStake = stake;
    tool->mPersistence = 1;
    return tool;
}

// Calls `fill(runner, index)` for each runner of a new live market, under
// its lock; the market is left unlocked in the cache.
template <typename Fill>
void makeMarket(int number, Fill fill)
{
    useBenchHome();
    std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    pelkMarket* market = client->marketFind("bench", number, 1, true);
    market->numberOfWinners = 1;
    for (int r = 0; r < kRunners; ++r) {
        pelkRunners& runner = market->runners[runnerKey(r)];
        runner.set_selectionId(runnerKey(r));
        fill(runner, r);
    }
    market->unlock();
}

}  // namespace simBench
