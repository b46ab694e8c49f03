// The switch between trading and training: the refusal while bets wait or an
// order may still land, the clearing of every market's bet state, and the
// three mode flags. Markets are made in the client's cache; no exchange is
// reached. Each test is its own process in a temporary HOME.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app.h"
#include "market/bet_tools.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "tests/support/temp_home.h"

namespace {

const std::string kRefusal =
    "You cannot switch to training mode while you have active unmatched bets.";

class ModeSwitch : public ::testing::Test {
protected:
    void SetUp() override { client = pelkBetfairNg::instance(); }

    // A cached market of that status, unlocked, holding one bet of `betStatus`
    // (none for 0) and one instruction the test keeps a pointer to.
    pelkMarket* addMarket(int number, int status, int betStatus)
    {
        pelkMarket* market = client->marketFind("test", number, 1, true);
        EXPECT_NE(market, nullptr);
        market->statusCode = status;
        if (betStatus) {
            market->bets->betCreate(1000 + number)->status = betStatus;
            market->bets->matchesByTime.emplace(1, 1000 + number);
            auto* entry = new pelkBetsInProgress(true);
            market->bets->addInProgress(entry);
        }
        market->unlock();
        return market;
    }

    void expectFlags(bool training)
    {
        EXPECT_EQ(gApp.getOperatingMode(), training ? "training" : "trading");
        EXPECT_EQ(gApp.mTrainingMode.load(), training);
        EXPECT_EQ(client->trainingMode(), training);
        EXPECT_EQ(gBetSimulator.load(), training);
    }

    static bool emptied(pelkMarket* market)
    {
        return market->bets->betsById.empty() && market->bets->inProgress.empty()
               && market->bets->matchesByTime.empty() && market->tools.empty();
    }

    std::string switchTo(std::string mode, std::string* after = nullptr)
    {
        std::string result = gApp.setOperatingMode(mode);
        if (after)
            *after = mode;
        return result;
    }

