#pragma once
// Commands against a market the exchange client follows (not logged in:
// the commands never call the exchange), in a temporary HOME with the
// calendar clock frozen and sender runs held, so whatever the tools tick
// queues stays in the rings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "trading/bet_commands.h"
#include "trading/tool_commands.h"
#include "trading/tools_tick.h"
#include "trading/trading_state.h"
#include "trading/bet_commands_support.h"
#include "market/bet_tools.h"
#include "trading/sender_starter.h"
#include "exchange/betfair_ng.h"
#include "market/bet_id.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "tests/trading/trading_fixture.h"
#include "tests/support/frozen_clock.h"
#include "tests/support/temp_home.h"

namespace commands_test {

using trading_test::kT;

inline const std::string kDone = ovcommands::kReplyDone;
inline const std::string kNoMarket = ovcommands::kReplyNoMarket;
inline const std::string kNoBet = ovcommands::kReplyNoBet;
inline const std::string kComplete = ovcommands::kReplyComplete;

class CommandsTest : public ::testing::Test {
protected:
    static constexpr int kMarket = 4321;
    static constexpr int kDelay = 5;  // the market's bet delay

    void SetUp() override
    {
        trading_test::installServices();
        setSenderStarter(&trading_test::holdRun);
        pelkMarketServices::installExchange(nullptr, nullptr, &trading_test::minimumStake);
        pelkBetfairNg::terminate();
        client = pelkBetfairNg::instance();
        market = follow(kMarket);
    }

    void TearDown() override
    {
        for (const auto& held : followed)
            held->cancelTools();
        for (OVOrderRing ring : {OVOrderRing::place, OVOrderRing::update, OVOrderRing::cancel})
            trading_test::takeAll(ring);
        followed.clear();
        client.reset();
        pelkBetfairNg::terminate();
        setSenderStarter(nullptr);
        pelkMarketServices::uninstallAll();
    }

    // A followed market with runners "1-0", "2-0" and "3-0", unlocked and kept
    // alive by the fixture.
    pelkMarket* follow(int number)
    {
        pelkMarket* made = client->marketFind("test", number, 1, true);
        for (const char* key : {"1-0", "2-0", "3-0"})
            made->runners[key].selectionId.store(key);
        made->mInPlayDelay.store(kDelay);
        followed.push_back(made->keepAlive());
        made->unlock();
        return made;
    }

    // A bet of the market's store.
    pelkBet& bet(long long id, const char* runner, int side, double price, double size,
                 int status = 4, double matched = 0)
    {
        pelkBet& made = *market->betCreate(id);
        made.marketId = market->marketId;
        made.exchangeId = market->exchangeId;
        made.selectionId = runner;
        made.betType = side;
        made.price = price;
        made.size = size;
        made.matchedSize = matched;
        made.unmatchedSize = size - matched;
        made.status = status;
        return made;
    }

    static std::string text(long long id) { return betIdToString(id); }

    // An instruction attached to the market as a placement command would.
    std::shared_ptr<pelkBetTools> attachTool(const char* runner = "1-0")
    {
        auto tool = std::make_shared<pelkBetTools>();
        tool->mSelectionId = runner;
        tool->mMarketId = market->marketId;
        tool->mExchangeId = market->exchangeId;
        market->lock();
        market->addTool(tool);
        market->unlock();
        return tool;
    }

    // The market's attached instructions, in order.
    std::vector<std::shared_ptr<pelkBetTools>> tools(pelkMarket* of = nullptr)
    {
        pelkMarket& held = of != nullptr ? *of : *market;
        held.lock();
        std::vector<std::shared_ptr<pelkBetTools>> copy = held.tools;
        held.unlock();
        return copy;
    }

    bool listed(const pelkBetTools& tool)
    {
        pelkLockHold hold(market->bets->progressLock);
        for (const pelkBetsInProgress* entry : market->bets->inProgress)
            if (entry == &tool.mInProgress)
                return true;
        return false;
    }

    // Starts from an empty store and no instructions.
    void reset()
    {
        market->cancelTools();
        market->bets->clear();
    }

    TempHome home;
    FrozenClock clock{kT};
    std::shared_ptr<pelkBetfairNg> client;
    std::vector<std::shared_ptr<pelkMarket>> followed;
    pelkMarket* market = nullptr;
};

}  // namespace commands_test
