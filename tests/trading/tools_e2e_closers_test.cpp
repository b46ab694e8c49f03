// Closing bets sized from what can really match, end to end: a green-up
// or an auto hedge leaves out a take-profit the price ran away from (and
// cancels it), and a ladder stop loss closes at most the position open on
// its side, sending nothing while there is none.
#include <algorithm>

#include "tests/trading/tools_e2e_fixture.h"

#include "market/tool_settings.h"

namespace {

using Sent = std::vector<std::string>;

class ToolsClosers : public ToolsE2E {
protected:
    // Back 10 at 4.0 matched; its tick offset's lay of 10 waits at 3.9,
    // and the price runs to 4.5. The take-profit's bet id.
    std::string takeProfitLeftBehind()
    {
        OVTickOffset settings;
        settings.setActive(true);
        settings.setValue("2");
        settings.setFillValue("0");
        settings.setType("tick");
        ovtrading::setTickOffset("1", "900", settings);
        fill(bet("back", "4.0", "10"), 10);
        EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@3.9"});
        const std::string takeProfit = betIds().back();
        ltp(11, 4.5);
        EXPECT_EQ(settle(), Sent{});
        return takeProfit;
    }

    std::string stopClick(const char* price, const char* amount)
    {
        const std::string reply =
            ovtrading::placeStopLoss("900", "1", "11-0", "lay", price, amount, false);
        EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
        return reply;
    }
};

// (30 + 10) / 4.5: level at 4.5 whatever the take-profit would have done.
TEST_F(ToolsClosers, LadderGreenUpCancelsATakeProfitThePriceLeftBehind)
{
    const std::string takeProfit = takeProfitLeftBehind();
    // The click sends the cancel at once, on a sender run of its own: it
    // may reach the exchange before the first step below looks.
    const std::size_t before = operations().size();
    const std::string reply = ovtrading::hedgedBetRunner("900", "1", "11-0", "", false, true);
    EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    settle();
    const Sent all = operations();
    Sent sent(all.begin() + static_cast<long>(before), all.end());
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (Sent{"cancelOrders " + takeProfit, "placeOrders 11 LAY 8.89@4.5"}));
    EXPECT_EQ(executable(), 1);  // the green-up's lay alone
}

TEST_F(ToolsClosers, AutoHedgeCancelsATakeProfitThePriceLeftBehind)
{
    const std::string takeProfit = takeProfitLeftBehind();
    autoHedge();
    advance(3570);
    const Sent sent = settle();
    EXPECT_EQ(sent.size(), 2u) << ::testing::PrintToString(sent);
    EXPECT_NE(std::find(sent.begin(), sent.end(), "cancelOrders " + takeProfit), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "placeOrders 11 LAY 8.89@4.5"), sent.end());
    EXPECT_EQ(settle(), Sent{});
}

// A take-profit the hedge's price still reaches counts and stays: the
// green-up closes only the rest.
TEST_F(ToolsClosers, GreenUpKeepsACloserWithinReach)
{
    const std::string takeProfit = takeProfitLeftBehind();
    ltp(11, 3.9);
    EXPECT_EQ(settle(), Sent{});
    const std::string reply = ovtrading::hedgedBetRunner("900", "1", "11-0", "", false, true);
    EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    settle();
    EXPECT_EQ(cancels(takeProfit), 0);
    EXPECT_EQ(order(takeProfit, "status"), "EXECUTABLE");
}

// No position: the click says so, the stop sends nothing at its price and
// stays armed; once a back of 4 is open it closes those 4, not 10.
TEST_F(ToolsClosers, StopClickWithNoPositionWaitsForOne)
{
    ltp(11, 4.0);
    EXPECT_EQ(settle(), Sent{});
    const std::string reply = stopClick("4.3", "10");
    EXPECT_NE(reply.find("<message>Stop loss at 4.30 set, but the runner has no back position"),
              std::string::npos)
        << reply;
    ltp(11, 4.3);
    EXPECT_EQ(settle(), Sent{});
    ltp(11, 4.0);
    fill(bet("back", "4.0", "4"), 4);
    EXPECT_EQ(settle(), Sent{});
    ltp(11, 4.3);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 4@4.3"});
    EXPECT_EQ(settle(), Sent{});
}

// Only a lay is open: a stop guarding backs sends nothing.
TEST_F(ToolsClosers, StopClickOnTheOtherSideOfThePositionSendsNothing)
{
    fill(bet("lay", "4.0", "10"), 10);
    EXPECT_EQ(settle(), Sent{});
    const std::string reply = stopClick("4.3", "10");
    EXPECT_NE(reply.find("no back position"), std::string::npos) << reply;
    ltp(11, 4.4);
    EXPECT_EQ(settle(), Sent{});
}

}  // namespace
