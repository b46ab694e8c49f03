// A ladder click in a stop-loss column: placing, removing and moving the
// runner's one stop loss, and the trailing stop.
#include <gtest/gtest.h>

#include <string>

#include "tests/trading/placement_fixture.h"

namespace placement_test {
namespace {

class StopLoss : public PlacementTest {
protected:
    std::string click(const std::string& side, const std::string& price,
                      const std::string& runnerKey = "11-0")
    {
        return ovtrading::placeStopLoss(kMarketText, "1", runnerKey, side, price, "10", false);
    }
    // Code 0: a click on a runner with nothing open on the stop's side
    // also carries a message saying so.
    static bool accepted(const std::string& reply)
    {
        return reply.rfind("<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>", 0) == 0;
    }
    // The runner's instructions that still have a stop loss.
    int stops(const std::string& runnerKey = "11-0")
    {
        int count = 0;
        for (const auto& tool : tools())
            count += tool->mSelectionId == runnerKey && tool->mStopLoss ? 1 : 0;
        return count;
    }
};

TEST_F(StopLoss, ClickMakesAnArmedStop)
{
    runner("11-0").backStakeMatched = 7;
    runner("11-0").layStakeMatched = 3;
    ASSERT_TRUE(
        accepted(ovtrading::placeStopLoss(kMarketText, "1", "11-0", "back", "3.0", "12.5", true)));
    const auto made = tools();
    ASSERT_EQ(made.size(), 1u);
    const pelkBetTools& stop = *made[0];
    EXPECT_EQ(stop.mSelectionId, "11-0");
    EXPECT_EQ(stop.mSide, 1);  // the back column guards a lay
    EXPECT_EQ(stop.mPersistence, 1);
    EXPECT_DOUBLE_EQ(stop.mPrice, 3.0);
    EXPECT_DOUBLE_EQ(stop.mStake, 12.5);
    EXPECT_TRUE(stop.mStopLoss);
    EXPECT_TRUE(stop.mStopLossArmed);
    EXPECT_DOUBLE_EQ(stop.mStopLossPrice, 3.0);
    EXPECT_DOUBLE_EQ(stop.mStopLossStake, 12.5);
    EXPECT_DOUBLE_EQ(stop.mStopLossLastLtp, 3.0);
    EXPECT_EQ(stop.mStopLossSide, 1);
    EXPECT_DOUBLE_EQ(stop.mStopLossSeenMatched, 7);  // a lay closes on the back side
    EXPECT_DOUBLE_EQ(stop.mStopLossValue, 0);
    EXPECT_FALSE(stop.mPlacePending);
    EXPECT_EQ(stop.mPlaceRequested, 2);

    ASSERT_TRUE(accepted(click("lay", "5.0", "22-0")));
    EXPECT_EQ(tools()[1]->mSide, 0);
    EXPECT_EQ(runs(OVOrderRing::place), 0);
}

TEST_F(StopLoss, UnknownMarketOrRunner)
{
    EXPECT_EQ(ovtrading::placeStopLoss("999", "1", "11-0", "back", "3.0", "10", false),
              "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Market not found</ErrorText></OVR>");
    EXPECT_EQ(click("back", "3.0", "99-0"),
              "<OVR><ErrorCode>-2</ErrorCode><ErrorText>Selection not found</ErrorText></OVR>");
    EXPECT_TRUE(tools().empty());
}

TEST_F(StopLoss, ClickOnTheStopRemovesItElsewhereMovesIt)
{
    ASSERT_TRUE(accepted(click("back", "3.0")));
    ASSERT_EQ(stops(), 1);
    ASSERT_TRUE(accepted(click("back", "3.5")));  // moved
    auto made = tools();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_FALSE(made[0]->mStopLoss);
    EXPECT_TRUE(made[1]->mStopLoss);
    EXPECT_DOUBLE_EQ(made[1]->mStopLossPrice, 3.5);

    ASSERT_TRUE(accepted(click("back", "3.5")));  // removed
    made = tools();
    EXPECT_EQ(made.size(), 2u);
    EXPECT_EQ(stops(), 0);
}

TEST_F(StopLoss, OneStopLossPerRunner)
{
    market->stopLoss.setActive(true);
    market->stopLoss.setValue("2");
    market->stopLoss.setType("tick");
    ASSERT_EQ(betRunner("11-0", "back", "3.0", "10"), kOk);
    ASSERT_EQ(betRunner("22-0", "back", "3.0", "10"), kOk);
    ASSERT_EQ(stops("11-0"), 1);
    ASSERT_TRUE(accepted(click("lay", "2.5")));
    EXPECT_EQ(stops("11-0"), 1);
    EXPECT_DOUBLE_EQ(tools().back()->mStopLossPrice, 2.5);
    EXPECT_EQ(stops("22-0"), 1);  // another runner keeps its own
}

TEST_F(StopLoss, TrailingFollowsTheLastTradedPrice)
{
    struct Case {
        const char* side;
        double lastTraded;
        double price;  // mPrice afterwards
        double value;  // ticks
        bool trailing;
    };
    const Case cases[] = {
        {"back", 3.2, 3.2, 4, true},  // a lay's stop 4 ticks below the price
        {"lay", 2.9, 2.9, 5, true},   // a back's stop 5 ticks above
        {"lay", 3.2, 3.2, 0, false},  // on the wrong side: no trailing
        {"back", 2.9, 2.9, 0, false}, {"back", 0, 3.0, 0, true},  // nothing traded: as clicked
        {"back", 3.0, 3.0, 0, true},
    };
    market->stopLoss.setTrailingInd(true);
    market->stopLoss.setType("percent");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.side) + " " + std::to_string(c.lastTraded));
        market->cancelTools();
        runner("11-0").mLastPriceMatched.store(c.lastTraded);
        // Done; a stop the price is already beyond also says it fires at once.
        ASSERT_EQ(click(c.side, "3.0").rfind("<OVR><ErrorCode>0</ErrorCode>", 0), 0u);
        ASSERT_EQ(tools().size(), 1u);
        const pelkBetTools& stop = *tools()[0];
        EXPECT_DOUBLE_EQ(stop.mPrice, c.price);
        EXPECT_DOUBLE_EQ(stop.mStopLossValue, c.value);
        EXPECT_EQ(stop.mStopLossTrailing, c.trailing);
        EXPECT_DOUBLE_EQ(stop.mStopLossPrice, 3.0);
        EXPECT_EQ(stop.mStopLossInTicks, c.price != 3.0);
    }
}

}  // namespace
}  // namespace placement_test
