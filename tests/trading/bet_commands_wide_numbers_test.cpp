// The bet and tool commands given texts far wider than the front end sends:
// an instruction key or a step count past the int range must not be read as
// a small, unrelated value.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "market/tool_settings.h"
#include "tests/trading/bet_commands_fixture.h"

using namespace commands_test;

namespace {

class BetCommandsWideNumbers : public CommandsTest {};

// Only "L", the instruction's number as written, and one optional "b" name
// an instruction; every other key leaves instruction 12's tools on.
TEST_F(BetCommandsWideNumbers, CancelBetKeysNameOnlyTheirOwnInstruction)
{
    const std::shared_ptr<pelkBetTools> twelve = attachTool();
    twelve->mToolId = 12;
    const std::string m = std::to_string(kMarket);
    struct Case {
        const char* id;
        bool switchesOff;
    };
    const Case keys[] = {
        {"L12", true},           {"L12b", true},          {"L4294967308", false},
        {"L4294967308b", false}, {"L-4294967284", false}, {"L12x", false},
        {"L12bb", false},        {"L+12", false},         {"L 12", false},
        {"L12.0", false},        {"Lb", false},           {"L99999999999999999999", false},
    };
    for (const Case& c : keys) {
        SCOPED_TRACE(c.id);
        twelve->mStopLoss = true;
        twelve->mStopEntry = true;
        EXPECT_EQ(ovtrading::cancelBet(m, "1", c.id), kDone);
        EXPECT_EQ(twelve->mStopLoss, !c.switchesOff);
        EXPECT_EQ(twelve->mStopEntry, !c.switchesOff);
        EXPECT_EQ(tools().size(), 1u);  // a key never makes a cancellation
    }
}

// A move past the int range goes to the end of the ladder it points to,
// never a step or two the other way (the int reading kept its low 32 bits).
TEST_F(BetCommandsWideNumbers, NudgeByMovesPastTheIntRange)
{
    struct Case {
        int side;
        const char* move;
        double expected;
    };
    const Case cases[] = {
        {0, "4294967295", 1.02},            // was -1: 2.02
        {0, "4294967297", 1.02},            // was 1: 1.99
        {0, "99999999999999999999", 1.02},  // saturated: was -1
        {0, "-99999999999999999999", 1000},
        {1, "99999999999999999999", 1000},
        {1, "-4294967297", 1.02},
        {0, "3", 1.97},
    };
    const std::string m = std::to_string(kMarket);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + " " + c.move);
        reset();
        bet(101, "1-0", c.side, 2.0, 10);
        EXPECT_EQ(ovtrading::nudgeBackLayBet(m, "1", text(101), c.move), kDone);
        const std::vector<std::shared_ptr<pelkBetTools>> made = tools();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0]->mUpdateNewPrice, c.expected);
    }
}

// A tick count past the int range is out of the ladder: no closing order,
// where the int reading gave one two ticks away.
TEST_F(BetCommandsWideNumbers, TickOffsetAndTriggerTicksPastTheIntRange)
{
    const std::string m = std::to_string(kMarket);
    for (const char* value : {"4294967298", "-4294967294", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        OVTickOffset settings;
        settings.setActive(true);
        settings.setType("ticks");
        settings.setValue(value);
        ovtrading::setTickOffset("1", m, settings);
        for (int side : {0, 1}) {
            pelkBetTools tool;
            tool.mSelectionId = "1-0";
            tool.mSide = side;
            tool.mPrice = 3.0;
            tool.mStake = 10;
            market->lock();
            EXPECT_TRUE(ovtrading::applyTickOffsetTool(market, &tool, false));
            market->unlock();
            EXPECT_FALSE(tool.mTickOffset);
        }
    }

    // A trigger's tick offset keeps its sign and reaches the ladder's end.
    OVOCO oco;
    oco.setRunner("1-0");
    oco.setBackOrLay("BACK");
    oco.setLTPPrice1("4294967298");
    oco.setLTPPrice2("-4294967298");
    ovtrading::setOco("1", m, oco);
    const std::vector<std::shared_ptr<pelkBetTools>> made = tools();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_GE(made[0]->mLegTicks[0], kLadderSteps);
    EXPECT_LE(made[0]->mLegTicks[1], -kLadderSteps);
}

}  // namespace

namespace {

// A trigger order's leg that reads as no finite number is no order: the
// default is still replaced, no instruction is made (an "inf" trigger under
// "lt" fired at the first tick, an "inf" stake went to the exchange).
TEST_F(BetCommandsWideNumbers, TriggerOrdersWithNumbersThatAreNoneMakeNothing)
{
    const std::string m = std::to_string(kMarket);
    struct Field {
        const char* name;
        void (OVOCO::*oco)(const std::string&);
        void (OVStopEntry::*stopEntry)(const std::string&);
    };
    const Field fields[] = {
        {"trigger", &OVOCO::setPriceCondition1, &OVStopEntry::setPriceCondition1},
        {"stake", &OVOCO::setAmount1, &OVStopEntry::setAmount1},
        {"price", &OVOCO::setPrice1, &OVStopEntry::setPrice1},
        {"second stake", &OVOCO::setAmount2, nullptr},
        {"second trigger", &OVOCO::setPriceCondition2, nullptr},
    };
    for (const Field& field : fields) {
        for (const char* value : {"nan", "inf", "-inf", "1e999"}) {
            SCOPED_TRACE(std::string(field.name) + " " + value);
            reset();
            OVOCO oco;
            oco.setRunner("1-0");
            oco.setOperator1("lt");
            oco.setPriceCondition1("3.0");
            oco.setAmount1("5");
            oco.setAmount2("5");
            (oco.*field.oco)(value);
            ovtrading::setOco("1", m, oco);
            EXPECT_EQ(market->oco.getRunner(), "1-0");
            if (field.stopEntry != nullptr) {
                OVStopEntry stopEntry;
                stopEntry.setRunner("all");
                stopEntry.setAmount1("5");
                (stopEntry.*field.stopEntry)(value);
                ovtrading::setStopEntry("1", m, stopEntry);
                EXPECT_EQ(market->stopEntry.getRunner(), "all");
            }
            EXPECT_TRUE(tools().empty());
        }
    }
    // Ordinary numbers still make their instructions.
    OVOCO oco;
    oco.setRunner("1-0");
    oco.setAmount1("5");
    ovtrading::setOco("1", m, oco);
    EXPECT_EQ(tools().size(), 1u);
}

}  // namespace
