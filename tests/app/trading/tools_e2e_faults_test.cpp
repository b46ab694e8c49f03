// The trading tools end to end when the exchange's connection fails: an
// order whose outcome is unknown is never sent again, and a failed
// cancellation is not repeated on its own.
#include "tests/app/trading/tools_e2e_fixture.h"

#include "market/bet_id.h"
#include "market/tool_settings.h"

namespace {

using Sent = std::vector<std::string>;

// Runs orders, cancellations and tools against a test exchange told to fail in a chosen way, and
// compares what was sent with what should have been. A test sets the fault before the step that is
// to meet it, asks gApp for a bet or tool, then moves things on with step() or settle(). Those two
// are checked against the operations new since the previous call, operations() against the whole
// list.
class ToolsFaults : public ToolsE2E {
protected:
    // Called before back() so that the bet carries the stop. Two ticks above 4.0 is 4.2, as prices
    // move by 0.1 there.
    void stopLoss()
    {
        OVStopLoss settings;
        settings.setActive(true);
        settings.setValue("2");
        settings.setType("tick");
        gApp.setStopLoss("1", "900", settings);
    }

    void back()
    {
        const std::string reply = gApp.betRunner("900", "1", "11-0", "back", "4.0", "10", "0", false);
        ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    }
};

TEST_F(ToolsFaults, PlacementAcceptedThenConnectionClosedIsNotSentAgain)
{
    stopLoss();
    // The exchange takes the order and then drops the connection, so the bet exists although no
    // answer comes back; sending it again would stake twice.
    exchange.faults(R"({"op":"placeOrders","kind":"close","when":"after"})");
    back();
    EXPECT_EQ(settle(), Sent{"placeOrders 11 BACK 10@4"});
    const std::vector<std::string> ids = betIds();
    ASSERT_EQ(ids.size(), 1u);
    // The next polls link the instruction to the bet the exchange holds.
    fill(ids[0], 10);
    EXPECT_EQ(settle(), Sent{});
    {
        pelkLockHold hold(market->marketLock, "e2e");
        bool linked = false;
        for (const auto& tool : market->tools)
            linked = linked || std::to_string(tool->mBetId) == ids[0];
        EXPECT_TRUE(linked);
    }
    // Its stop loss is armed on that bet.
    ltp(11, 4.2);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@4.2"});
    // A stop that has fired must not fire again while the price stays at 4.2.
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(operations(), (Sent{"placeOrders 11 BACK 10@4", "placeOrders 11 LAY 10@4.2"}));
}

TEST_F(ToolsFaults, FailedCancellationIsNotRepeatedUntilAskedAgain)
{
    back();
    EXPECT_EQ(step(), Sent{"placeOrders 11 BACK 10@4"});
    const std::vector<std::string> ids = betIds();
    ASSERT_EQ(ids.size(), 1u);
    exchange.faults(R"({"op":"cancelOrders","kind":"status","status":503})");
    std::string reply = gApp.cancelBet("900", "1", betIdToString(std::stoll(ids[0])));
    ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    // Shared ownership keeps the tool readable after the market lock is released, even if the
    // market drops it meanwhile.
    std::shared_ptr<pelkBetTools> cancel;
    {
        pelkLockHold hold(market->marketLock, "e2e");
        for (const auto& tool : market->tools)
            if (!tool->mCancelBetIds.empty())
                cancel = tool;
    }
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(exchange.count("cancelOrders", "requests"), 1);
    // The one attempt is counted and the pending flag cleared, so later steps find nothing to send
    // until the user asks again.
    EXPECT_EQ(cancel->mCancelCount, 1);
    EXPECT_FALSE(cancel->mCancelPending);
    EXPECT_EQ(order(ids[0], "status"), "EXECUTABLE");
    {
        pelkLockHold hold(market->bets->betsLock, "e2e");
        const auto found = market->bets->betsById.find(std::stoll(ids[0]));
        ASSERT_NE(found, market->bets->betsById.end());
        EXPECT_EQ(found->second->status, 4);
    }
    // Asked again, it goes once.
    reply = gApp.cancelBet("900", "1", betIdToString(std::stoll(ids[0])));
    ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    EXPECT_EQ(settle(), Sent{"cancelOrders " + ids[0]});
    EXPECT_EQ(order(ids[0], "status"), "EXECUTION_COMPLETE");
    EXPECT_EQ(executable(), 0);
}

TEST_F(ToolsFaults, RefusedPlacementIsSentThreeTimesInAll)
{
    exchange.orders(R"({"refuse":5})");
    back();
    // A refusal is a definite answer, so trying again cannot double the bet, unlike a lost reply.
    // No order is open afterwards: all three were refused, and it is the application that stops.
    EXPECT_EQ(settle(), (Sent{"placeOrders 11 BACK 10@4", "placeOrders 11 BACK 10@4",
                              "placeOrders 11 BACK 10@4"}));
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(executable(), 0);
}

TEST_F(ToolsFaults, DripFeedSliceOfUnknownOutcomeHoldsTheNextUntilItLinks)
{
    // The feed bets at the last traded price, so 3.0 has to be seen before it starts.
    ltp(11, 3.0);
    step();
    exchange.faults(R"({"op":"placeOrders","kind":"close","when":"after"})");
    OVDripFeed feed;
    feed.setActive(true);
    feed.setRunner("11-0");
    feed.setBackOrLay("back");
    feed.setAmount("30");
    feed.setTotal("100");
    feed.setSecond("0");
    gApp.betRunnerDripFeed("900", "1", feed);
    EXPECT_EQ(step(), Sent{"placeOrders 11 BACK 30@3"});
    // Filled before any poll saw it: one next slice, once the lost one links.
    const std::vector<std::string> ids = betIds();
    ASSERT_EQ(ids.size(), 1u);
    fill(ids[0], 30);
    // Only one slice follows although 60 of 100 is then placed: the second is not filled, and it
    // holds back the third.
    EXPECT_EQ(settle(), Sent{"placeOrders 11 BACK 30@3"});
    EXPECT_EQ(betIds().size(), 2u);
}

TEST_F(ToolsFaults, FailedHedgeCancellationPlacesNoSecondHedge)
{
    back();
    EXPECT_EQ(step().size(), 1u);
    fill(betIds().back(), 10);
    ltp(11, 3.0);
    EXPECT_EQ(settle(), Sent{});
    OVAutoHedge settings;
    settings.setActive(true);
    settings.setRunner("11-0");
    settings.setPlusOrMinus("-");
    settings.setSecond("30");
    settings.setResubmit(true);
    settings.setResubmitSecond("10");
    gApp.setAutoHedge("1", "900", settings);
    advance(3570);
    // The lay evens out the back of 10 at 4.0: 10 * 4.0 / 3.0 = 13.33.
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 13.33@3"});
    const std::string hedge = betIds().back();
    exchange.faults(R"({"op":"cancelOrders","kind":"status","status":503})");
    ltp(11, 3.05);
    // Just past the resubmit interval of 10, so the hedge at the old price is due for replacement.
    advance(11);
    EXPECT_EQ(settle(), Sent{});  // the cancellation failed on its way
    EXPECT_EQ(exchange.count("cancelOrders", "requests"), 1);
    EXPECT_EQ(order(hedge, "status"), "EXECUTABLE");
    // Still the back and the first hedge: a new hedge waits for the old one's cancellation, or
    // both could be matched.
    EXPECT_EQ(betIds().size(), 2u);
    // The open hedge is given back: the next interval tries again.
    advance(11);
    // The cancellation goes first, then the stake for the new price: 40 / 3.05 = 13.11. That
    // leaves the new hedge as the one open order.
    EXPECT_EQ(settle(), (Sent{"cancelOrders " + hedge, "placeOrders 11 LAY 13.11@3.05"}));
    EXPECT_EQ(executable(), 1);
}

}  // namespace
