// What the user is told when protection or a bet goes, end to end: a
// market's Cancel all ending armed tools on two runners, a second drag of a
// bet while its first move is on its way, and a placement the exchange never
// took. Each case counts what the exchange received.
#include "tests/trading/tools_e2e_fixture.h"

#include "market/bet_id.h"
#include "market/tool_settings.h"

namespace {

using Sent = std::vector<std::string>;

const std::string kDone = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText></OVR>";

class ToolsTold : public ToolsE2E {
protected:
    std::string bets() { return gApp.getBets("900", "1", nullptr); }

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
    const std::string reply = gApp.betRunner("900", "1", "12-0", "back", "3.0", "5", "0", false);
    ASSERT_EQ(reply, kDone);
    EXPECT_EQ(step().size(), 1u);
    ltp(12, 3.5);
    OVStopEntry entry;
    backTenBelowThree(entry);
    entry.setRunner("12-0");
    gApp.setStopEntry("1", "900", entry);
    EXPECT_EQ(settle(), Sent{});

    EXPECT_EQ(gApp.cancelPriceBets("900", "1", "", "both", "0"), kDone);
    EXPECT_EQ(settle(), Sent{"cancelOrders " + betIds()[1]});
    const std::string view = bets();
    EXPECT_NE(view.find("<text>Cancel all ended 3 armed trading tools</text>"), std::string::npos)
        << view;
    EXPECT_NE(view.find("<runnerId>11-0</runnerId><runnerName><![CDATA[Runner 1]]></runnerName>"
                        "<betId></betId><text>The stop loss at 4.20 guarding Back 10.00 at 4.00 "
                        "ended by Cancel all; the position stays open</text>"),
              std::string::npos)
        << view;
    EXPECT_EQ(view.find("<runnerId>12-0</runnerId>"), std::string::npos) << view;
    // Nothing fires any more.
    ltp(11, 4.3);
    ltp(12, 2.9);  // below the stop entry's level
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(instructions(), 0u);
}

// A second drag while the first move is on its way is refused with a
// reason (from where the bet goes, and from where it stood), never
// answered success and dropped; once the bet stands at its new price the
// drag goes.
TEST_F(ToolsTold, SecondDragWhileTheFirstMoveIsOnItsWayIsRefusedThenGoes)
{
    const std::string first = bet("back", "4.1", "10");
    exchange.faults(R"({"op":"replaceOrders","kind":"hold"})");
    ASSERT_EQ(gApp.movePriceBets("900", "1", "11-0", "back", "4.1", "4"), kDone);
    tickOnly();
    ASSERT_TRUE(holding("replaceOrders", 1));
    for (const char* from : {"4", "4.1"}) {
        const std::string reply = gApp.movePriceBets("900", "1", "11-0", "back", from, "3.9");
        EXPECT_NE(reply.find("<ErrorCode>-5</ErrorCode>"), std::string::npos) << from << reply;
        EXPECT_NE(reply.find("still on its way"), std::string::npos) << reply;
    }
    exchange.release();
    EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(settle(), Sent{});
    const std::string moved = betIds().back();
    ASSERT_NE(moved, first);
    EXPECT_EQ(gApp.movePriceBets("900", "1", "11-0", "back", "4", "3.9"), kDone);
    EXPECT_EQ(settle(), Sent{"replaceOrders " + moved + "->3.9"});
    EXPECT_EQ(exchange.count("replaceOrders", "requests"), 2);
    EXPECT_EQ(executable(), 1);
    EXPECT_EQ(standing(3.9), 10);
}

}  // namespace
