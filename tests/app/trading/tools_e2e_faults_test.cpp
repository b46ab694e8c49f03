// The trading tools end to end when the exchange's connection fails: an
// order whose outcome is unknown is never sent again, and a failed
// cancellation is not repeated on its own.
#include "tests/app/trading/tools_e2e_fixture.h"

#include "market/bet_id.h"
#include "market/tool_settings.h"

namespace {

using Sent = std::vector<std::string>;

class ToolsFaults : public ToolsE2E {
protected:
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

}  // namespace
