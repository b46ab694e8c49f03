#pragma once
// Markets the exchange client follows, instructions queued on them as the
// tools tick queues (market lock and store lock set held), the scripted
// exchange installed, and the starter counting runs without starting any:
// a test runs the senders itself, so batches are deterministic.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "trading/bet_commands.h"
#include "trading/positions.h"
#include "trading/tool_commands.h"
#include "trading/tools_tick.h"
#include "trading/trading_state.h"
#include "market/bet_tools.h"
#include "trading/order_calls.h"
#include "trading/order_senders.h"
#include "trading/sender_runs.h"
#include "trading/sender_starter.h"
#include "trading/store_locks.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "tests/trading/order_fake.h"
#include "tests/trading/trading_services.h"

namespace senders_test {

using order_fake::Call;
using order_fake::OrderFake;

inline std::array<std::atomic<int>, 3> gRunsStarted{};

inline int holdRun(OVOrderRing ring)
{
    ++gRunsStarted[static_cast<int>(ring)];
    return 0;
}

constexpr int kMarketA = 1001;
constexpr int kMarketB = 1002;

}  // namespace senders_test

class SendersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        trading_test::installServices();
        client = pelkBetfairNg::instance();
        client->mMinimumStake.store(2.0);
        setSenderStarter(&senders_test::holdRun);
        fake = &senders_test::OrderFake::install();
        marketA = follow(senders_test::kMarketA);
        marketB = follow(senders_test::kMarketB);
    }
    void TearDown() override
    {
        senders_test::OrderFake::uninstall();
        setSenderStarter(nullptr);
        for (const std::shared_ptr<pelkMarket>& market : {marketA, marketB})
            if (market)
                market->cancelTools();
    }

    // A market the client follows, with runners 11-0 and 12-0.
    std::shared_ptr<pelkMarket> follow(int number)
    {
        pelkMarket* found = client->marketFind("test", number, 1, true);
        if (found == nullptr)
            return nullptr;
        for (const char* key : {"11-0", "12-0"})
            found->runners[key].set_selectionId(key);
        std::shared_ptr<pelkMarket> kept = found->keepAlive();
        found->unlock();
        return kept;
    }

    // Runs `action` as the tools tick does: market lock, then the lock set.
    template <typename Action>
    void underLocks(pelkMarket& market, Action action)
    {
        market.lock();
        {
            OVStoreLocks locks(market);
            action();
        }
        market.unlock();
    }

    std::shared_ptr<pelkBetTools> attach(pelkMarket& market, const char* runner = "11-0")
    {
        auto tool = std::make_shared<pelkBetTools>();
        tool->mSelectionId = runner;
        tool->mMarketId = market.marketId;
        tool->mExchangeId = market.exchangeId;
        tool->mPrice = 3.0;
        tool->mStake = 10;
        market.lock();
        market.addTool(tool);
        market.unlock();
        return tool;
    }

    // A placement queued as the tick queues it.
    std::shared_ptr<pelkBetTools> place(pelkMarket& market, int side = 0, double price = 3.0,
                                        double stake = 10, const char* runner = "11-0")
    {
        auto tool = attach(market, runner);
        tool->mSide = side;
        tool->mPrice = price;
        tool->mStake = stake;
        tool->mPlacePending = true;
        tool->mPlaceRequested = 1;
        underLocks(market, [&] { tool->placeBet(); });
        return tool;
    }

    // A change of bet `betId` queued as the tick queues it.
    std::shared_ptr<pelkBetTools> update(pelkMarket& market, long long betId, double newPrice = 4.0)
    {
        auto tool = attach(market);
        tool->mUpdateBetId = betId;
        tool->mUpdateOldPrice = 3.0;
        tool->mUpdateNewPrice = newPrice;
        tool->mUpdateSize = tool->mUpdateNewSize = 10;
        tool->mUpdatePending = true;
        tool->mUpdateRequested = 1;
        underLocks(market, [&] { tool->updateBet(); });
        return tool;
    }

    // A cancellation of `betIds` queued as the tick queues it.
    std::shared_ptr<pelkBetTools> cancel(pelkMarket& market, std::vector<long long> betIds,
                                         bool replace = false)
    {
        auto tool = attach(market);
        tool->mCancelBetIds = std::move(betIds);
        tool->mCancelPending = true;
        tool->mCancelRequested = 1;
        tool->mReplaceAfterCancel = replace;
        underLocks(market, [&] { tool->cancelBet(); });
        return tool;
    }

    // Runs the ring's sender until the ring is empty; the number of runs.
    int drain(OVOrderRing ring, int limit = 50)
    {
        int runs = 0;
        while (!ringOf(ring).isEmpty() && runs < limit) {
            runOnce(ring);
            ++runs;
        }
        return runs;
    }

    static void runOnce(OVOrderRing ring)
    {
        switch (ring) {
        case OVOrderRing::place: ovtrading::APIPlaceBetsImmediate(); break;
        case OVOrderRing::update: ovtrading::APIUpdateBetsImmediate(); break;
        default: ovtrading::APICancelBetsImmediate(); break;
        }
    }

    static OVTradingState::OrderRing& ringOf(OVOrderRing ring)
    {
        switch (ring) {
        case OVOrderRing::place: return ovtrading::state().mPlaceRing;
        case OVOrderRing::update: return ovtrading::state().mUpdateRing;
        default: return ovtrading::state().mCancelRing;
        }
    }

    // The instruction numbers of each call of `call`, in order.
    std::vector<std::vector<int>> sent(senders_test::Call call) const
    {
        std::vector<std::vector<int>> lists;
        for (const order_fake::Batch& batch : fake->batches(call))
            lists.push_back(batch.toolIds);
        return lists;
    }

    // Reads fields of `tool` under its market's lock set.
    template <typename Read>
    auto read(pelkMarket& market, Read reader)
    {
        market.lock();
        auto value = [&] {
            OVStoreLocks locks(market);
            return reader();
        }();
        market.unlock();
        return value;
    }

    std::shared_ptr<pelkBetfairNg> client;
    senders_test::OrderFake* fake = nullptr;
    std::shared_ptr<pelkMarket> marketA;
    std::shared_ptr<pelkMarket> marketB;
};
