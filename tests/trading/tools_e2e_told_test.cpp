// What the user is told when protection or a bet goes, end to end: a
// market's Cancel all ending armed tools on two runners, a second drag of a
// bet while its first move is on its way, and a placement the exchange never
// took. Each case counts what the exchange received.
#include <thread>

#include "tests/trading/tools_e2e_fixture.h"

#include "market/bet_id.h"
#include "market/tool_settings.h"

namespace {

using Sent = std::vector<std::string>;

const std::string kDone = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText></OVR>";

class ToolsTold : public ToolsE2E {
protected:
    // The notice runner 11's ladder shows.
    std::string notice() { return market->betRefusals.newestFor("11-0").value_or(""); }

    // The stake standing at the exchange at `price`.
    double standing(double price)
    {
        double stake = 0;
        for (const std::string& id : betIds())
            if (order(id, "status") == "EXECUTABLE" && AsDouble(order(id, "price")) == price)
                stake += AsDouble(order(id, "sizeRemaining"));
        return stake;
    }
};

// The market's Cancel all ends every armed tool: the bets view says how
// many, and names the stop that guarded a matched bet and the position it
// leaves open; the stop on a bet that never matched guarded nothing.
TEST_F(ToolsTold, MarketCancelAllTellsTheToolsItEndedOnTwoRunners)
{
    stopLoss("2");
    matchedBack();
    const std::string reply =
        ovtrading::betRunner("900", "1", "12-0", "back", "3.0", "5", "0", false);
    ASSERT_EQ(reply, kDone);
    EXPECT_EQ(step().size(), 1u);
    ltp(12, 3.5);
    OVStopEntry entry;
    backTenBelowThree(entry);
    entry.setRunner("12-0");
    ovtrading::setStopEntry("1", "900", entry);
    EXPECT_EQ(settle(), Sent{});

    EXPECT_EQ(ovtrading::cancelPriceBets("900", "1", "", "both", "0"), kDone);
    EXPECT_EQ(settle(), Sent{"cancelOrders " + betIds()[1]});
    const std::string view = told();
    EXPECT_NE(view.find("[] 0: Cancel all ended 3 armed trading tools\n"), std::string::npos)
        << view;
    EXPECT_NE(view.find("[11-0] 0: The stop loss at 4.20 guarding Back 10.00 at 4.00 ended by "
                        "Cancel all; the position stays open\n"),
              std::string::npos)
        << view;
    EXPECT_EQ(view.find("[12-0]"), std::string::npos) << view;
    // Nothing fires any more.
    ltp(11, 4.3);
    ltp(12, 2.9);  // below the stop entry's level
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(instructions(), 0u);
}

// A stop whose bet was dragged before it matched guards what the moved bet
// matched: the Cancel all names that position, all of it.
TEST_F(ToolsTold, MarketCancelAllNamesThePositionOfAMovedBet)
{
    stopLoss("2");
    const std::string back = bet("back", "4.1", "10");
    fill(back, 4);
    EXPECT_EQ(settle(), Sent{});
    ASSERT_EQ(ovtrading::movePriceBets("900", "1", "11-0", "back", "4.1", "4.0"), kDone);
    EXPECT_EQ(settle(), Sent{"replaceOrders " + back + "->4"});
    fill(betIds().back(), 6);
    EXPECT_EQ(settle(), Sent{});

    EXPECT_EQ(ovtrading::cancelPriceBets("900", "1", "", "both", "0"), kDone);
    settle();
    const std::string view = told();
    EXPECT_NE(view.find(": The stop loss at 4.30 guarding Back 10.00 at 4.04 ended by Cancel all; "
                        "the position stays open\n"),
              std::string::npos)
        << view;
}

// A ladder stop clicked on a runner with nothing open guards no position:
// the Cancel all counts it but names no position left open; once a back
// of 4 is open it names that, not the 10 clicked.
TEST_F(ToolsTold, MarketCancelAllNamesOnlyWhatALadderStopLeavesOpen)
{
    for (const int open : {0, 4}) {
        SCOPED_TRACE(open);
        if (open > 0)
            fill(bet("back", "4.0", "4"), 4);
        ltp(11, 4.0);
        EXPECT_EQ(settle(), Sent{});
        ovtrading::placeStopLoss("900", "1", "11-0", "lay", "4.3", "10", false);
        EXPECT_EQ(ovtrading::cancelPriceBets("900", "1", "", "both", "0"), kDone);
        settle();
        const std::string view = told();
        EXPECT_NE(view.find(": Cancel all ended 1 armed trading tool\n"), std::string::npos)
            << view;
        EXPECT_EQ(view.find("stays open") != std::string::npos, open > 0) << view;
        if (open > 0)
            EXPECT_NE(view.find("guarding the position it would close with Lay 4.00 at 4.30"),
                      std::string::npos)
                << view;
    }
}

// A second drag while the first move is on its way is refused with a
// reason (from where the bet goes, and from where it stood), never
// answered success and dropped; once the bet stands at its new price the
// drag goes.
TEST_F(ToolsTold, SecondDragWhileTheFirstMoveIsOnItsWayIsRefusedThenGoes)
{
    const std::string first = bet("back", "4.1", "10");
    exchange.faults(R"({"op":"replaceOrders","kind":"hold"})");
    ASSERT_EQ(ovtrading::movePriceBets("900", "1", "11-0", "back", "4.1", "4"), kDone);
    tickOnly();
    ASSERT_TRUE(holding("replaceOrders", 1));
    for (const char* from : {"4", "4.1"}) {
        const std::string reply = ovtrading::movePriceBets("900", "1", "11-0", "back", from, "3.9");
        EXPECT_NE(reply.find("<ErrorCode>-5</ErrorCode>"), std::string::npos) << from << reply;
        EXPECT_NE(reply.find("still on its way"), std::string::npos) << reply;
    }
    exchange.release();
    EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(settle(), Sent{});
    const std::string moved = betIds().back();
    ASSERT_NE(moved, first);
    EXPECT_EQ(ovtrading::movePriceBets("900", "1", "11-0", "back", "4", "3.9"), kDone);
    EXPECT_EQ(settle(), Sent{"replaceOrders " + moved + "->3.9"});
    EXPECT_EQ(exchange.count("replaceOrders", "requests"), 2);
    EXPECT_EQ(executable(), 1);
    EXPECT_EQ(standing(3.9), 10);
}

// The exchange answers the placement with a 503 page before taking it:
// once a book read after the bet delay shows no such order, the bet is
// settled as not placed and the bets view and the ladder say so; nothing
// waits or stands, and nothing is sent again.
TEST_F(ToolsTold, PlacementAnsweredWithAPageBeforeItTookIsSettledAsNotPlaced)
{
    exchange.faults(R"({"op":"placeOrders","kind":"status","status":503})");
    ASSERT_EQ(ovtrading::betRunner("900", "1", "11-0", "back", "2.58", "2", "0", false), kDone);
    step();
    EXPECT_EQ(exchange.count("placeOrders", "requests"), 1);
    for (int i = 0; i < 10; ++i) {
        advance(3);
        step();
    }
    EXPECT_EQ(entriesOnTheirWay(), 0u);
    const std::string view = told();
    EXPECT_NE(view.find("[11-0] 0: Back 2.00 at 2.58 not placed: the exchange did not take it\n"),
              std::string::npos)
        << view;
    EXPECT_EQ(notice(), "Back 2.00 at 2.58 not placed: the exchange did not take it");
    EXPECT_EQ(exchange.count("placeOrders", "requests"), 1);
    EXPECT_TRUE(betIds().empty());
    EXPECT_EQ(instructions(), 0u);
}

// A one-click made during an outage: the connection is refused, nothing is
// written, and the sender's immediate tries of the click fail too. The bet
// is told as not sent at once, never shown waiting; once the exchange is
// back nothing stands and nothing is sent behind the user's back.
TEST_F(ToolsTold, ClickDuringAnOutageIsToldNotSentOnceItsTriesFail)
{
    EXPECT_EQ(step(), Sent{});  // a pooled connection stands, and is closed by the outage
    ASSERT_NE(exchange.outage(R"({"down":true})").find("true"), std::string::npos);
    ASSERT_EQ(ovtrading::betRunner("900", "1", "11-0", "back", "2.58", "2", "0", false), kDone);
    {
        pelkLockHold hold(market->marketLock, "e2e");
        ovtrading::checkTools(market);
    }
    EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(entriesOnTheirWay(), 0u);
    const std::string view = told();
    EXPECT_NE(view.find(": Back 2.00 at 2.58 not sent (the exchange was busy or out of reach, or "
                        "the session logged out)\n"),
              std::string::npos)
        << view;
    EXPECT_EQ(notice().rfind("Back 2.00 at 2.58 not sent", 0), 0u) << notice();
    ASSERT_NE(exchange.outage(R"({"down":false})").find("false"), std::string::npos);
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(exchange.count("placeOrders", "requests"), 0);
    EXPECT_TRUE(betIds().empty());
    EXPECT_EQ(instructions(), 0u);
}

// An outage while a placement is on its way: the exchange takes the order
// but its reply is lost with the connection. Once the exchange is back, the
// book shows the bet: it is linked and shown, never sent again, never told
// as not placed.
TEST_F(ToolsTold, OutageMidPlacementThenTheExchangeBackShowsTheBetOnce)
{
    exchange.faults(R"({"op":"placeOrders","kind":"hold"})");
    ASSERT_EQ(ovtrading::betRunner("900", "1", "11-0", "back", "2.58", "2", "0", false), kDone);
    tickOnly();
    ASSERT_TRUE(holding("placeOrders", 1));
    ASSERT_NE(exchange.outage(R"({"down":true})").find("true"), std::string::npos);
    exchange.release();
    EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
    for (int i = 0; i < 500 && betIds().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(betIds().size(), 1u);
    ASSERT_NE(exchange.outage(R"({"down":false})").find("false"), std::string::npos);
    for (int i = 0; i < 5; ++i) {
        advance(3);
        EXPECT_EQ(step(), Sent{});
    }
    EXPECT_EQ(exchange.count("placeOrders", "requests"), 1);
    EXPECT_EQ(storedPrice(betIds().front()), 2.58);
    EXPECT_EQ(waitingBets(), 1u);
    const std::string view = told();
    EXPECT_EQ(view.find("not placed"), std::string::npos) << view;
    EXPECT_EQ(entriesOnTheirWay(), 0u);
    EXPECT_EQ(executable(), 1);
}

}  // namespace
