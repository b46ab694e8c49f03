#pragma once
// The trading commands on a request object whose parameters are set
// directly, against a fresh test exchange instance in a temporary HOME (TZ
// UTC0). The client is logged in only when a test calls logIn(). The
// sender starter holds runs: queued requests stay in their rings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "trading/sender_starter.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "tests/net/test_exchange.h"
#include "tests/support/temp_home.h"
#include "tests/web/handler_fixture.h"

namespace tradingcommands {

using Command = bool (OVHandler::*)();

inline int holdRun(OVOrderRing) { return 0; }

struct Outcome {
    bool kept = false;  // what the command returned
    webtest::Reply reply;
};

inline const std::string kOk = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText></OVR>";
inline const std::string kNotLoggedIn =
    "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Not logged in.</ErrorText></OVR>";

class TradingCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC0", 1);
        tzset();
        setSenderStarter(&holdRun);
        ASSERT_TRUE(exchange.ready()) << "test exchange not running";
        ASSERT_TRUE(exchange.writeConfig());
        pelkBetfairNg::terminate();  // the next client reads that configuration
        client = pelkBetfairNg::instance();
        ASSERT_TRUE(client->configurationError().empty()) << client->configurationError();
    }
    void TearDown() override
    {
        for (pelkMarket* market : followed) {
            market->lock();
            market->cancelTools();
            market->unlock();
        }
        std::shared_ptr<pelkBetTools> drop;
        for (OVApp::OrderRing* ring : {&gApp.mPlaceRing, &gApp.mUpdateRing, &gApp.mCancelRing})
            while (ring->take(drop))
                drop.reset();
        setSenderStarter(nullptr);
        client.reset();
        pelkBetfairNg::terminate();
    }

    void logIn() { ASSERT_EQ(client->login(exchange.user(), exchange.password(), "", "uk"), 0); }

    // The command run with these parameter pieces, and its reply.
    Outcome run(Command command, std::vector<std::string> pieces)
    {
        connection.handler->parameters = std::move(pieces);
        Outcome outcome;
        outcome.kept = (connection.handler.get()->*command)();
        outcome.reply = connection.reply();
        return outcome;
    }

    // A followed market (unlocked) with runners "11-0" and "22-0".
    pelkMarket* follow(int number)
    {
        pelkMarket* market = client->marketFind("test", number, 1, true);
        EXPECT_NE(market, nullptr);
        market->runners["11-0"].selectionId.store("11-0");
        market->runners["22-0"].selectionId.store("22-0");
        market->inPlayText = "false";
        market->unlock();
        followed.push_back(market);
        return market;
    }
    static pelkBet& unmatched(pelkMarket& market, long long id, int persistence = 0)
    {
        pelkBet& bet = *market.betCreate(id);
        bet.status = 4;
        bet.betType = 0;
        bet.selectionId = "11-0";
        bet.price = 3.0;
        bet.size = 10;
        bet.unmatchedSize = 10;
        bet.locked = persistence;
        bet.apiCalls = pelkBet::kOwnBetMark;
        return bet;
    }
    // The bet ids of the market's attached cancellations, in order.
    static std::vector<long long> cancelled(pelkMarket& market)
    {
        std::vector<long long> ids;
        market.lock();
        for (const auto& tool : market.tools)
            if (tool->mCancelPending)
                ids.insert(ids.end(), tool->mCancelBetIds.begin(), tool->mCancelBetIds.end());
        market.unlock();
        return ids;
    }

    TempHome home;
    TestExchange exchange;
    std::shared_ptr<pelkBetfairNg> client;
    webtest::Connection connection;
    std::vector<pelkMarket*> followed;
};

}  // namespace tradingcommands
