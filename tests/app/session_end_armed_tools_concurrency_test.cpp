// Armed tools and the end of a session, live: the application logged in with
// its workers running. A logout with a stop loss armed over a matched bet
// ends it and says so, naming the position it leaves unprotected; a session
// the exchange expires is found at the first call it refuses (not taken for
// a network failure), and the logout that follows says the same. Nothing is
// sent after either.
#include <string>
#include <thread>

#include "app/connection_entry.h"
#include "market/tool_settings.h"
#include "tests/app/login_fixture.h"
#include "tests/trading/tools_e2e_fixture.h"

using namespace workers_test;

namespace {

constexpr int kLive = 1602;
const std::string kEnded = "ended 1 armed trading tool. Positions left unprotected: Runner 1 "
                           "(stop loss at 4.20 guarding Back 10.00 at 4.00).";

class ToolsSession : public LoginTest {
protected:
    void move(int selection, const std::string& members)
    {
        const std::string reply =
            exchange.markets(R"({"move":[{"marketId":"1.1602","book":{"runners":[{"selectionId":)"
                             + std::to_string(selection) + "," + members + "}]}}]}");
        ASSERT_NE(reply.find("1.1602"), std::string::npos) << reply;
    }

    // Logged in, market 1602 followed, a back of 10 at 4.0 matched with a
    // stop loss 2 ticks away armed over it.
    void armedStop()
    {
        ovInstallServices();
        exchange.options(R"({"matching":false})");
        exchange.markets(
            R"({"load":[{"marketId":"1.1602","catalogue":{"marketName":"Match Odds",)"
            R"("eventType":{"id":"1","name":"Soccer"},"description":{"marketType":"MATCH_ODDS"},)"
            R"("runners":[{"selectionId":11},{"selectionId":12}]},"book":{"runners":[)"
            R"({"selectionId":11,"status":"ACTIVE"},{"selectionId":12,"status":"ACTIVE"}]}}]})");
        ASSERT_EQ(login_test::element(login(), "loginStatus"), "loggedin");
        pelkMarket* found = client->marketFind("views", kLive, 1, true);
        ASSERT_NE(found, nullptr);
        found->eventCatalogueToLoad = true;
        market = found->keepAlive();
        found->unlock();
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard hold(market->marketLock);
            return market->eventCatalogueLoaded && !market->eventCatalogueToLoad;
        }));
        gApp.setInitialMarket(exchange.user(), "1602", "1", "", "");
        ASSERT_TRUE(waitFor([&] { return freshPrices(*market); }));
        OVStopLoss stopLoss;
        stopLoss.setActive(true);
        stopLoss.setValue("2");
        stopLoss.setType("tick");
        gApp.setStopLoss("1", "1602", stopLoss);
        ASSERT_NE(gApp.betRunner("1602", "1", "11-0", "back", "4.0", "10", "0", false)
                      .find("<ErrorCode>0</ErrorCode>"),
                  std::string::npos);
        ASSERT_TRUE(waitFor([&] { return toolsE2EOperations(exchange).size() == 1; }));
        Json held(exchange.orders(""));
        const std::string betId = held("orders[1]/betId");
        exchange.fill("{\"betId\":\"" + betId + "\",\"size\":10}");
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard hold(market->marketLock);
            for (const auto& tool : market->tools)
                if (tool && tool->mStopLoss && tool->mStopLossArmed)
                    return true;
            return false;
        }));
    }

    // The price runs through the stop.
    void priceThroughTheStop()
    {
        move(11, R"("lastPriceTraded":4.3,"ex":{"tradedVolume":[{"price":4.3,"size":30}]})");
    }

    // After the logout: the price runs on, and nothing goes; the exchange
    // holds the matched back alone.
    void nothingSentAfter()
    {
        const int requests = exchange.stat("requests");
        priceThroughTheStop();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_EQ(exchange.stat("requests"), requests);
        Json held(exchange.orders(""));
        EXPECT_TRUE(held.has("orders[1]"));
        EXPECT_FALSE(held.has("orders[2]"));
        market.reset();
    }
};

TEST_F(ToolsSession, LogoutWithAStopArmedSaysWhatItEndedAndLeavesOpen)
{
    armedStop();
    const std::string reply = gApp.logout();
    EXPECT_EQ(reply, "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><message><![CDATA[The "
                     "logout "
                         + kEnded + "]]></message></OVR>");
    EXPECT_EQ(gApp.isLoggedIn(), "false");
    nothingSentAfter();
}

TEST_F(ToolsSession, ExpiredSessionIsFoundAtItsFirstRefusedCallAndTheLogoutSaysWhatItEnded)
{
    armedStop();
    EXPECT_FALSE(client->sessionRefused());
    exchange.session(R"({"expire":true})");
    // The workers' next book read is refused for the session: found at once,
    // long before a keep-alive.
    EXPECT_TRUE(waitFor([&] { return client->sessionRefused(); }));
    EXPECT_EQ(gApp.isLoggedIn(), "true");
    // The stop fires meanwhile: its closing bet is refused with the session
    // and may not stand, so the stop stays and is named.
    priceThroughTheStop();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string reply = gApp.logout();
    EXPECT_EQ(reply, "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><message><![CDATA[The "
                     "session expired: the logout "
                         + kEnded + "]]></message></OVR>");
    EXPECT_EQ(gApp.isLoggedIn(), "false");
    nothingSentAfter();
}

}  // namespace
