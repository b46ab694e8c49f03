// The hedge scroll of the market grid and the market hedge offset setting.
#include <gtest/gtest.h>

#include <string>

#include "tests/trading/placement_fixture.h"

namespace placement_test {
namespace {

const std::string kBlank =
    "<OVR><ErrorCode>0</ErrorCode><hedgePrice> </hedgePrice><hedgeBetAmount> "
    "</hedgeBetAmount><hedgeAmount> </hedgeAmount></OVR>";

class Scroll : public PlacementTest {
protected:
    // Runner "11-0" has its grid element id "r_0_11".
    std::string scroll(const std::string& price, const std::string& direction,
                       const std::string& element = "r_0_11")
    {
        return ovtrading::hedgeScrollRunner(kMarketText, "1", element, price, direction);
    }
    // The runner's own result if it wins and if it loses, as positions leave them.
    void position(double win, double lose)
    {
        runner("11-0").runnerProfitIfWin = win;
        runner("11-0").runnerProfitIfLose = lose;
    }
    static std::string reply(const std::string& price, const std::string& stake,
                             const std::string& profit)
    {
        return "<OVR><ErrorCode>0</ErrorCode><hedgePrice>" + price + "</hedgePrice><hedgeBetAmount>"
               + stake + "</hedgeBetAmount><hedgeAmount>" + profit + "</hedgeAmount></OVR>";
    }
};

TEST_F(Scroll, MatchedBackScrolledToThree)
{
    bet(1, 3, 0, "11-0", 4.0, 10, 10);
    market->lock();
    ovtrading::calculatePositions(market, true);
    market->unlock();
    runner("11-0").mLastPriceMatched.store(4.2);
    EXPECT_EQ(scroll("3.05", "left"), reply("3.00", "<![CDATA[13.33]]>", "<![CDATA[3.33]]>"));

    pelkRunners& scrolled = runner("11-0");
    EXPECT_TRUE(scrolled.mScrollHedgeChosen);
    EXPECT_DOUBLE_EQ(scrolled.gsmScrollHedgePrice.peek(), 3.0);
    EXPECT_TRUE(scrolled.gsmScrollHedgePrice.changed());
    // The stored hedge is back at the last traded price.
    EXPECT_DOUBLE_EQ(scrolled.hedgePrice, 4.2);
    EXPECT_EQ(scrolled.hedgeSide, "lay");
}

TEST_F(Scroll, OneTickEitherWay)
{
    struct Case {
        const char* from;
        const char* direction;
        const char* price;
    };
    const Case cases[] = {
        {"3.0", "left", "2.98"}, {"3.0", "right", "3.05"}, {"3.0", "", "3.05"},
        {"3.0", "LEFT", "3.05"}, {"20", "up", "21"},       {"2.48", "up", "2.50"},
        {"24", "up", "25"},
    };
    position(30, -10);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.direction);
        const std::string answer = scroll(c.from, c.direction);
        EXPECT_EQ(answer.substr(0, answer.find("</hedgePrice>")),
                  std::string("<OVR><ErrorCode>0</ErrorCode><hedgePrice>") + c.price);
    }
}

TEST_F(Scroll, OffTheLadderHedgesAtTheLastTradedPrice)
{
    position(30, -10);
    runner("11-0").mLastPriceMatched.store(4.0);
    // Levelled at 4.0: a lay of 10 wins nothing either way.
    EXPECT_EQ(scroll("1.01", "left"), reply(" ", "<![CDATA[10.00]]>", "0.00"));
    EXPECT_EQ(scroll("1000", "up"), reply(" ", "<![CDATA[10.00]]>", "0.00"));
    EXPECT_DOUBLE_EQ(runner("11-0").gsmScrollHedgePrice.peek(), 0);
}

TEST_F(Scroll, AmountForms)
{
    position(2469, 0);  // levelled at 2.0 by a lay of 1234.50
    EXPECT_EQ(scroll("2.02", "left"),
              reply("2.00", "<![CDATA[1,234.50]]>", "<![CDATA[1,234.50]]>"));
    position(5, 5);  // level already: nothing to hedge
    EXPECT_EQ(scroll("2.02", "left"), reply("2.00", " ", " "));
}

TEST_F(Scroll, NoRunnerNoMarketNoPrice)
{
    position(30, -10);
    const std::string noRunner =
        "<OVR><ErrorCode>-2</ErrorCode><ErrorText>Runner not found in market</ErrorText></OVR>";
    EXPECT_EQ(scroll("3.0", "left", "0_11"), noRunner);
    EXPECT_EQ(scroll("3.0", "left", "r_0_11_x"), noRunner);
    EXPECT_EQ(scroll("3.0", "left", "r_11_0"), noRunner);  // key "0-11"
    EXPECT_EQ(scroll("3.0", "left", ""), noRunner);
    EXPECT_EQ(ovtrading::hedgeScrollRunner("999", "1", "r_0_11", "3.0", "left"),
              "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Market Not Found</ErrorText></OVR>");
    // A price of 0 looks at no market.
    EXPECT_EQ(ovtrading::hedgeScrollRunner("999", "1", "r_0_11", "0", "left"), kBlank);
    EXPECT_EQ(scroll("", "left"), kBlank);
    EXPECT_FALSE(runner("11-0").mScrollHedgeChosen);
}

// The offset is saved as a setting, then used; a save that fails keeps the
// offset in use and answers why (the settings database and the grid:
// tests/app/market_hedge_offset_test.cpp).
TEST_F(Scroll, MarketHedgeOffsetIsSavedThenUsed)
{
    ovtrading::state().mHedgeLtpOffset = 1;
    EXPECT_EQ(ovtrading::saveHedgeMarketOffset(3), kOk);
    EXPECT_EQ(ovtrading::state().mHedgeLtpOffset.load(), 3);
    EXPECT_EQ(trading_test::savedSetting("marketHedgeLtpOffset"), "3");
    EXPECT_EQ(ovtrading::saveHedgeMarketOffset(-2), kOk);
    EXPECT_EQ(trading_test::savedSetting("marketHedgeLtpOffset"), "-2");
    trading_test::failSaves(true);
    EXPECT_EQ(ovtrading::saveHedgeMarketOffset(5), trading_test::kNotSavedReply);
    EXPECT_EQ(ovtrading::state().mHedgeLtpOffset.load(), -2);
    EXPECT_EQ(trading_test::savedSetting("marketHedgeLtpOffset"), "-2");
}

}  // namespace
}  // namespace placement_test
