// The tools list against what a trader could set up: two tools on one
// runner, hedges of two runners on opposite sides, a tool whose runner left
// the market, names that need their CDATA sections split, and numbers far
// wider than a price or a stake ever is.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "foundation/money.h"
#include "market/bet_tools.h"
#include "market/market.h"
#include "tests/views/views_fixture.h"
#include "views/market_views.h"

namespace {

// Puts five tools on one market with values at the edge of what the list can print, then compares
// the whole long reply and the short reply of each runner with text built by hand. The long form
// covers the tools of all runners, the short form those of one. Both give the newest tool first,
// so the expected text runs against the order in which the test adds the tools.
constexpr int kToolsHostileMarket = 7181;

class BetToolsListHostile : public ViewsTest {
protected:
    // The market obtained here is kept for the whole test and unlocked in TearDown(), after its
    // tools have been cancelled.
    void SetUp() override
    {
        ViewsTest::SetUp();
        market = follow(kToolsHostileMarket);
        ASSERT_NE(market, nullptr);
        market->set_mName("Race ]]> 1");
        market->set_mCurrencyCode("EUR");
        market->inPlayText = "false";
        market->numberOfWinners = 1;
        market->runners["11-0"].name.store("Al]]>pha");
        market->runners["22-0"].name.store("Be<t>a & co");
    }
    void TearDown() override
    {
        market->cancelTools();
        market->unlock();
        ViewsTest::TearDown();
    }

    // The market shares the returned object. The test fills in the fields after addTool(), and the
    // list shows the values they hold when it is called.
    std::shared_ptr<pelkBetTools> add(const std::string& selection)
    {
        auto made = std::make_shared<pelkBetTools>();
        made->mSelectionId = selection;
        made->mMarketId = kToolsHostileMarket;
        made->mExchangeId = 1;
        market->addTool(made);
        return made;
    }

    pelkMarket* market = nullptr;
};

std::string shortBet(const std::string& key, const std::string& side, const std::string& text)
{
    return "<bet><betId>" + key + "</betId><betPlaced>false</betPlaced><backOrLay>" + side
           + "</backOrLay><betLocked>dislock</betLocked><betText><![CDATA[" + text
           + "]]></betText></bet>";
}

TEST_F(BetToolsListHostile, ToolsOfOneRunnerGoneRunnerSplitNamesAndWideNumbers)
{
    // The stake shows as 1234567 in the long form, without decimals or currency, and as 1234567.89
    // in the short one. A timer of -61 s becomes -1:01, the sign standing once before the minutes.
    auto timed = add("11-0");
    timed->mTimedBet = true;
    timed->mStake = 1234567.891;
    timed->mPrice = 1e300;
    timed->mTimerSeconds = -61;
    auto chaser = add("11-0");
    chaser->mChaser = true;
    chaser->mSide = 1;
    // Rounding carries over here: 999.995 becomes EUR1,000.00 in the long form and 1000.00 in the
    // short one. It keeps the money format that the far larger stake of the timed tool loses.
    chaser->mStake = 999.995;
    chaser->mPrice = 19.999;
    auto gone = add("99-0");  // no such runner (any more)
    gone->mStopLoss = true;
    gone->mStopLossPrice = 2.5;
    // Negative zero must not show a minus sign: the long form prints a blank stake, the short form
    // 0.00.
    gone->mStopLossStake = -0.0;
    // Hedges of two runners whose positions lean opposite ways: each shows
    // its own runner's side.
    auto hedgeLay = add("11-0");
    hedgeLay->mAutoHedge = true;
    auto hedgeBack = add("22-0");
    hedgeBack->mAutoHedge = true;
    for (const auto& [key, win] : {std::pair{"11-0", 20.0}, std::pair{"22-0", -20.0}}) {
        pelkRunners& runner = market->runners[key];
        runner.runnerProfitIfWin = win;
        // A win of 20 pairs with a loss of 10 on runner 11-0, which hedges with a lay; -20 pairs
        // with +10 on 22-0, which hedges with a back. The last price is the same for both, so the
        // positions alone decide the side.
        runner.runnerProfitIfLose = -win / 2;
        runner.set_mLastPriceMatched(3.0);
    }
    const std::string key = timed->getKey();
    const std::string wide = AsDecimal(1e300, false, 20, false);
    // 1e300 has 301 digits before the point. The check makes sure that the expected price is
    // itself complete before the replies are compared with it.
    ASSERT_EQ(wide.size(), 301u);

    // The name is cut between the two brackets and the closing angle: one section ends after ]]
    // and the next begins with >, so neither holds the full end mark.
    const std::string prefix =
        "<bet><exchangeId>1</exchangeId><marketId>7181</marketId><marketName>"
        "<![CDATA[Race ]]]]><![CDATA[> 1]]></marketName>";
    const std::string alpha = "<runnerName><![CDATA[Al]]]]><![CDATA[>pha]]></runnerName>";
    const std::string expected =
        prefix + "<betId>" + hedgeBack->getKey()
        + "</betId><backOrLay>back</backOrLay><runnerId>22-0</runnerId><runnerName>"
          "<![CDATA[Be<t>a & co]]></runnerName><unplaced>true</unplaced><pl><![CDATA[0:00s+]]>"
          "</pl><stake>Hedge</stake><price></price></bet>"
        + prefix + "<betId>" + hedgeLay->getKey()
        + "</betId><backOrLay>lay</backOrLay><runnerId>11-0</runnerId>" + alpha
        + "<unplaced>true</unplaced><pl><![CDATA[0:00s+]]></pl><stake>Hedge</stake><price></price>"
          "</bet>"
        + prefix + "<betId>" + gone->getKey()
        + "</betId><backOrLay>lay</backOrLay><runnerId>99-0</runnerId><runnerName><![CDATA[]]>"
          "</runnerName><unplaced>true</unplaced><pl><![CDATA[SL ]]></pl><stake> </stake><price>2.5"
          "</price></bet>"
        + prefix + "<betId>" + chaser->getKey()
        + "</betId><backOrLay>lay</backOrLay><runnerId>11-0</runnerId>" + alpha
        + "<unplaced>true</unplaced><pl><![CDATA[Chase]]></pl><stake><![CDATA[EUR1,000.00]]>"
          "</stake><price>20.00</price></bet>"
        + prefix + "<betId>" + key + "</betId><backOrLay>back</backOrLay><runnerId>11-0</runnerId>"
        + alpha
        + "<unplaced>true</unplaced><pl><![CDATA[-1:01s+]]></pl><stake>1234567</stake><price>"
        + wide + "</price></bet>";
    EXPECT_EQ(ovviews::getBetTools(market, ""), expected);
    EXPECT_EQ(ovviews::getBetTools(market, "11-0"),
              shortBet(hedgeLay->getKey(), "lay", "Hedge 0:00s+")
                  + shortBet(chaser->getKey(), "lay", "1000.00 @ 20.00Ch")
                  + shortBet(key, "back", "1234567.89 @ " + wide));
    EXPECT_EQ(ovviews::getBetTools(market, "22-0"),
              shortBet(hedgeBack->getKey(), "back", "Hedge 0:00s+"));
    // A runner that the market does not have still gets its tool listed, here as a lay, and the
    // long form gives it an empty name.
    EXPECT_EQ(ovviews::getBetTools(market, "99-0"),
              shortBet(gone->getKey(), "lay", "0.00 @ 2.5SL"));
}

}  // namespace
