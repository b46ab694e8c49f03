// The tick-offset closing order a new bet gets from its market's default.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "market/tool_settings.h"
#include "tests/trading/bet_commands_fixture.h"

using namespace commands_test;

namespace {

// Checks how a market's tick-offset default turns a new bet into one with a closing order.
// setDefault stores the settings through the command, newBet builds an instruction with marker
// values, and apply runs the tool on it under the market's lock. The tool acts when the default is
// active or forced, and attaches only if the bet widens the runner's position and the closing
// price is valid. Its return value is a separate matter: true also covers bets it leaves alone,
// false an unknown runner.
class TickOffsetTool : public CommandsTest {
protected:
    // The default, then a new instruction through the tool; its result.
    bool apply(pelkBetTools& tool, bool force = false)
    {
        market->lock();
        const bool result = ovtrading::applyTickOffsetTool(market, &tool, force);
        market->unlock();
        return result;
    }

    void setDefault(const char* type, const char* value, const char* fill = "0", bool active = true,
                    bool hedged = false)
    {
        OVTickOffset settings;
        settings.setActive(active);
        settings.setType(type);
        settings.setValue(value);
        settings.setFillValue(fill);
        settings.setHedged(hedged);
        ovtrading::setTickOffset("1", std::to_string(kMarket), settings);
    }

    static std::unique_ptr<pelkBetTools> newBet(int side, double price, double stake,
                                                const char* runner = "1-0")
    {
        auto tool = std::make_unique<pelkBetTools>();
        tool->mSelectionId = runner;
        tool->mSide = side;
        tool->mPrice = price;
        tool->mStake = stake;
        // No real price is negative, so a -7 still there afterwards proves the field was not
        // written.
        tool->mTickOffsetPrice = -7;  // untouched marks
        tool->mTickOffsetRefPrice = -7;
        return tool;
    }
};

TEST_F(TickOffsetTool, TheClosingPriceTable)
{
    struct Case {
        const char* type;
        const char* value;
        int side;
        double price;
        bool attached;
        double closing;
    };
    // A back closes lower and a lay higher. Two ticks from 3.0 are 2.96 down, in steps of 0.02,
    // but 3.1 up, in steps of 0.05. Five percent off 7.0 is 6.65, which lands on the valid price
    // 6.6. A percent result outside 1.01 to 1000, such as 0.99 or 1089, is written but not
    // attached; a tick count that runs off the ladder writes no price.
    const Case cases[] = {
        {"tick", "2", 0, 3.0, true, 2.96},         {"tick", "2", 1, 3.0, true, 3.1},
        {"tick", "2", 0, 1.02, false, -7},         {"tick", "2", 1, 1000, false, -7},
        {"tick", "2147483647", 0, 3.0, false, -7}, {"tick", "-2147483648", 0, 3.0, false, -7},
        {"ticks", "1", 1, 2.0, true, 2.02},        {"percent", "10", 0, 1.1, false, 0.99},
        {"percent", "10", 1, 5.0, true, 5.5},      {"percent", "5", 0, 7.0, true, 6.6},
        {"percent", "10", 1, 990, false, 1089},    {"PERCENT", "10", 1, 5.0, true, 6.0},  // ticks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value + " " + std::to_string(c.price));
        setDefault(c.type, c.value, "50", true, true);
        auto tool = newBet(c.side, c.price, 10);
        EXPECT_TRUE(apply(*tool));
        EXPECT_EQ(tool->mTickOffset, c.attached);
        EXPECT_DOUBLE_EQ(tool->mTickOffsetPrice, c.closing);
        EXPECT_EQ(tool->mTickOffsetRefPrice, c.price);
        // The fill value is a percentage of the stake: 50 percent of 10 is 5.
        EXPECT_EQ(tool->mTickOffsetMinMatched, 5);
        EXPECT_TRUE(tool->mTickOffsetHedge);
    }
}

TEST_F(TickOffsetTool, OnlyBetsThatWidenThePosition)
{
    setDefault("tick", "2");
    // No bets: every bet widens.
    for (int side : {0, 1}) {
        auto tool = newBet(side, 4.0, 10);
        EXPECT_TRUE(apply(*tool));
        EXPECT_TRUE(tool->mTickOffset);
    }
    // This back alone sets the position on 1-0: win 30 or lose 10. A lay of 10 at 4.0 cancels it
    // out, so it gets no closing order. Had the lays of 50 counted, the new lay would have widened
    // the position.
    bet(1, "1-0", 0, 4.0, 10);
    bet(2, "2-0", 1, 4.0, 50);     // another runner
    bet(3, "1-0", 1, 4.0, 50, 2);  // complete, nothing matched
    bet(4, "1-0", 1, 4.0, 50, 1);  // refused by the simulator
    auto lay = newBet(1, 4.0, 10);
    EXPECT_TRUE(apply(*lay));
    EXPECT_FALSE(lay->mTickOffset);
    EXPECT_EQ(lay->mTickOffsetRefPrice, -7);
    auto back = newBet(0, 4.0, 10);
    EXPECT_TRUE(apply(*back));
    EXPECT_TRUE(back->mTickOffset);
    EXPECT_EQ(back->mTickOffsetPrice, 3.9);
    // A smaller lay still narrows; matched money counts at its average.
    bet(5, "1-0", 0, 5.0, 10, 3, 10).averagePriceMatched = 4.0;
    // The two backs now win 60 or lose 20; this lay cuts that to 45 and 15.
    auto smaller = newBet(1, 4.0, 5);
    EXPECT_TRUE(apply(*smaller));
    EXPECT_FALSE(smaller->mTickOffset);
}

TEST_F(TickOffsetTool, ActiveForceAndRunner)
{
    setDefault("tick", "2", "0", false);
    auto idle = newBet(0, 3.0, 10);
    EXPECT_TRUE(apply(*idle));
    EXPECT_FALSE(idle->mTickOffset);
    EXPECT_EQ(idle->mTickOffsetRefPrice, -7);
    auto forced = newBet(0, 3.0, 10);
    EXPECT_TRUE(apply(*forced, true));
    EXPECT_TRUE(forced->mTickOffset);
    EXPECT_EQ(forced->mTickOffsetPrice, 2.96);
    EXPECT_FALSE(forced->mTickOffsetHedge);

    // A runner not in the market: false once the tool would act.
    auto stranger = newBet(0, 3.0, 10, "9-0");
    // With the default idle the tool returns before the unknown runner matters, hence true.
    EXPECT_TRUE(apply(*stranger));
    EXPECT_FALSE(apply(*stranger, true));
    setDefault("tick", "2");
    EXPECT_FALSE(apply(*stranger));
    EXPECT_FALSE(stranger->mTickOffset);
    EXPECT_EQ(stranger->mTickOffsetRefPrice, -7);
}

}  // namespace
