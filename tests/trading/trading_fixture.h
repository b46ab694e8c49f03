#pragma once
// A market to step instructions on, with the sender starter holding runs
// (nothing drains the rings: a test takes the queued requests itself) and
// a minimum stake the test sets.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "trading/bet_commands.h"
#include "trading/positions.h"
#include "trading/tool_commands.h"
#include "trading/tools_tick.h"
#include "trading/trading_state.h"
#include "market/bet_tools.h"
#include "trading/sender_starter.h"
#include "trading/store_locks.h"
#include "market/market.h"
#include "market/market_services.h"
#include "tests/support/frozen_clock.h"
#include "tests/trading/trading_services.h"

namespace trading_test {

inline std::array<std::atomic<int>, 3> gRunsStarted{};
inline std::atomic<double> gMinimumStake{2.0};

inline int holdRun(OVOrderRing ring)
{
    ++gRunsStarted[static_cast<int>(ring)];
    return 0;
}

inline double minimumStake() { return gMinimumStake.load(); }

inline OVTradingState::OrderRing& ringOf(OVOrderRing ring)
{
    switch (ring) {
    case OVOrderRing::place: return ovtrading::state().mPlaceRing;
    case OVOrderRing::update: return ovtrading::state().mUpdateRing;
    default: return ovtrading::state().mCancelRing;
    }
}

// Everything queued in a ring, in order.
inline std::vector<std::shared_ptr<pelkBetTools>> takeAll(OVOrderRing ring)
{
    std::vector<std::shared_ptr<pelkBetTools>> taken;
    std::shared_ptr<pelkBetTools> entry;
    while (ringOf(ring).take(entry))
        taken.push_back(std::move(entry));
    return taken;
}

inline int runs(OVOrderRing ring) { return gRunsStarted[static_cast<int>(ring)].load(); }

constexpr time_t kT = 1'800'000'000;

class TradingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installServices();
        setSenderStarter(&holdRun);
        pelkMarketServices::installExchange(nullptr, nullptr, &minimumStake);
        market.runners["1-0"].selectionId.store("1-0");
    }
    void TearDown() override
    {
        market.cancelTools();
        setSenderStarter(nullptr);
        pelkMarketServices::uninstallAll();
    }

    // A new instruction attached to the market.
    std::shared_ptr<pelkBetTools> attach(const char* runner = "1-0")
    {
        auto tool = std::make_shared<pelkBetTools>();
        tool->mSelectionId = runner;
        tool->mMarketId = market.marketId;
        tool->mExchangeId = market.exchangeId;
        tool->mSide = 0;
        tool->mPrice = 3.0;
        tool->mStake = 10;
        market.lock();
        market.addTool(tool);
        market.unlock();
        return tool;
    }

    // A placement the creating command has set up, not yet requested.
    std::shared_ptr<pelkBetTools> wantPlacement(const char* runner = "1-0")
    {
        auto tool = attach(runner);
        tool->mPlacePending = true;
        tool->mPlaceRequested = 0;
        return tool;
    }

    // One step as the tools tick takes it: market lock and the lock set.
    void step(pelkBetTools& tool, time_t now = 0)
    {
        market.lock();
        {
            OVStoreLocks locks(market);
            tool.processNextStage(&market, now);
        }
        market.unlock();
    }

    // A result as a sender delivers it, under the same locks.
    void deliver(pelkBetTools& tool, int kind)
    {
        market.lock();
        {
            OVStoreLocks locks(market);
            tool.processAPIResult(kind);
        }
        market.unlock();
    }

    void placed(pelkBetTools& tool, long long betId, time_t at = kT)
    {
        tool.mPlaceStatus = pelkOrderStatus::done;
        tool.mPlacedBetId = betId;
        tool.mPlacedTime = at;
        deliver(tool, pelkBetTools::placement);
    }

    FrozenClock clock{kT};
    pelkMarket market{1234, 1};
};

}  // namespace trading_test
