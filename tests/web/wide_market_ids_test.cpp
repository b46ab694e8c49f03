// Market ids past 32 bits from the browser: "/betRunner" on market
// 4294971617 places on the exchange's "1.4294971617" (never on 1.4321,
// which a 32-bit read would find), and an id that is not a number or does
// not fit 64 bits is refused with a reason before anything is queued.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "trading/order_senders.h"
#include "trading/sender_runs.h"
#include "market/lock_hold.h"
#include "tests/web/trading_commands_fixture.h"

namespace tradingcommands {
namespace {

// Not constants, so that a narrowing call compiles (and fails the test).
long long kWide = 4294971617LL;  // 2^32 + 4321
long long kNarrow = 4321;

// Both tests run real sender threads against two followed markets whose ids agree in their low 32
// bits, so a narrowed id finds the wrong market instead of none.
class WideMarketIdCommands : public TradingCommandsTest {
protected:
    void SetUp() override
    {
        TradingCommandsTest::SetUp();
        ovInstallOrderSenders();
        setSenderStarter(nullptr);  // real sender threads
        logIn();
        // The exchange must know both ids: 4294971617 - 4294967296 = 4321, so a truncated id would
        // reach a real market and its bet would show up in the orders.
        for (const char* id : {"1.4294971617", "1.4321"})
            ASSERT_NE(
                exchange
                    .markets(
                        std::string(R"({"load":[{"marketId":")") + id
                        + R"(","catalogue":{"marketName":"Match Odds",)"
                          R"("eventType":{"id":"1","name":"Soccer"},"description":{"marketType":"MATCH_ODDS"},)"
                          R"("runners":[{"selectionId":11},{"selectionId":12}]}}]})")
                    .find(id),
                std::string::npos);
    }
    void TearDown() override
    {
        // Sender threads must be idle before the base fixture is torn down, as a late one could
        // still be using it.
        EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
        TradingCommandsTest::TearDown();
    }

    // Follows the market by its number without the "1." prefix. It comes back locked, so it is
    // unlocked here under the same name. Null, with a failure recorded, when it is not found.
    pelkMarket* load(long long number)
    {
        pelkMarket* market = client->marketFind("wide", number, 1, true);
        EXPECT_NE(market, nullptr);
        if (!market)
            return nullptr;
        EXPECT_EQ(market->getMarket(), 0);
        market->unlock("wide");
        followed.push_back(market);
        return market;
    }
    // One tools tick, then a wait for what it queued. The inner block drops the market lock before
    // the wait, so a sender that needs the lock is not held up until the timeout.
    void tickAndSend(pelkMarket* market)
    {
        {
            pelkLockHold hold(market->marketLock, "wide");
            gApp.checkTools(market);
        }
        ASSERT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
    }
    Outcome bet(const std::string& market)
    {
        return run(&OVHandler::betRunner,
                   {"Exchange=1", "Market=" + market, "RunnerId=11-0", "BackOrLayOrHedge=back",
                    "Price=3.0", "Amount=2", "StakeSetIndex=0", "KeepInPlay=false"});
    }
};

TEST_F(WideMarketIdCommands, BetRunnerPlacesOnTheWideMarket)
{
    pelkMarket* wide = load(kWide);
    pelkMarket* narrow = load(kNarrow);
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(narrow, nullptr);
    // One shared pointer would mean that the lookup itself had cut the wide number down to 4321.
    ASSERT_NE(wide, narrow);

    EXPECT_EQ(bet("4294971617").reply.body, kOk);
    tickAndSend(wide);
    // The narrow market is ticked too: a bet attached there by mistake would otherwise stay unsent
    // and escape the count below.
    tickAndSend(narrow);
    EXPECT_EQ(exchange.count("placeOrders", "requests"), 1);
    const std::string orders = exchange.orders("");
    EXPECT_NE(orders.find("\"1.4294971617\""), std::string::npos) << orders;
    EXPECT_EQ(orders.find("\"1.4321\""), std::string::npos) << orders;
}

TEST_F(WideMarketIdCommands, IdsThatAreNotWholeNumbersAreRefused)
{
    load(kNarrow);
    // A null refusal stands for status 200 with a body other than kOk. 9223372036854775808 is
    // 2^63, one past the largest signed 64-bit value; 4294967297 is 2^32 + 1, which a 32-bit read
    // would take for exchange 1.
    struct Case {
        std::vector<std::string> pieces;
        const char* refusal;
    } cases[] = {
        {{"Market=99999999999999999999"}, "Market is not a valid id."},
        {{"Market=9223372036854775808"}, "Market is not a valid id."},
        {{"Market=4321abc"}, "Market is not a valid id."},
        {{"Market=-4321"}, "Market is not a valid id."},
        {{"Market=1.4321"}, "Market is not a valid id."},
        {{"Market=4321", "Exchange=4294967297"}, nullptr},  // refused later: no such exchange
        {{"Market=4321", "Exchange=1x"}, "Exchange is not a valid id."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pieces{"RunnerId=11-0",   "BackOrLayOrHedge=back",
                                        "Price=3.0",       "Amount=2",
                                        "StakeSetIndex=0", "KeepInPlay=false"};
        pieces.insert(pieces.end(), c.pieces.begin(), c.pieces.end());
        // Cases with two pieces bring their own Exchange.
        if (c.pieces.size() == 1)
            pieces.push_back("Exchange=1");
        SCOPED_TRACE(c.pieces.back());
        const Outcome outcome = run(&OVHandler::betRunner, pieces);
        if (c.refusal) {
            EXPECT_EQ(outcome.reply.status, 400);
            EXPECT_EQ(outcome.reply.body, webtest::errorBody(400, c.refusal));
        } else {
            EXPECT_EQ(outcome.reply.status, 200);
            EXPECT_NE(outcome.reply.body, kOk);
        }
    }
    // Market 4321 is the one a lenient read of "4321abc" would hit, so its tick would send any bet
    // that slipped through.
    tickAndSend(followed.front());
    EXPECT_EQ(exchange.count("placeOrders", "requests"), 0);
}

}  // namespace
}  // namespace tradingcommands
