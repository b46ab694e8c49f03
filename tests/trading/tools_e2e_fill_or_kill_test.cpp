// Fill or kill end to end against the test exchange: what its bet left
// unmatched is cancelled once its time is up, and nothing is sent for a bet
// that was wholly matched before then.
#include <string>
#include <vector>

#include "tests/trading/tools_e2e_fixture.h"

#include "market/tool_settings.h"

namespace {

using Sent = std::vector<std::string>;

class FillOrKillE2E : public ToolsE2E {
protected:
    std::string killedAfter(int seconds, const char* price = "4.0")
    {
        OVFillOrKill settings;
        settings.setActive(true);
        settings.setSeconds(seconds);
        ovtrading::setFillOrKill("1", "900", settings);
        return bet("back", price, "10");
    }
};

// A bet matched in full before its time gets no cancel (which the exchange
// would refuse, and which would stop another instruction's drip feed or
// tick offset guarding that bet).
TEST_F(FillOrKillE2E, WhollyMatchedBetIsNotCancelled)
{
    const std::string back = killedAfter(10);
    ASSERT_FALSE(back.empty());
    fill(back, 10);
    EXPECT_EQ(settle(), Sent{});
    advance(11);
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(cancels(back), 0) << ::testing::PrintToString(operations());
}

TEST_F(FillOrKillE2E, PartlyMatchedBetHasItsRestCancelledOnce)
{
    const std::string back = killedAfter(10);
    ASSERT_FALSE(back.empty());
    fill(back, 4);
    advance(11);
    EXPECT_EQ(settle(), Sent{"cancelOrders " + back});
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(cancels(back), 1);
}

// A chaser on the same bet: the kill takes the bet the chaser's move made,
// once, and the chaser moves nothing after it.
TEST_F(FillOrKillE2E, ChasedBetIsKilledWhereTheChaserMovedIt)
{
    chaser();
    const std::string back = killedAfter(15, "5.0");
    ASSERT_FALSE(back.empty());
    advance(11);
    EXPECT_EQ(settle(), Sent{"replaceOrders " + back + "->4.8"});
    const std::string moved = betIds().back();
    advance(5);
    EXPECT_EQ(settle(), Sent{"cancelOrders " + moved});
    advance(10);
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(executable(), 0) << ::testing::PrintToString(operations());
}

}  // namespace
