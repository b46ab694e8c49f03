// The trading tools live: the application logged in with its workers
// running, the grid polled from another thread, a scripted price walk that
// fires a stop loss and feeds a drip feed, then a logout while a placement
// is held at the exchange. Every order goes exactly once and nothing is sent
// after the logout.
#include <algorithm>
#include <atomic>
#include <thread>

#include "app/connection_entry.h"
#include "trading/tool_steps.h"
#include "market/tool_settings.h"
#include "tests/app/login_fixture.h"
#include "tests/trading/tools_e2e_fixture.h"

using namespace workers_test;

namespace {

constexpr int kLive = 1601;

class ToolsLive : public LoginTest {
protected:
    // The next book of one runner. A move the exchange refuses fails here,
    // not later as a price the workers never saw.
    void move(int selection, const std::string& members)
    {
        const std::string reply =
            exchange.markets(R"({"move":[{"marketId":"1.1601","book":{"runners":[{"selectionId":)"
                             + std::to_string(selection) + "," + members + "}]}}]}");
        ASSERT_NE(reply.find("1.1601"), std::string::npos) << reply;
    }

    // Whether the exchange received exactly these operations so far.
    bool received(const std::vector<std::string>& wanted)
    {
        if (waitFor([&] { return toolsE2EOperations(exchange) == wanted; }))
            return true;
        for (const std::string& op : toolsE2EOperations(exchange))
            ADD_FAILURE() << "received: " << op;
        std::lock_guard hold(market->marketLock);
        for (const auto& tool : market->tools)
            ADD_FAILURE() << "tool " << tool->mToolId << " stop " << tool->mStopLoss << " armed "
                          << tool->mStopLossArmed << " at " << tool->mStopLossPrice << " bet "
                          << tool->mStopLossBetId << " ltp "
                          << ovTools::lastTraded(*market, "11-0");
        return false;
    }

    std::string lastBet()
    {
        Json held(exchange.orders(""));
        std::string id;
        for (int n = 1; held.has("orders[" + std::to_string(n) + "]"); ++n)
            if (std::string each = held("orders[" + std::to_string(n) + "]/betId"); !each.empty())
                id = each;
        return id;
    }

    void fill(const std::string& betId, double size)
    {
        exchange.fill("{\"betId\":\"" + betId + "\",\"size\":" + toolsE2ENumber(size) + "}");
    }
};

TEST_F(ToolsLive, PriceWalkThenLogoutWithAPlacementHeld)
{
    ovInstallServices();
    exchange.options(R"({"matching":false})");
    exchange.markets(
        R"({"load":[{"marketId":"1.1601","catalogue":{"marketName":"Match Odds",)"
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
    gApp.setInitialMarket(exchange.user(), "1601", "1", "", "");
    ASSERT_TRUE(waitFor([&] { return freshPrices(*market); }));

    std::atomic<bool> stop{false};
    std::thread grid([&] {
        while (!stop.load()) {
            gApp.getMarketPrices("1601", "1", true, "live");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Ends the grid thread on every way out of the test.
    struct Joined {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Joined()
        {
            stop = true;
            if (thread.joinable())
                thread.join();
        }
    } joined{stop, grid};

    // A stop loss on a back of 10 at 4.0, fired by the walk to 4.2.
    OVStopLoss stopLoss;
    stopLoss.setActive(true);
    stopLoss.setValue("2");
    stopLoss.setType("tick");
    gApp.setStopLoss("1", "1601", stopLoss);
    EXPECT_NE(gApp.betRunner("1601", "1", "11-0", "back", "4.0", "10", "0", false)
                  .find("<ErrorCode>0</ErrorCode>"),
              std::string::npos);
    std::vector<std::string> sent = {"placeOrders 11 BACK 10@4"};
    ASSERT_TRUE(received(sent));
    fill(lastBet(), 10);
    // Each step of the walk trades there: the workers read the last price
    // from the book and from the traded volume.
    int traded = 10;
    for (const char* ltp : {"4.1", "4.0", "4.2"}) {
        traded += 5;
        move(11, std::string("\"lastPriceTraded\":") + ltp
                     + ",\"ex\":{\"tradedVolume\":[{\"price\":" + ltp
                     + ",\"size\":" + std::to_string(traded) + "}]}");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    sent.push_back("placeOrders 11 LAY 10@4.2");
    ASSERT_TRUE(received(sent));

    // A drip feed of 10 in slices of 5 on runner 12 at its last price.
    move(12, R"("lastPriceTraded":3.0,"ex":{"tradedVolume":[{"price":3.0,"size":20}]})");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    OVDripFeed feed;
    feed.setActive(true);
    feed.setRunner("12-0");
    feed.setBackOrLay("back");
    feed.setAmount("5");
    feed.setTotal("10");
    feed.setSecond("0");
    gApp.betRunnerDripFeed("1601", "1", feed);
    sent.push_back("placeOrders 12 BACK 5@3");
    ASSERT_TRUE(received(sent));
    fill(lastBet(), 5);
    sent.push_back("placeOrders 12 BACK 5@3");
    ASSERT_TRUE(received(sent));
    fill(lastBet(), 5);

    // A placement held at the exchange while the user logs out.
    exchange.faults(R"({"op":"placeOrders","kind":"hold"})");
    EXPECT_NE(gApp.betRunner("1601", "1", "11-0", "back", "5.0", "2", "0", false)
                  .find("<ErrorCode>0</ErrorCode>"),
              std::string::npos);
    ASSERT_TRUE(waitFor(
        [&] { return exchange.faults("").find("\"placeOrders\": 1") != std::string::npos; }));
    // The held bet's stop loss is armed (and the drip feed, until it sees its
    // last slice filled): the logout says it ended them.
    std::thread logout([&] {
        const std::string reply = gApp.logout();
        EXPECT_TRUE(reply.starts_with("<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>"
                                      "<message><![CDATA[The logout ended "))
            << reply;
        EXPECT_NE(reply.find(" armed trading tool"), std::string::npos) << reply;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    exchange.release();
    logout.join();
    stop = true;
    grid.join();
    sent.push_back("placeOrders 11 BACK 2@5");
    EXPECT_TRUE(received(sent));

    // Nothing after the logout.
    const int requests = exchange.stat("requests");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(exchange.stat("requests"), requests);
    EXPECT_EQ(toolsE2EOperations(exchange), sent);
    market.reset();
}

}  // namespace
