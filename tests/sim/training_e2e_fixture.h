#pragma once
// Training mode whole: the exchange client logged in to a fresh instance of
// the test exchange (no application worker runs), switched to training
// (switchMode), a wallet of 100, and a soccer market (runners 11, 12, 13,
// one winner) followed by the client. The test scripts each book through
// the exchange's control port and makes every poll itself; the simulator
// fills the bets. No order may reach the exchange.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "market/bet_tools.h"
#include "exchange/betfair_ng.h"
#include "exchange/market_retirement.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_services.h"
#include "sim/sim_wallet.h"
#include "sim/simulator.h"
#include "tests/exchange/ng_clock_mode.h"
#include "tests/net/test_exchange.h"
#include "tests/sim/sim_services.h"
#include "tests/support/temp_home.h"

class TrainingE2E : public ::testing::Test {
protected:
    using Ladder = std::vector<std::pair<double, double>>;  // (price, size)
    static constexpr int kBack = 0;
    static constexpr int kLay = 1;
    static constexpr int kLapse = 0;
    static constexpr int kPersist = 1;
    static constexpr int kSoccer = 900;
    static constexpr int kTwoWinners = 910;

    void SetUp() override
    {
        ASSERT_TRUE(exchange.ready()) << "test exchange not running";
        ASSERT_TRUE(exchange.writeConfig());
        simulator::instance();
        client = pelkBetfairNg::instance();
        ASSERT_TRUE(client->configurationError().empty()) << client->configurationError();
        ASSERT_EQ(client->login(exchange.user(), exchange.password(), "", "uk"), 0);
        installWallet();
        ASSERT_EQ(switchMode("training"), "");
        ASSERT_TRUE(gBetSimulator.load());
        ASSERT_NE(
            exchange
                .markets(
                    R"({"load":[{"marketId":"1.900","catalogue":{"marketName":"Match Odds",)"
                    R"("eventType":{"id":"1","name":"Soccer"},"description":{"marketType":"MATCH_ODDS"},)"
                    R"("runners":[{"selectionId":11},{"selectionId":12},{"selectionId":13}]}}]})")
                .find("1.900"),
            std::string::npos);
        soccer = follow(kSoccer);
        ASSERT_NE(soccer, nullptr);
    }

    void TearDown() override
    {
        // Nothing of training reached the exchange's order operations.
        for (const char* operation :
             {"placeOrders", "cancelOrders", "replaceOrders", "updateOrders", "listClearedOrders"})
            EXPECT_EQ(exchange.count(operation, "requests"), 0) << operation;
        if (client)
            switchMode("trading");
        gBetSimulator = false;
        tools.clear();
        client.reset();
        pelkBetfairNg::terminate();
    }

    // The wallet the simulator reaches, 100 stored, and the mode switch: the
    // doubles of sim_services.h here, the application's own in its tests.
    virtual void installWallet() { simTestWallet::install(100.0); }
    // "" when the mode is on.
    virtual std::string switchMode(const std::string& mode)
    {
        if (mode == "training")
            simTestTraining::enter(*client);
        else
            simTestTraining::leave(*client);
        return "";
    }

    // The client's market, followed and its catalogue loaded (unlocked; the
    // client keeps it).
    pelkMarket* follow(int marketId)
    {
        pelkMarket* market = client->marketFind("e2e", marketId, 1, true);
        if (!market)
            return nullptr;
        if (market->getMarket() != 0)
            return nullptr;  // unlocked by the failed load
        market->unlock("e2e");
        return market;
    }

    static std::string ladder(const Ladder& levels)
    {
        std::string text = "[";
        for (const auto& [price, size] : levels)
            text += (text.size() > 1 ? "," : "") + std::string("{\"price\":")
                    + std::to_string(price) + ",\"size\":" + std::to_string(size) + "}";
        return text + "]";
    }

    // One runner of a scripted book: its ladders replaced whole.
    static std::string runner(int selection, const Ladder& toBack, const Ladder& toLay,
                              const Ladder& traded, const std::string& status = "ACTIVE")
    {
        return "{\"selectionId\":" + std::to_string(selection) + ",\"status\":\"" + status
               + "\",\"ex\":{\"availableToBack\":" + ladder(toBack) + ",\"availableToLay\":"
               + ladder(toLay) + ",\"tradedVolume\":" + ladder(traded) + "}}";
    }