    TempHome home;
    std::shared_ptr<pelkBetfairNg> client;
};

TEST_F(ModeSwitch, NoMarketsBothWays)
{
    expectFlags(false);
    EXPECT_EQ(switchTo("training"), "");
    expectFlags(true);
    EXPECT_EQ(switchTo("training"), "");
    expectFlags(true);
    EXPECT_EQ(switchTo("trading"), "");
    expectFlags(false);
    EXPECT_EQ(switchTo("anything else"), "");
    expectFlags(false);
}

TEST_F(ModeSwitch, WaitingBetInLiveMarketRefuses)
{
    for (int betStatus : {4, 5}) {
        for (int marketStatus : {0, 3}) {
            SCOPED_TRACE(testing::Message() << "bet " << betStatus << " market " << marketStatus);
            pelkMarket* market =
                addMarket(100 + marketStatus * 10 + betStatus, marketStatus, betStatus);
            std::string mode;
            EXPECT_EQ(switchTo("training", &mode), kRefusal);
            EXPECT_EQ(mode, "trading");
            expectFlags(false);
            EXPECT_EQ(market->bets->betsById.size(), 1u);
            EXPECT_EQ(market->bets->inProgress.size(), 1u);
            // Trading is on already: the request clears nothing.
            EXPECT_EQ(switchTo("trading"), "");
            EXPECT_EQ(market->bets->betsById.size(), 1u);
        }
    }
}

TEST_F(ModeSwitch, MatchedBetDoesNotRefuse)
{
    pelkMarket* market = addMarket(7, 0, 3);
    EXPECT_EQ(switchTo("training"), "");
    expectFlags(true);
    EXPECT_TRUE(emptied(market));
}

TEST_F(ModeSwitch, WaitingBetInClosedOrInactiveMarketIsCleared)
{
    pelkMarket* closed = addMarket(21, 2, 4);
    pelkMarket* inactive = addMarket(22, 1, 5);
    // An instruction in the closed market's list, also held by the test
    // (as an order ring may hold one): it outlives the switch, detached.
    auto held = std::make_shared<pelkBetTools>();
    closed->lock();
    closed->addTool(held);
    closed->unlock();

    std::string mode = "training";
    EXPECT_EQ(gApp.setOperatingMode(mode), "");
    EXPECT_EQ(mode, "training");
    expectFlags(true);
    EXPECT_TRUE(emptied(closed));
    EXPECT_TRUE(emptied(inactive));
    EXPECT_EQ(held->mInProgress.marker, pelkBetsInProgress::kValidMarker);  // not freed
    EXPECT_TRUE(held->isDetached());
    EXPECT_TRUE(held->mFinished);
    EXPECT_EQ(held->mMarketBets, nullptr);
    EXPECT_EQ(held.use_count(), 1);  // the switch let go of its reference
}

TEST_F(ModeSwitch, OrderThatMayLandRefuses)
{
    // A request waiting in any order ring.
    for (OVApp::OrderRing* ring : {&gApp.mPlaceRing, &gApp.mCancelRing, &gApp.mUpdateRing}) {
        auto tool = std::make_shared<pelkBetTools>();
        ASSERT_TRUE(ring->put(tool));
        std::string mode = "training";
        EXPECT_EQ(gApp.setOperatingMode(mode), kRefusal);
        EXPECT_EQ(mode, "trading");
        expectFlags(false);
        std::shared_ptr<pelkBetTools> out;
        ASSERT_TRUE(ring->take(out));
        EXPECT_EQ(out, tool);
    }

    // A placement in flight on an open market without bets.
    pelkMarket* market = addMarket(31, 0, 0);
    pelkBetsInProgress entry(false);
    entry.deadline = 1;
    market->bets->addInProgress(&entry);
    EXPECT_EQ(switchTo("training"), kRefusal);
    expectFlags(false);

    // Its outcome known (no deadline): the switch goes ahead.
    entry.deadline = 0;
    EXPECT_EQ(switchTo("training"), "");
    expectFlags(true);
    EXPECT_TRUE(market->bets->inProgress.empty());
}

// A request for the mode already on is no switch: the markets keep their
// bets and tools (a stop loss on a matched real bet stays armed).
TEST_F(ModeSwitch, RequestForTheModeOnChangesNothing)
{
    for (const bool training : {false, true}) {
        SCOPED_TRACE(training ? "training" : "trading");
        if (training) {
            ASSERT_EQ(switchTo("training"), "");
        }
        pelkMarket* market = addMarket(training ? 41 : 40, 0, 3);
        auto stop = std::make_shared<pelkBetTools>();
        stop->mStopLoss = true;
        market->lock();
        market->addTool(stop);
        market->unlock();

        std::string mode;
        EXPECT_EQ(switchTo(training ? "training" : "trading", &mode), "");
        EXPECT_EQ(mode, training ? "training" : "trading");
        expectFlags(training);
        EXPECT_EQ(market->bets->betsById.size(), 1u);
        EXPECT_EQ(market->tools.size(), 1u);
        EXPECT_FALSE(stop->isDetached());
        stop->mStopLoss = false;  // lets the next round switch
    }
}

// Tools armed on a live market refuse the switch to training, with their
// number; finished or detached instructions and closed markets do not.
TEST_F(ModeSwitch, ArmedToolsRefuseTrainingWithTheirCount)
{
    pelkMarket* open = addMarket(51, 0, 3);
    pelkMarket* suspended = addMarket(52, 3, 0);
    pelkMarket* closed = addMarket(53, 2, 0);
    const auto attach = [](pelkMarket* market, auto arm) {
        auto tool = std::make_shared<pelkBetTools>();
        arm(*tool);
        market->lock();
        market->addTool(tool);
        market->unlock();
        return tool;
    };
    auto stop = attach(open, [](pelkBetTools& t) { t.mStopLoss = true; });
    attach(open, [](pelkBetTools& t) {
        t.mPlaceStatus = pelkOrderStatus::done;
    });  // a plain bet: no tool
    attach(open, [](pelkBetTools& t) {
        t.mAutoHedge = true;
        t.mFinished = true;
    });
    auto entry = attach(suspended, [](pelkBetTools& t) {
        t.mStopEntry = true;
        t.mLegArmed[0] = true;
    });
    attach(closed, [](pelkBetTools& t) { t.mDripFeed = true; });

    std::string mode;
    EXPECT_EQ(switchTo("training", &mode),
              "You cannot switch to training mode while 2 trading tools are armed.");
    EXPECT_EQ(mode, "trading");
    expectFlags(false);
    EXPECT_EQ(open->tools.size(), 3u);
    EXPECT_FALSE(stop->isDetached());

    // One left: the reason says so in the singular.
    entry->mStopEntry = false;
    entry->mLegArmed[0] = false;
    EXPECT_EQ(switchTo("training"),
              "You cannot switch to training mode while 1 trading tool is armed.");

    stop->mStopLoss = false;
    EXPECT_EQ(switchTo("training"), "");
    expectFlags(true);
    EXPECT_TRUE(emptied(open));
    EXPECT_TRUE(emptied(closed));
}

}  // namespace
