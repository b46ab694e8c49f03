// One test over every tool of the engine's table: each is armed and counted
// as the mode switch and the logout count, ended by a cancel of its
// instruction and by Cancel all, active as its descriptor says, reached by
// the step, shown in the tools list, and following its bet when the bet is
// moved. A tool added to the table without a scenario here fails first.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "trading/armed_tools.h"
#include "trading/bet_commands.h"
#include "trading/moved_bets.h"
#include "trading/tool_descriptor.h"
#include "tests/trading/tools_fixture.h"

namespace {

constexpr long long kWatched = 500;  // the bet the tool guards
constexpr long long kMovedTo = 501;  // the bet a move of it made

enum class Sends { place, update, cancel };

// The store's side of a scenario: the watched bet as given, or, moved, the
// watched bet complete with nothing matched and the bet its move made
// holding what it had.
struct Watched {
    bool present = false;
    int side = 0;
    double price = 0;
    double size = 0;
    double matched = 0;
    int status = 0;
};

struct Scenario {
    const char* tool;  // the descriptor's name
    Watched watched;
    double ltp = 0;
    // Arms the tool alone, its step due at the next tick.
    std::function<void(pelkBetTools&)> arm;
    Sends sends;  // what its step sends once due
    // Whether its step acts on a bet (the watched one) that a move may
    // replace; the timed bet and the stop entry have none until they fire.
    bool followsMoves;
};

const Watched kWorkingBack{true, 0, 3.0, 10, 0, 4};
const Watched kMatchedBack{true, 0, 3.0, 10, 10, 3};

const std::vector<Scenario>& scenarios()
{
    static const auto* all = new std::vector<Scenario>{
        {"timed bet",
         {},
         0,
         [](pelkBetTools& t) {
             t.mTimedBet = true;
             t.mTimerTime = tools_test::kT;
             t.mPlaceRequested = 1;
         },
         Sends::place,
         false},
        {"auto hedge", kWorkingBack, 3.0,
         [](pelkBetTools& t) {
             // Its hedge stands unmatched past the resubmission time.
             t.mAutoHedge = true;
             t.mHedgeTime = tools_test::kT - 60;
             t.mHedgeBetId = kWatched;
             t.mHedgePlacedTime = tools_test::kT - 60;
             t.mHedgeResubmitSeconds = 10;
         },
         Sends::cancel, true},
        {"stop entry",
         {},
         3.0,
         [](pelkBetTools& t) {
             t.mStopEntry = true;
             t.mLegArmed[0] = true;
             t.mLegOperator[0] = "lt";
             t.mLegTriggerPrice[0] = 3.5;
             t.mLegStake[0] = 10;
             t.mLegFixedPrice[0] = true;
             t.mLegPrice[0] = 3.0;
         },
         Sends::place,
         false},
        {"chaser", kWorkingBack, 3.0,
         [](pelkBetTools& t) {
             t.mChaser = true;
             t.mChaserBetId = kWatched;
             t.mChaserLastTime = tools_test::kT - 60;
             t.mChaserSeconds = 5;
             t.mChaserTicks = 1;
             t.mChaserTicksLeft = 3;
         },
         Sends::update, true},
        {"tick offset", kMatchedBack, 3.0,
         [](pelkBetTools& t) {
             t.mTickOffset = true;
             t.mTickOffsetBetId = kWatched;
             t.mTickOffsetPrice = 2.5;
             t.mTickOffsetRefPrice = 3.0;
         },
         Sends::place, true},
        {"stop loss", kMatchedBack, 3.1,
         [](pelkBetTools& t) {
             t.mStopLoss = true;
             t.mStopLossBetId = kWatched;
             t.mStopLossInTicks = true;
             t.mStopLossValue = 2;
             t.mStopLossSide = 0;
             t.mStopLossStake = 10;
         },
         Sends::place, true},
        {"drip feed",
         {true, 0, 3.5, 30, 0, 4},
         3.0,
         [](pelkBetTools& t) {
             // Its slice stands at a price the market has left.
             t.mDripFeed = true;
             t.mDripFeedSelectionId = "11-0";
             t.mDripFeedTotal = 100;
             t.mDripFeedAmount = 30;
             t.mDripFeedBetIds = {kWatched};
             t.mPrice = 3.5;
         },
         Sends::cancel,
         true},
        {"fill or kill", kWorkingBack, 3.0,
         [](pelkBetTools& t) {
             t.mFillOrKill = true;
             t.mFillOrKillBetId = kWatched;
             t.mFillOrKillStart = tools_test::kT - 60;
             t.mFillOrKillSeconds = 5;
         },
         Sends::cancel, true},
    };
    return *all;
}

const Scenario* scenarioOf(const OVToolDescriptor& tool)
{
    for (const Scenario& scenario : scenarios())
        if (std::string(scenario.tool) == tool.name)
            return &scenario;
    return nullptr;
}

class ToolTable : public ToolsTest {
protected:
    // The scenario's store and price, its bet moved or not, and its tool
    // armed alone on runner 11-0 (back 10 at 3.0).
    std::shared_ptr<pelkBetTools> armed(const Scenario& scenario, bool moved = false)
    {
        const Watched& w = scenario.watched;
        if (w.present && !moved) {
            bet(kWatched, w.side, w.price, w.size, w.matched, w.status);
        } else if (w.present) {
            bet(kWatched, w.side, w.price, w.size, 0, 3);
            bet(kMovedTo, w.side, w.price, w.size, w.matched, w.status);
            underLocks(*market, [&] { ovMoved::recordMove(*market->bets, kWatched, kMovedTo); });
        }
        if (scenario.ltp > 0)
            ltp(scenario.ltp);
        return tool([&](pelkBetTools& t) {
            t.mSide = 0;
            t.mPrice = 3.0;
            t.mStake = 10;
            scenario.arm(t);
        });
    }

