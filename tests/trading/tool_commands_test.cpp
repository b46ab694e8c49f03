// The tool panels' commands: market defaults and the OCO, stop-entry and
// auto-hedge instructions they attach.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "market/tool_settings.h"
#include "tests/trading/bet_commands_fixture.h"

using namespace commands_test;

namespace {

// Runs the tool-panel commands against a followed market and checks two results: the default
// record stored on the market and the instructions attached to it. A command finds its market by
// exchange and number, stores the settings where the market keeps such a record, and for OCO, stop
// entry and auto-hedge then attaches tools to the matching runners. The settings arrive as text,
// so the tables also pin how words, numbers and odd input are read. Tests that go through several
// cases call reset() so that tools() lists just the current case's instructions.
class ToolCommands : public CommandsTest {
protected:
    std::string m = std::to_string(kMarket);
};

TEST_F(ToolCommands, DefaultsGoOnlyToTheNamedFollowedMarket)
{
    pelkMarket* other = follow(kMarket + 1);
    const std::shared_ptr<pelkBetTools> attached = attachTool();
    // These 4 seconds differ from the 9 set as the default below, so a command that wrote through
    // to attached instructions would show.
    attached->mFillOrKill = true;
    attached->mFillOrKillSeconds = 4;

    OVFillOrKill fillOrKill;
    fillOrKill.setActive(true);
    fillOrKill.setSeconds(9);
    OVTickOffset tickOffset;
    tickOffset.setActive(true);
    tickOffset.setValue("3");
    tickOffset.setType("percent");
    OVChaser chaser;
    chaser.setActive(true);
    chaser.setRunner("2-0");
    chaser.setTicks("2");
    OVStopLoss stopLoss;
    stopLoss.setActive(true);
    stopLoss.setValue("5");
    stopLoss.setType("percent");
    OVOCO oco;
    oco.setRunner("1-0");
    oco.setAmount1("7");
    OVStopEntry stopEntry;
    stopEntry.setRunner("2-0");
    stopEntry.setPrice1("4.4");

    ovtrading::setFillOrKill("1", m, fillOrKill);
    ovtrading::setTickOffset("1", m, tickOffset);
    ovtrading::setChaser("1", m, chaser);
    ovtrading::setStopLoss("1", m, stopLoss);
    ovtrading::setOco("1", m, oco);
    ovtrading::setStopEntry("1", m, stopEntry);
    // Not followed, or the market's number on the wrong exchange: nothing.
    for (const char* exchange : {"1", "2"}) {
        // Each pass gets one half of the key wrong: exchange 1 with number 999, then exchange 2
        // with the followed market's own number.
        const std::string missing = exchange[0] == '1' ? "999" : m;
        ovtrading::setFillOrKill(exchange, missing, OVFillOrKill());
        ovtrading::setTickOffset(exchange, missing, OVTickOffset());
        ovtrading::setChaser(exchange, missing, OVChaser());
        ovtrading::setStopLoss(exchange, missing, OVStopLoss());
        ovtrading::setOco(exchange, missing, oco);
        ovtrading::setStopEntry(exchange, missing, stopEntry);
        ovtrading::setAutoHedge(exchange, missing, OVAutoHedge());
    }

    // Each record whole, as written.
    EXPECT_EQ(market->fillOrKill.asXML(true), fillOrKill.asXML(true));
    EXPECT_EQ(market->tickOffset.asXML(true), tickOffset.asXML(true));
    EXPECT_EQ(market->chaser.asXML(true), chaser.asXML(true));
    EXPECT_EQ(market->stopLoss.asXML(true), stopLoss.asXML(true));
    EXPECT_EQ(market->oco.asXML(true), oco.asXML(true));
    EXPECT_EQ(market->stopEntry.asXML(true), stopEntry.asXML(true));
    EXPECT_EQ(other->fillOrKill.asXML(true), OVFillOrKill().asXML(true));
    EXPECT_EQ(other->tickOffset.asXML(true), OVTickOffset().asXML(true));
    EXPECT_EQ(other->chaser.asXML(true), OVChaser().asXML(true));
    EXPECT_EQ(other->stopLoss.asXML(true), OVStopLoss().asXML(true));
    EXPECT_EQ(other->oco.asXML(true), OVOCO().asXML(true));
    EXPECT_EQ(other->stopEntry.asXML(true), OVStopEntry().asXML(true));
    EXPECT_TRUE(tools(other).empty());
    // The attached instruction keeps its own settings.
    EXPECT_EQ(attached->mFillOrKillSeconds, 4);
    // The OCO adds one tool for 1-0 and the stop entry one for 2-0; the other four defaults and
    // the calls for missing markets add none.
    EXPECT_EQ(tools().size(), 3u);  // itself, the OCO and the stop entry
}

TEST_F(ToolCommands, OcoInstruction)
{
    OVOCO oco;
    oco.setRunner("2-0");
    oco.setBackOrLay("back");  // only "BACK" backs
    oco.setOperator1("lt");
    // The operator is kept as written, even when it is no known word; only the numeric fields are
    // parsed.
    oco.setOperator2("odd<op>");
    // A number is read from the front of the text and the rest dropped, so "2.5x" triggers at 2.5,
    // while "none" has no number and gives 0.
    oco.setPriceCondition1("2.5x");
    oco.setPriceCondition2("none");
    oco.setAmount1("7.5");
    oco.setAmount2("3");
    oco.setPrice1("2.4");
    oco.setPrice2("8");
    // Read the same way as a tick count: "3 ticks" gives 3 and "LTP" gives 0.
    oco.setLTPPrice1("3 ticks");
    oco.setLTPPrice2("LTP");
    // The match is case-sensitive: "true" makes the first leg's price fixed, "TRUE" leaves the
    // second's unfixed.
    oco.setShowPrice1("true");
    oco.setShowPrice2("TRUE");
    ovtrading::setOco("1", m, oco);
    std::vector<std::shared_ptr<pelkBetTools>> made = tools();
    ASSERT_EQ(made.size(), 1u);
    const pelkBetTools& tool = *made[0];
    // An OCO is held as a stop entry with two legs, so the same flag marks both kinds and the
    // armed legs tell them apart.
    EXPECT_TRUE(tool.mStopEntry);
    EXPECT_EQ(tool.mSelectionId, "2-0");
    EXPECT_EQ(tool.mSide, 1);
    EXPECT_EQ(tool.mPersistence, 0);
    EXPECT_EQ(tool.mMarketId, kMarket);
    EXPECT_EQ(tool.mExchangeId, 1);
    EXPECT_FALSE(tool.mPlacePending);
    // The second leg is armed too, although its trigger price was read as 0.
    EXPECT_EQ(tool.mLegArmed, (std::array<bool, 2>{true, true}));
    EXPECT_EQ(tool.mLegOperator, (std::array<std::string, 2>{"lt", "odd<op>"}));
    EXPECT_EQ(tool.mLegTriggerPrice, (std::array<double, 2>{2.5, 0}));
    EXPECT_EQ(tool.mLegStake, (std::array<double, 2>{7.5, 3}));
    EXPECT_EQ(tool.mLegPrice, (std::array<double, 2>{2.4, 8}));
    EXPECT_EQ(tool.mLegTicks, (std::array<int, 2>{3, 0}));
    EXPECT_EQ(tool.mLegFixedPrice, (std::array<bool, 2>{true, false}));

    oco.setBackOrLay("BACK");
    ovtrading::setOco("1", m, oco);
    made = tools();
    // A second command adds an instruction beside the first instead of replacing it, and the new
    // one has its own tool id.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1]->mSide, 0);
    EXPECT_NE(made[1]->mToolId, made[0]->mToolId);

    // A runner not in the market (also "all" and none): the default is
    // replaced, nothing attached.
    for (const char* runner : {"9-0", "all", ""}) {
        oco.setRunner(runner);
        oco.setAmount1(runner);
        ovtrading::setOco("1", m, oco);
        EXPECT_EQ(market->oco.asXML(true), oco.asXML(true));
    }
    EXPECT_EQ(tools().size(), 2u);
}

TEST_F(ToolCommands, StopEntryForOneRunnerOrEvery)
{
    OVStopEntry stopEntry;
    stopEntry.setBackOrLay("BACK");
    stopEntry.setOperator1("gt");
    stopEntry.setPriceCondition1("3.5");
    stopEntry.setAmount1("4");
    stopEntry.setPrice1("3.45");
    stopEntry.setLTPPrice1("2");
    stopEntry.setShowPrice1("false");
    struct Case {
        const char* runner;
        std::vector<std::string> made;
    };
    // "all" and the empty runner both expand to the market's three runners, in order. "ALL" is
    // taken as a runner's name, matches none and attaches nothing.
    const Case cases[] = {
        {"all", {"1-0", "2-0", "3-0"}},
        {"", {"1-0", "2-0", "3-0"}},
        {"3-0", {"3-0"}},
        {"9-0", {}},
        {"ALL", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runner);
        reset();
        stopEntry.setRunner(c.runner);
        ovtrading::setStopEntry("1", m, stopEntry);
        // The default is stored before the runner matters: the rows for "9-0" and "ALL" attach
        // nothing but still replace it.
        EXPECT_EQ(market->stopEntry.asXML(true), stopEntry.asXML(true));
        std::vector<std::shared_ptr<pelkBetTools>> made = tools();
        ASSERT_EQ(made.size(), c.made.size());
        for (std::size_t i = 0; i < made.size(); ++i) {
            const pelkBetTools& tool = *made[i];
            EXPECT_EQ(tool.mSelectionId, c.made[i]);
            EXPECT_TRUE(tool.mStopEntry);
            EXPECT_EQ(tool.mSide, 0);
            // A stop entry arms only the first leg, where an OCO arms both.
            EXPECT_EQ(tool.mLegArmed, (std::array<bool, 2>{true, false}));
            EXPECT_EQ(tool.mLegOperator[0], "gt");
            EXPECT_EQ(tool.mLegTriggerPrice[0], 3.5);
            EXPECT_EQ(tool.mLegStake[0], 4);
            EXPECT_EQ(tool.mLegPrice[0], 3.45);
            EXPECT_EQ(tool.mLegTicks[0], 2);
            EXPECT_FALSE(tool.mLegFixedPrice[0]);
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_NE(made[j]->mToolId, tool.mToolId);
        }
    }
}

TEST_F(ToolCommands, AutoHedgeTable)
{
    constexpr time_t kStart = kT + 3600;
    constexpr long kOffset = 7;
    // Set once ahead of the loop, so reset() has to leave the clock offset and the start time
    // alone or the timed rows would fail.
    client->mServerClockOffset.store(kOffset);
    market->mMarketTime.store(kStart);
    struct Case {
        const char* runner;
        const char* plusOrMinus;
        const char* inPlay;
        bool resubmit;
        std::size_t made;
        time_t hedgeTime;
        int resubmitSeconds;
    };
    // The start is moved to the local clock by taking off the offset, then shifted by the hedge
    // time. With 5 minutes and offset 7, "-" gives kT + 3600 - 7 - 300 = kT + 3293, and "+" gives
    // kT + 3893. A plus gets a time only when the in-play text is "false"; otherwise it stays 0.
    // "MINUS" is not read as minus, so with an empty in-play text it also ends at 0. Unlike the
    // stop entry, "all" attaches nothing here; only the empty runner means all three.
    const Case cases[] = {
        {"2-0", "-", "true", false, 1, kStart - kOffset - 300, 0},
        {"2-0", "minus", "true", true, 1, kStart - kOffset - 300, 30},
        {"2-0", "+", "true", false, 1, 0, 0},
        {"2-0", "plus", "false", false, 1, kStart - kOffset + 300, 0},
        {"2-0", "+", "false", true, 1, kStart - kOffset + 300, 30},
        {"2-0", "MINUS", "", false, 1, 0, 0},
        {"", "-", "true", false, 3, kStart - kOffset - 300, 0},
        {"all", "-", "true", false, 0, 0, 0},
        {"9-0", "-", "true", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.runner) + " " + c.plusOrMinus + " " + c.inPlay);
        reset();
        market->inPlayText = c.inPlay;
        OVAutoHedge hedge;
        hedge.setRunner(c.runner);
        hedge.setPlusOrMinus(c.plusOrMinus);
        hedge.setMinute("5");
        hedge.setResubmit(c.resubmit);
        // Given in all rows, but the tool takes the 30 seconds only where resubmit is on;
        // elsewhere it keeps 0.
        hedge.setResubmitSecond("30");
        ovtrading::setAutoHedge("1", m, hedge);
        std::vector<std::shared_ptr<pelkBetTools>> made = tools();
        ASSERT_EQ(made.size(), c.made);
        for (std::size_t i = 0; i < made.size(); ++i) {
            const pelkBetTools& tool = *made[i];
            // A single tool carries the runner named in the row; the three made for the empty
            // runner follow market order, 1-0 to 3-0.
            const std::string runner =
                c.made == 1 ? std::string(c.runner) : std::to_string(i + 1) + "-0";
            EXPECT_EQ(tool.mSelectionId, runner);
            EXPECT_TRUE(tool.mAutoHedge);
            EXPECT_FALSE(tool.mPlacePending);
            EXPECT_EQ(tool.mPrice, 0);
            EXPECT_EQ(tool.mStake, 0);
            EXPECT_EQ(tool.mSide, 0);
            EXPECT_EQ(tool.mHedgeSeconds, 300);
            EXPECT_EQ(tool.mHedgeTime, c.hedgeTime);
            EXPECT_EQ(tool.mHedgeResubmitSeconds, c.resubmitSeconds);
            EXPECT_EQ(tool.mHedgeBetId, 0);
        }
    }
    // The market keeps no auto-hedge record; parts at the int limits add
    // up without overflowing.
    reset();
    OVAutoHedge wide;
    wide.setRunner("1-0");
    wide.setHour("2147483647");
    wide.setMinute("2147483647");
    wide.setSecond("-2147483648");
    ovtrading::setAutoHedge("1", m, wide);
    ASSERT_EQ(tools().size(), 1u);
    // The sum is 2147483647 x 3660 - 2147483648, about 7.86 trillion seconds, far beyond an int,
    // so it is held at the int maximum instead of wrapping round.
    EXPECT_EQ(tools()[0]->mHedgeSeconds, 2147483647);
}

}  // namespace
