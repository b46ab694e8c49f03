// Back-field and lay-field orders: timers before and after the start, one
// instruction per runner for "all", and the field's tools.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "market/tool_settings.h"
#include "tests/trading/placement_fixture.h"

namespace placement_test {
namespace {

// Checks what ovtrading::betRunnerBackLay leaves on the fixture's market for a field order: the
// reply text, the attached instructions and their timers. field() builds an order at 4.0 for 6
// with a timer of 0 h 5 min 30 s, which is 330 s, and order() sends it for exchange 1. Tests set
// up market or runner state first, since the instructions take values from it when they are made,
// then read tools() or move the frozen clock and tick.
class Field : public PlacementTest {
protected:
    static OVBackField field(const char* runner, const char* plusOrMinus, bool back = false)
    {
        OVBackField made;
        made.setRunner(runner);
        made.setPrice("4.0");
        made.setAmount("6");
        made.setBack(back);
        made.setHour("0");
        made.setMinute("5");
        made.setSecond("30");
        made.setPlusOrMinus(plusOrMinus);
        return made;
    }
    std::string order(OVBackField& made, const std::string& marketText = kMarketText)
    {
        return ovtrading::betRunnerBackLay(marketText, "1", made);
    }
};

TEST_F(Field, PlusTimerOnAMarketNotInPlayCreatesNothing)
{
    OVBackField all = field("all", "plus");
    EXPECT_EQ(order(all), "<OVR><ErrorCode>3</ErrorCode><ErrorText>Bet timer set to after a "
                          "not-inplay market starts</ErrorText></OVR>");
    EXPECT_TRUE(tools().empty());
    EXPECT_TRUE(inProgress().empty());

    // A minus timer is valid before the start, so the runner lookup alone can refuse this order.
    OVBackField missing = field("99-0", "minus");
    EXPECT_EQ(order(missing),
              "<OVR><ErrorCode>2</ErrorCode><ErrorText>Runner not found</ErrorText></OVR>");
    // The plus order that gave code 3 above gives code 1 here: an unknown market is reported ahead
    // of the timer's sign.
    EXPECT_EQ(order(all, "999"),
              "<OVR><ErrorCode>1</ErrorCode><ErrorText>Market not found</ErrorText></OVR>");
    EXPECT_TRUE(tools().empty());
}

TEST_F(Field, PriceOrAmountThatIsNoNumberMakesNothing)
{
    const std::string refused = "<OVR><ErrorCode>4</ErrorCode><ErrorText>Price and amount must be "
                                "finite numbers</ErrorText></OVR>";
    // 1e999 is written as a finite number but exceeds the range of a double, so it must be refused
    // like a literal inf. The minus timer keeps the code 3 refusal out of the way.
    for (const auto& [price, amount] : {std::pair<const char*, const char*>{"nan", "6"},
                                        {"4.0", "inf"},
                                        {"4.0", "1e999"},
                                        {"-inf", "6"}}) {
        SCOPED_TRACE(std::string(price) + " " + amount);
        OVBackField all = field("all", "minus");
        all.setPrice(price);
        all.setAmount(amount);
        EXPECT_EQ(order(all), refused);
        EXPECT_TRUE(tools().empty());
    }
}

TEST_F(Field, MinusTimerMakesOneTimedBetPerRunnerNotWithdrawn)
{
    // With 22-0 withdrawn, "all" covers two of the three runners.
    runner("22-0").removed = true;
    client->mServerClockOffset = 10;
    for (const char* sign : {"minus", "-"}) {
        SCOPED_TRACE(sign);
        // Drops the instructions of the previous sign, so the counts below cover one order only.
        market->cancelTools();
        OVBackField all = field("all", sign);
        ASSERT_EQ(order(all), kOk);
        const auto made = tools();
        ASSERT_EQ(made.size(), 2u);
        std::set<int> numbers;
        std::set<std::string> runners;
        for (const auto& tool : made) {
            numbers.insert(tool->mToolId);
            runners.insert(tool->mSelectionId);
            EXPECT_EQ(tool->mInProgress.selectionId, tool->mSelectionId);
            EXPECT_TRUE(tool->mTimedBet);
            EXPECT_FALSE(tool->mPlacePending);
            EXPECT_EQ(tool->mPlaceRequested, 1);
            EXPECT_EQ(tool->mSide, 1);
            EXPECT_EQ(tool->mPersistence, 0);
            EXPECT_DOUBLE_EQ(tool->mPrice, 4.0);
            EXPECT_DOUBLE_EQ(tool->mStake, 6);
            EXPECT_EQ(tool->mTimerSeconds, 330);
            // Start on the local clock, 330 s before it.
            EXPECT_EQ(tool->mTimerTime, kT + 3600 - 10 - 330);
            EXPECT_EQ(tool->mInProgress.deadline, 0);
        }
        EXPECT_EQ(numbers.size(), 2u);
        EXPECT_EQ(runners, (std::set<std::string>{"11-0", "33-0"}));
        EXPECT_EQ(inProgress().size(), 2u);
    }
    EXPECT_EQ(runs(OVOrderRing::place), 0);  // the timer places them
}

TEST_F(Field, TimedBetGoesAtItsTime)
{
    // back = true gives side 0; the other orders here leave it false and get side 1.
    OVBackField one = field("33-0", "minus", true);
    ASSERT_EQ(order(one), kOk);
    ASSERT_EQ(tools().size(), 1u);
    EXPECT_EQ(tools()[0]->mSide, 0);
    tick();
    EXPECT_TRUE(takeAll(OVOrderRing::place).empty());
    // The clock offset is 0, so the bet is due at kT + 3270. The tick at kT leaves the ring empty,
    // and the one at exactly the due second must already queue the bet.
    clock.set(kT + 3600 - 330);
    tick();
    EXPECT_EQ(takeAll(OVOrderRing::place).size(), 1u);
}

TEST_F(Field, PlusTimerInPlayCountsFromInPlay)
{
    market->inPlayText = "true";
    OVBackField one = field("11-0", "plus");
    ASSERT_EQ(order(one), kOk);
    ASSERT_EQ(tools().size(), 1u);
    // No due time is worked out when the order is made; the instruction carries just the 330 s.
    EXPECT_EQ(tools()[0]->mTimerTime, 0);
    EXPECT_EQ(tools()[0]->mTimerSeconds, 330);
}

TEST_F(Field, HugeTimersAreHeld)
{
    OVBackField one = field("11-0", "minus");
    one.setHour("2147483647");
    ASSERT_EQ(order(one), kOk);
    ASSERT_EQ(tools().size(), 1u);
    // The hours alone come to about 7.7e12 seconds. The total must stop at the largest 32-bit int;
    // wrapped to 32 bits it would be -3270, a negative delay.
    EXPECT_EQ(tools()[0]->mTimerSeconds, 2147483647);
}

TEST_F(Field, FieldToolsReachEveryCopy)
{
    market->fillOrKill.setSeconds(4);  // copied even while the default is off
    market->stopLoss.setType("tick");
    market->stopLoss.setValue("2");
    market->tickOffset.setValue("3");  // forced by the field though inactive
    // Set before the order because each instruction notes its runner's matched back stake on
    // creation. 22-0 stays untouched and so expects 0.
    runner("11-0").backStakeMatched = 8;
    runner("33-0").backStakeMatched = 1;
    OVBackField all = field("all", "minus");
    all.setFillOrKill(true);
    all.setStopLoss(true);
    all.setTickOffset(true);
    ASSERT_EQ(order(all), kOk);
    const auto made = tools();
    ASSERT_EQ(made.size(), 3u);
    for (const auto& tool : made) {
        SCOPED_TRACE(tool->mSelectionId);
        EXPECT_TRUE(tool->mFillOrKill);
        EXPECT_EQ(tool->mFillOrKillSeconds, 4);
        EXPECT_TRUE(tool->mStopLoss);
        EXPECT_EQ(tool->mStopLossSide, 1);
        // The price step changes at 4.0: it is 0.05 below and 0.1 above. Two ticks down give 3.9,
        // while three ticks up give 4.3.
        EXPECT_DOUBLE_EQ(tool->mStopLossPrice, 3.9);  // a lay's stop 2 ticks below 4.0
        EXPECT_TRUE(tool->mTickOffset);
        EXPECT_DOUBLE_EQ(tool->mTickOffsetPrice, 4.3);  // a lay's offset 3 ticks above
    }
    // The indexes rely on the instructions being attached in runner key order: 11-0, 22-0, 33-0.
    EXPECT_DOUBLE_EQ(made[0]->mStopLossSeenMatched, 8);  // each runner's own back total
    EXPECT_DOUBLE_EQ(made[1]->mStopLossSeenMatched, 0);
    EXPECT_DOUBLE_EQ(made[2]->mStopLossSeenMatched, 1);
}

TEST_F(Field, WithoutFieldToolsNoneAreAdded)
{
    // Active market defaults are not enough for a field order: its own flags, left unset here,
    // decide whether a tool is added.
    market->fillOrKill.setActive(true);
    market->stopLoss.setActive(true);
    OVBackField one = field("11-0", "minus");
    ASSERT_EQ(order(one), kOk);
    ASSERT_EQ(tools().size(), 1u);
    EXPECT_FALSE(tools()[0]->mFillOrKill);
    EXPECT_FALSE(tools()[0]->mStopLoss);
    EXPECT_FALSE(tools()[0]->mTickOffset);
}

}  // namespace
}  // namespace placement_test
