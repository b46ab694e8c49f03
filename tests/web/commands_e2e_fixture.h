#pragma once
// The server's commands on the whole path to an order: the real order
// senders on threads of their own, the client logged in, and the test
// exchange's soccer market "1.900" (runner 11 offered to back at 2.0 and to
// lay at 2.1, runner 12 bare), followed as market 900 by followMarket().
// No worker runs: a test drives the polls and the tools ticks itself.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "trading/order_senders.h"
#include "trading/sender_runs.h"
#include "market/lock_hold.h"
#include "market/market_services.h"
#include "tests/web/trading_commands_fixture.h"

namespace tradingcommands {

class CommandsEndToEnd : public TradingCommandsTest {
protected:
    static constexpr int kMarket = 900;

    void SetUp() override
    {
        TradingCommandsTest::SetUp();
        ovInstallOrderSenders();
        setSenderStarter(nullptr);  // real sender threads
        logIn();
        ASSERT_NE(
            exchange
                .markets(
                    R"({"load":[{"marketId":"1.900","catalogue":{"marketName":"Match Odds",)"
                    R"("eventType":{"id":"1","name":"Soccer"},"description":{"marketType":"MATCH_ODDS"},)"
                    R"("runners":[{"selectionId":11},{"selectionId":12}]}}]})")
                .find("1.900"),
            std::string::npos);
        book("");
    }
    void TearDown() override
    {
        EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
        afterSenders();
        std::string mode = "trading";
        gApp.setOperatingMode(mode);
        gBetSimulator = false;
        TradingCommandsTest::TearDown();
    }
    // What a fixture checks at the end, once every sender run has ended and
    // before the mode goes back to trading.
    virtual void afterSenders() {}

    // Runner 11 offered to back at 2.0 and to lay at 2.1, runner 12 bare;
    // `members` adds market members ("\"status\":\"CLOSED\"", ...).
    void book(const std::string& members, const char* status11 = "ACTIVE",
              const char* status12 = "ACTIVE")
    {
        const std::string reply = exchange.markets(
            std::string(R"({"move":[{"marketId":"1.900","book":{)") + members
            + (members.empty() ? "" : ",") + R"("runners":[{"selectionId":11,"status":")" + status11
            + R"(","ex":{"availableToBack":[{"price":2.0,"size":50}],)"
              R"("availableToLay":[{"price":2.1,"size":50}],"tradedVolume":[]}},)"
              R"({"selectionId":12,"status":")"
            + status12
            + R"(","ex":{"availableToBack":[],"availableToLay":[],"tradedVolume":[]}}]}}]})");
        ASSERT_NE(reply.find("1.900"), std::string::npos) << reply;
    }

    // The market followed, its catalogue loaded and its book read.
    void followMarket()
    {
        market = client->marketFind("e2e", kMarket, 1, true);
        ASSERT_NE(market, nullptr);
        ASSERT_EQ(market->getMarket(), 0);
        market->unlock("e2e");
        followed.push_back(market);
        poll();
    }
    void poll()
    {
        ASSERT_EQ(market->getPrices(), 0);
        ASSERT_EQ(client->getBetStatus(market->bets.get()), 0);
    }
    // One tools tick, then every sender run it started.
    void tickAndSend()
    {
        {
            pelkLockHold hold(market->marketLock, "e2e");
            gApp.checkTools(market);
        }
        ASSERT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
    }

    pelkMarket* market = nullptr;
};

}  // namespace tradingcommands