    int armedCount()
    {
        market->lock();
        const int count = ovtrading::armedToolsOf(*market).count;
        market->unlock();
        return count;
    }

    // Whether the last tick sent what `sends` names (of `betId` for a
    // change or a cancel).
    ::testing::AssertionResult sent(Sends sends, long long betId)
    {
        const std::vector<tools_test::Sent> places = placed();
        const auto updates = updated();
        const std::vector<long long> cancels = cancelled();
        switch (sends) {
        case Sends::place:
            if (!places.empty())
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "nothing placed";
        case Sends::update:
            for (const auto& [id, price] : updates)
                if (id == betId)
                    return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "no change of bet " << betId;
        case Sends::cancel:
            if (std::find(cancels.begin(), cancels.end(), betId) != cancels.end())
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "no cancel of bet " << betId;
        }
        return ::testing::AssertionFailure();
    }

    const std::string kMarket = std::to_string(senders_test::kMarketA);
};

TEST_F(ToolTable, EveryToolHasAScenarioAndAListLineOrARidingLetter)
{
    std::set<char> letters;
    for (const OVToolDescriptor* tool : ovTools::table()) {
        SCOPED_TRACE(tool->name);
        EXPECT_NE(scenarioOf(*tool), nullptr) << "add the new tool's scenario to this table";
        EXPECT_TRUE(tool->list != nullptr || tool->ridingLetter != 0);
        if (tool->ridingLetter != 0)
            EXPECT_TRUE(letters.insert(tool->ridingLetter).second) << "a letter taken twice";
    }
    EXPECT_EQ(scenarios().size(), ovTools::table().size());
}

TEST_F(ToolTable, ArmedCountedAndEndedByACancelOfItsInstructionAndByCancelAll)
{
    for (const OVToolDescriptor* each : ovTools::table()) {
        const Scenario* scenario = scenarioOf(*each);
        if (scenario == nullptr)
            continue;
        SCOPED_TRACE(each->name);
        auto one = armed(*scenario);
        EXPECT_TRUE(ovtrading::isArmedTool(*one));
        EXPECT_EQ(armedCount(), 1);
        // What the switch to training and the logout count.
        EXPECT_EQ(ovtrading::armedToolsOnLiveMarkets(*client).count, 1);
        EXPECT_NE(ovtrading::cancelBet(kMarket, "1", one->getKey()).find("<ErrorCode>0<"),
                  std::string::npos);
        EXPECT_FALSE(ovtrading::isArmedTool(*one));
        EXPECT_EQ(armedCount(), 0);
        EXPECT_EQ(ovtrading::armedToolsOnLiveMarkets(*client).count, 0);
        market->cancelTools();

        auto other = armed(*scenario);
        ovtrading::cancelPriceBets(kMarket, "1", "", "both", "0");
        EXPECT_FALSE(ovtrading::isArmedTool(*other));
        EXPECT_EQ(ovtrading::armedToolsOnLiveMarkets(*client).count, 0);
        send();
        placed();
        updated();
        cancelled();
        market->cancelTools();
    }
}

TEST_F(ToolTable, ActiveAsItsDescriptorSays)
{
    for (const OVToolDescriptor* each : ovTools::table()) {
        SCOPED_TRACE(each->name);
        pelkBetTools alone;
        alone.*each->flag = true;
        EXPECT_EQ(alone.isActive(), each->holdsActive);
    }
}

TEST_F(ToolTable, TheStepReachesEachToolAndItsListShowsIt)
{
    for (const OVToolDescriptor* each : ovTools::table()) {
        const Scenario* scenario = scenarioOf(*each);
        if (scenario == nullptr)
            continue;
        SCOPED_TRACE(each->name);
        auto one = armed(*scenario);
        if (each->list != nullptr) {
            OVToolListItem items[2];
            market->lock();
            const int count = each->list(*one, *market, items);
            market->unlock();
            ASSERT_GE(count, 1);
            EXPECT_FALSE(items[0].line.empty());
        }
        tick();
        send();
        EXPECT_TRUE(sent(scenario->sends, kWatched));
        market->cancelTools();
        send();
        placed();
        updated();
        cancelled();
    }
}

TEST_F(ToolTable, AToolOnABetFollowsTheBetItsMoveMade)
{
    for (const OVToolDescriptor* each : ovTools::table()) {
        const Scenario* scenario = scenarioOf(*each);
        if (scenario == nullptr || !scenario->followsMoves)
            continue;
        SCOPED_TRACE(each->name);
        armed(*scenario, true);
        tick();
        send();
        EXPECT_TRUE(sent(scenario->sends, kMovedTo));
        market->cancelTools();
        send();
        placed();
        updated();
        cancelled();
    }
}

}  // namespace
