// The trading tools with the user's money at stake, end to end: a refused
// closing bet, two closers on one runner, a cancel-all while orders are on
// their way, a price-and-stake change and a partly matched stop. Each case
// counts what the exchange received and what stands there afterwards.
#include <algorithm>
#include <thread>

#include "tests/trading/tools_e2e_fixture.h"

#include "market/bet_id.h"
#include "market/tool_settings.h"

namespace {

using Sent = std::vector<std::string>;

class ToolsMoney : public ToolsE2E {
protected:
    // The stake standing at the exchange at `price` (every price: 0).
    double standing(double price = 0)
    {
        double stake = 0;
        for (const std::string& id : betIds())
            if (order(id, "status") == "EXECUTABLE"
                && (price == 0 || AsDouble(order(id, "price")) == price))
                stake += AsDouble(order(id, "sizeRemaining"));
        return stake;
    }
};

TEST_F(ToolsMoney, RefusedStopLossStaysArmedAndTriesAgainPaced)
{
    stopLoss("2");
    matchedBack();
    exchange.orders(R"({"refuse":3,"errorCode":"MARKET_SUSPENDED"})");
    ltp(11, 4.2);
    // One try; the sender does not send a tool's closing bet again at once.
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@4.2"});
    const std::string bets = told();
    EXPECT_EQ(bets.rfind("[11-0] ", 0), 0u) << bets;
    EXPECT_NE(bets.find("MARKET_SUSPENDED"), std::string::npos) << bets;
    advance(1);
    ltp(11, 4.3);
    EXPECT_EQ(settle(), Sent{});  // tries at least 2 s apart, in whole seconds
    advance(1);
    EXPECT_EQ(settle(), Sent{});
    advance(1);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@4.2"});
    advance(3);
    ltp(11, 4.5);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@4.2"});
    advance(3);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@4.2"});  // accepted
    EXPECT_EQ(executable(), 1);
    advance(3);
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(betIds().size(), 2u);
}

TEST_F(ToolsMoney, RefusedStopLossWaitsWhileThePriceComesBack)
{
    stopLoss("2");
    matchedBack();
    exchange.orders(R"({"refuse":1,"errorCode":"MARKET_SUSPENDED"})");
    ltp(11, 4.2);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@4.2"});
    ltp(11, 4.0);
    advance(5);
    EXPECT_EQ(settle(), Sent{});  // no longer hit: it watches on
    ltp(11, 4.2);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@4.2"});
    EXPECT_EQ(executable(), 1);
}

TEST_F(ToolsMoney, AutoHedgeCountsAFiredStopsWaitingLay)
{
    stopLoss("2");
    matchedBack();
    ltp(11, 4.2);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@4.2"});
    autoHedge();
    advance(3570);
    EXPECT_EQ(settle(), Sent{});  // the stop's lay closes the position already
    EXPECT_EQ(executable(), 1);
}

TEST_F(ToolsMoney, SecondAutoHedgeOfARunnerReplacesTheFirst)
{
    matchedBack();
    ltp(11, 3.0);
    EXPECT_EQ(settle(), Sent{});
    autoHedge();
    autoHedge();  // the panel submitted twice
    advance(3570);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 13.33@3"});
    advance(60);
    EXPECT_EQ(settle(), Sent{});
}

TEST_F(ToolsMoney, StopLossCountsAWaitingAutoHedgeLay)
{
    stopLoss("2");
    matchedBack();
    ltp(11, 4.0);
    EXPECT_EQ(settle(), Sent{});
    autoHedge();
    advance(3570);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@4"});
    ltp(11, 4.2);  // the hedge lay waits unmatched; the stop is hit
    EXPECT_EQ(settle(), Sent{});
}

// Lays that wait below the entry price (a take-profit at 3.5, an auto
// hedge's lay at 3.0 the price ran away from) close nothing once the price
// reaches the stop: the stop still closes the whole position.
TEST_F(ToolsMoney, StopLossFiresPastLaysTheMarketLeftBehind)
{
    stopLoss("2");
    matchedBack();
    bet("lay", "3.5", "10");  // the take-profit
    ltp(11, 3.0);
    EXPECT_EQ(settle(), Sent{});
    autoHedge();
    advance(3570);
    // It hedges what the take-profit leaves: below the minimum stake.
    EXPECT_FALSE(settle().empty());
    ltp(11, 4.2);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@4.2"});
}

TEST_F(ToolsMoney, LadderGreenUpClickedTwiceHedgesOnce)
{
    matchedBack();
    ltp(11, 3.0);
    EXPECT_EQ(settle(), Sent{});
    std::string reply = ovtrading::hedgedBetRunner("900", "1", "11-0", "0", false, true);
    EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    reply = ovtrading::hedgedBetRunner("900", "1", "11-0", "0", false, true);
    EXPECT_NE(reply.find("still being placed"), std::string::npos) << reply;
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 13.33@3"});
    // Its lay waits: a third click closes nothing more.
    reply = ovtrading::hedgedBetRunner("900", "1", "11-0", "0", false, true);
    EXPECT_NE(reply.find("close the position already"), std::string::npos) << reply;
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(executable(), 1);
}

TEST_F(ToolsMoney, CancelAllReachesAPlacementAndAReplaceOnTheirWay)
{
    const std::string first = bet("back", "4.0", "10");
    exchange.faults(R"({"faults":[{"op":"placeOrders","kind":"hold"},)"
                    R"({"op":"replaceOrders","kind":"hold","when":"after"}]})");
    std::string reply = ovtrading::betRunner("900", "1", "11-0", "back", "3.5", "5", "0", false);
    ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    reply = ovtrading::repriceBet("900", "1", betIdToString(std::stoll(first)), "4.5", "10");
    ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    tickOnly();
    ASSERT_TRUE(holding("placeOrders", 1));
    ASSERT_TRUE(holding("replaceOrders", 1));
    reply = ovtrading::cancelPriceBets("900", "1", "", "both", "0");
    ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    tickOnly();
    exchange.release();
    EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
    settle();
    EXPECT_EQ(executable(), 0);
    for (const std::string& id : betIds())
        EXPECT_EQ(cancels(id), 1) << id;
    EXPECT_EQ(betIds().size(), 3u);
}

TEST_F(ToolsMoney, RunnerCancelAllReachesAPlacementOnItsWay)
{
    exchange.faults(R"({"op":"placeOrders","kind":"hold"})");
    std::string reply = ovtrading::betRunner("900", "1", "11-0", "lay", "3.5", "5", "0", false);
    ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    tickOnly();
    ASSERT_TRUE(holding("placeOrders", 1));
    reply = ovtrading::cancelPriceBets("900", "1", "11-0", "both", "0");
    exchange.release();
    EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
    settle();
    ASSERT_EQ(betIds().size(), 1u);
    EXPECT_EQ(executable(), 0);
    EXPECT_EQ(cancels(betIds()[0]), 1);
}

// A placement whose reply was lost may stand: a Cancel all of its market or
// of its runner cancels the bet once a book shows it.
TEST_F(ToolsMoney, CancelAllReachesAPlacementWhoseReplyWasLost)
{
    for (const std::string runner : {"", "11-0"}) {
        SCOPED_TRACE(runner.empty() ? "market" : "runner");
        exchange.faults(R"({"op":"placeOrders","kind":"close","when":"after"})");
        std::string reply = ovtrading::betRunner("900", "1", "11-0", "lay", "3.5", "5", "0", false);
        ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
        EXPECT_EQ(step(), Sent{"placeOrders 11 LAY 5@3.5"});
        reply = ovtrading::cancelPriceBets("900", "1", runner, "both", "0");
        ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
        EXPECT_EQ(settle(), Sent{"cancelOrders " + betIds().back()});
        EXPECT_EQ(executable(), 0);
        advance(30);
        EXPECT_EQ(settle(), Sent{});
        EXPECT_EQ(instructions(), 0u);
    }
}

// The extra stake of a price-and-stake change goes once the replace stands:
// a Cancel all while the replace is on its way cancels the moved bet, and
// the extra stake is never placed.
TEST_F(ToolsMoney, CancelAllWhileAChangeIsOnItsWayLeavesNoExtraStake)
{
    for (const std::string runner : {"", "11-0"}) {
        SCOPED_TRACE(runner.empty() ? "market" : "runner");
        const std::string first = bet("back", "4.0", "10");
        exchange.faults(R"({"op":"replaceOrders","kind":"hold","when":"after"})");
        std::string reply =
            ovtrading::repriceBet("900", "1", betIdToString(std::stoll(first)), "4.5", "15");
        ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
        tickOnly();
        ASSERT_TRUE(holding("replaceOrders", 1));
        reply = ovtrading::cancelPriceBets("900", "1", runner, "both", "0");
        ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
        tickOnly();
        exchange.release();
        EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
        settle();
        EXPECT_EQ(executable(), 0);
        for (const std::string& id : betIds())
            EXPECT_EQ(cancels(id), 1) << id;
    }
    EXPECT_EQ(betIds().size(), 4u);  // each first bet and its replacement
    for (const std::string& op : operations())
        EXPECT_EQ(op.find(" BACK 5@"), std::string::npos) << op;
}

// A runner's Cancel all takes a fired stop's closing bet, waiting or on its
// way: the bets view says the position stays open.
TEST_F(ToolsMoney, RunnerCancelAllOfAStopsClosingBetSaysThePositionStaysOpen)
{
    for (const bool onItsWay : {false, true}) {
        SCOPED_TRACE(onItsWay ? "on its way" : "waiting");
        stopLoss("2");
        matchedBack();
        if (onItsWay)
            exchange.faults(R"({"op":"placeOrders","kind":"hold"})");
        ltp(11, 4.2);
        if (onItsWay) {
            tickOnly();
            ASSERT_TRUE(holding("placeOrders", 1));
        } else {
            EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@4.2"});
        }
        const std::string reply = ovtrading::cancelPriceBets("900", "1", "11-0", "both", "0");
        ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
        exchange.release();
        EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
        settle();
        EXPECT_EQ(executable(), 0);
        const std::string bets = told();
        EXPECT_NE(bets.find("Stop loss: its closing bet, Lay 10"), std::string::npos) << bets;
        EXPECT_NE(bets.find("cancelled by Cancel all; the position stays open"), std::string::npos)
            << bets;
        ltp(11, 4.0);
        advance(61);  // the message of the first case is gone
        settle();
    }
}

TEST_F(ToolsMoney, PriceAndStakeChangeLeavesNothingAtTheOldPrice)
{
    // Changed at once, and after a book read showed the bet.
    for (const bool read : {false, true}) {
        SCOPED_TRACE(read ? "after a read" : "at once");
        const std::string first = bet("back", "6.0", "2");
        if (read) {
            EXPECT_EQ(settle(), Sent{});
        }
        const std::string reply =
            ovtrading::repriceBet("900", "1", betIdToString(std::stoll(first)), "7.0", "4");
        ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
        settle();
        EXPECT_EQ(standing(6.0), 0);
        EXPECT_EQ(standing(7.0), 4);
        EXPECT_EQ(standing(), 4);
        ovtrading::cancelPriceBets("900", "1", "", "both", "0");
        settle();
        ASSERT_EQ(standing(), 0);
    }
}

// The replace part of a price-and-stake change refused (the bet matched
// meanwhile): the extra stake is not placed, so nothing stands at a price
// the user's bet never reached, and the bets view says the change failed.
TEST_F(ToolsMoney, PriceAndStakeChangeWhoseReplaceIsRefusedPlacesNoExtraStake)
{
    const std::string first = bet("back", "6.0", "2");
    EXPECT_EQ(settle(), Sent{});
    fill(first, 2);  // the store still shows it waiting
    const std::string reply =
        ovtrading::repriceBet("900", "1", betIdToString(std::stoll(first)), "7.0", "4");
    ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    EXPECT_EQ(settle(), Sent{"replaceOrders " + first + "->7"});
    EXPECT_EQ(betIds(), Sent{first});
    EXPECT_EQ(standing(), 0);
    EXPECT_EQ(instructions(), 0u);
    const std::string bets = told();
    EXPECT_NE(bets.find("Change to Back 4.00 at 7.00 refused"), std::string::npos) << bets;
}

TEST_F(ToolsMoney, PartlyMatchedBetIsProtectedForWhatMatched)
{
    stopLoss("2");
    const std::string back = bet("back", "4.0", "10");
    fill(back, 6);
    EXPECT_EQ(settle(), Sent{});
    ltp(11, 4.2);
    Sent sent = settle();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (Sent{"cancelOrders " + back, "placeOrders 11 LAY 6@4.2"}));
    EXPECT_EQ(order(back, "status"), "EXECUTION_COMPLETE");
    EXPECT_EQ(executable(), 1);
    EXPECT_EQ(settle(), Sent{});
}

TEST_F(ToolsMoney, PartlyMatchedStopFollowsLaterMatches)
{
    stopLoss("2");
    const std::string back = bet("back", "4.0", "10");
    fill(back, 4);
    EXPECT_EQ(settle(), Sent{});
    fill(back, 3);
    EXPECT_EQ(settle(), Sent{});
    ltp(11, 4.2);
    Sent sent = settle();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (Sent{"cancelOrders " + back, "placeOrders 11 LAY 7@4.2"}));
}

TEST_F(ToolsMoney, StopLossClickBeyondTheStopSaysItFiresAtOnce)
{
    matchedBack();
    ltp(11, 4.3);
    EXPECT_EQ(settle(), Sent{});
    std::string reply = ovtrading::placeStopLoss("900", "1", "11-0", "lay", "4.2", "10", false);
    EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    EXPECT_NE(reply.find("<message>Stop loss at 4.20 fires at once"), std::string::npos) << reply;
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@4.2"});
    // On the safe side of the price, no word.
    ltp(11, 4.0);
    reply = ovtrading::placeStopLoss("900", "1", "11-0", "lay", "4.5", "10", false);
    EXPECT_EQ(reply.find("<message>"), std::string::npos) << reply;
}

}  // namespace