    // Runner 11 of the soccer market as given, 12 and 13 with empty ladders.
    static std::vector<std::string> withOthers(const std::string& first)
    {
        return {first, runner(12, {}, {}, {}), runner(13, {}, {}, {})};
    }

    // The next book of a market: market members ("\"status\":\"CLOSED\"",
    // ...) and runners.
    void script(int marketId, const std::vector<std::string>& runners,
                const std::string& members = "")
    {
        std::string list;
        for (const std::string& one : runners)
            list += (list.empty() ? "" : ",") + one;
        const std::string reply = exchange.markets(
            "{\"move\":[{\"marketId\":\"1." + std::to_string(marketId) + "\",\"book\":{"
            + (members.empty() ? "" : members + ",") + "\"runners\":[" + list + "]}}]}");
        ASSERT_NE(reply.find("1." + std::to_string(marketId)), std::string::npos) << reply;
    }

    // One poll as the workers make it: the price poll (book copy, then a
    // status pass), then, on an open market, the traded-volume read of the
    // new book (the price copy leaves traded volume to that worker) and the
    // status pass of the next price poll, which meets the new trades.
    void poll(pelkMarket* market)
    {
        ASSERT_EQ(market->getPrices(), 0);
        int status = 0;
        {
            pelkLockHold hold(market->marketLock, "e2e");
            status = market->statusCode;
        }
        if (status != 0)
            return;
        ASSERT_EQ(client->getMarketTradedVolumeCompressed(market), 0);
        ASSERT_EQ(client->getBetStatus(market->bets.get()), 0);
    }

    // A placement through the exchange client's order entry (training).
    pelkBetTools* place(pelkMarket* market, int selection, int side, double price, double stake,
                        int persistence = kLapse)
    {
        auto made = std::make_shared<pelkBetTools>();
        made->mMarketId = market->marketId;
        made->mExchangeId = 1;
        made->mSelectionId = std::to_string(selection) + "-0";
        made->mSide = side;
        made->mStake = stake;
        made->mPrice = price;
        made->mPersistence = persistence;
        made->mPlaceStatus = pelkOrderStatus::queued;
        made->mInProgress.price = price;
        made->mInProgress.size = stake;
        tools.push_back(made);
        client->placeBetsNew({made.get()});
        return made.get();
    }

    // A copy of the store's record of a bet, taken under its lock; status
    // -1 when the store holds none.
    static pelkBet record(pelkMarket* market, long long betId)
    {
        pelkLockHold hold(market->bets->betsLock, "e2e");
        const auto found = market->bets->betsById.find(betId);
        if (found == market->bets->betsById.end()) {
            pelkBet none;
            none.status = -1;
            return none;
        }
        return *found->second;
    }

    static size_t records(pelkMarket* market)
    {
        pelkLockHold hold(market->bets->betsLock, "e2e");
        return market->bets->betsById.size();
    }

    // An amount of a runner's price map (`lay`: available to lay), read
    // under the market lock.
    static double offered(pelkMarket* market, const std::string& key, bool lay, double price)
    {
        pelkLockHold hold(market->marketLock, "e2e");
        const pelkRunners& held = market->runners.at(key);
        const auto& prices = lay ? held.layPrices : held.backPrices;
        const auto found = prices.find(price);
        return found == prices.end() ? 0 : found->second;
    }

    simBet* simulated(int marketId, long long betId)
    {
        return simulator::instance()->findMarket(marketId, 1)->betFind(betId);
    }

    static double wallet() { return simWalletServices::read(); }

    // Waits up to 10 s on the monotonic clock until `ready` holds.
    static bool eventually(const std::function<bool()>& ready)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ready()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    TempHome home;
    TestExchange exchange;
    VirtualNgClock virtualClock;
    std::shared_ptr<pelkBetfairNg> client;
    pelkMarket* soccer = nullptr;
    std::vector<std::shared_ptr<pelkBetTools>> tools;
};
