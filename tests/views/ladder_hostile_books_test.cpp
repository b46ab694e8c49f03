// The ladder view against hostile books and texts: markup in every runner
// text, numbers that are not finite or far off the ladder, and requests
// whose row count and top rows are anything an int can hold.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "market/bet_tools.h"
#include "market/ladder_prices.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "tests/views/views_fixture.h"
#include "views/market_views.h"
#include "views/ovr_reply.h"

namespace {

// Feeds one market bad texts and numbers and checks that the ladder body built from it is still
// well-formed XML. The fixture sets up six runners, puts each in its own ladder slot and keeps the
// market from SetUp to TearDown, so the tests write its fields directly. Each test then builds
// replies through the body helper, where a full reply comes before any delta, and parses them
// inside a root element of its own.
constexpr int kMarket = 7251;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class LadderHostileBooks : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        // Nothing changes the market while a test builds its replies, so a pause would only cost
        // time.
        ovviews::ladderSleep = [](int) {};
        market = follow(kMarket);
        ASSERT_NE(market, nullptr);
        market->set_mName("Race");
        market->set_mCurrencyCode("");
        market->set_mMarketStatusString("open");
        market->inPlayText = "true";
        market->numberOfWinners = 1;
        market->eventTypeId = 7;
        for (int r = 0; r < 6; ++r) {
            // Gives 11-0, 22-0 and so on up to 66-0; the tests below name these keys literally.
            const std::string key = std::to_string(11 * (r + 1)) + "-0";
            market->catalogueOrder[r] = key;
            market->displayOrder[r] = key;
            pelkRunners& runner = market->runners[key];
            runner.selectionId.store(key);
            runner.name.store("N]]><x/>" + std::to_string(r));
            runner.jockeyName.store("J]]>&<");
            runner.form.store("]]>]]>");
            runner.silksURL.store("s]]><b>.png");
            runner.saddleCloth.store(r + 1);
            std::string number = std::to_string(kMarket);
            std::string exchangeId = "1";
            std::string selection = key;
            EXPECT_EQ(ovviews::addLadder(number, exchangeId, selection, r), OVRsuccess);
        }
    }
    void TearDown() override
    {
        ovviews::ladderSleep = nullptr;
        // TearDown also runs when the assertion in SetUp has failed, and the pointer is then null.
        if (market != nullptr) {
            market->cancelTools();
            market->unlock();
        }
        ViewsTest::TearDown();
    }

    std::string body(bool delta, int rows, const std::string& top, const std::string& hedge)
    {
        // A new array for each call, so a top row the view may write back never reaches the next
        // request.
        std::string tops[6] = {top, top, top, top, top, top};
        std::string status;
        return ovviews::getLadderPricesXML(market, rows, hedge, tops, status, delta);
    }

    pelkMarket* market = nullptr;
};

// Every runner text with CDATA ends and markup: each reply still parses and
// carries the texts whole.
TEST_F(LadderHostileBooks, MarkupInRunnerTextsStaysText)
{
    for (const char* hedge : {"", "H", "P"}) {
        SCOPED_TRACE(hedge);
        // Put back on each pass, because the pass before left the other silk text here and the
        // check for this one would fail.
        market->runners["11-0"].silksURL.store("s]]><b>.png");
        const std::string full = body(false, 20, "1000", hedge);
        ASSERT_TRUE(parses("<r>" + full + "</r>")) << full;
        EXPECT_EQ(xmlValue("<r>" + full + "</r>", "//jockeyName"), "J]]>&<");
        EXPECT_EQ(xmlValue("<r>" + full + "</r>", "//horseForm"), "]]>]]>");
        EXPECT_NE(xmlValue("<r>" + full + "</r>", "//silk").find("s]]><b>"), std::string::npos);
        market->runners["11-0"].name.store("M]]>");
        // Changed after the full reply, so the delta has a silk with a CDATA end that differs from
        // the one just sent.
        market->runners["11-0"].silksURL.store("t]]>");
        const std::string delta = body(true, 20, "1000", hedge);
        EXPECT_TRUE(parses("<r>" + delta + "</r>")) << delta;
    }
}

// Books, bets, tools and positions holding numbers that are not finite,
// negative or far off the ladder, with row counts and top rows at the int
// limits: every reply, full and delta, is well formed (and the sanitizers
// stay silent).
TEST_F(LadderHostileBooks, NumbersFarOffTheLadderGiveWellFormedReplies)
{
    const double odd[] = {kNaN, kInf, -kInf, -5, 0, 1e300, -1e300, 1.005, 1000.5, 3};
    int n = 0;
    for (const auto& [key, constRunner] : market->runners) {
        // The key is already in the map, so this look-up inserts nothing while the loop walks it.
        pelkRunners& runner = market->runners[key];
        for (double v : odd) {
            // The counter moves on by eleven per runner, so prices and amounts pair up differently
            // each time: the first runner gets -5 at -5, the second gets -5 at 0.
            const double price = odd[(n++) % std::size(odd)];
            // A NaN key would break the ordering of the price maps, so only finite prices become
            // keys.
            if (std::isfinite(price)) {
                runner.backPrices[price] = v;
                runner.layPrices[price] = v;
                runner.tradedVolume[price] = v;
            }
            // These keys are finite whatever the amount, so NaN and infinity do get in as volumes:
            // 2.01 to 2.10 for the first runner.
            runner.tradedVolume[2 + n * 0.01] = v;
        }
        // The figures from here on take neighbouring entries, shifted by one per runner: the first
        // has a NaN best back and an infinite best lay, the second an infinite best back.
        runner.bestBackPrice = odd[n % std::size(odd)];
        runner.bestLayPrice = odd[(n + 1) % std::size(odd)];
        runner.mLastPriceMatched.store(odd[(n + 2) % std::size(odd)]);
        runner.set_mTotalAmountMatched(odd[(n + 3) % std::size(odd)]);
        runner.backAmountTop10 = odd[(n + 4) % std::size(odd)];
        runner.layAmountTop10 = odd[(n + 5) % std::size(odd)];
        runner.runnerProfitIfWin = odd[(n + 6) % std::size(odd)];
        runner.runnerProfitIfLose = odd[(n + 7) % std::size(odd)];
        runner.marketProfitIfWin = odd[(n + 8) % std::size(odd)];
        ++n;
    }
    // The counter is 66 here, so the bets get ids 166 to 175. Bets, bets in progress and tools go
    // to three different runners, and the counter's parity switches their sides.
    for (double v : odd) {
        pelkBet& bet = *market->betCreate(100 + n);
        bet.selectionId = "11-0";
        bet.betType = n % 2;
        bet.price = v;
        bet.unmatchedSize = odd[(n + 1) % std::size(odd)];
        bet.status = 4 + n % 2;
        bet.apiCalls = pelkBet::kOwnBetMark;
        auto* entry = new pelkBetsInProgress(true);
        entry->selectionId = "22-0";
        entry->betType = n % 2;
        entry->size = v;
        entry->price = odd[(n + 2) % std::size(odd)];
        market->bets->addInProgress(entry);
        auto stop = std::make_shared<pelkBetTools>();
        stop->mSelectionId = "33-0";
        stop->mStopLoss = true;
        stop->mStopLossSide = n % 2;
        stop->mStopLossPrice = v;
        stop->mStopLossStake = odd[(n + 3) % std::size(odd)];
        market->addTool(stop);
        ++n;
    }
    market->totalMatched = kNaN;
    market->mMarketTime.store(0);
    for (int rows : {20, INT_MAX, INT_MIN, -1}) {
        for (const char* top :
             {"1000", "2147483647", "-2147483648", "99999999999999999999", "x", "-5"}) {
            for (const char* hedge : {"", "H", "P"}) {
                SCOPED_TRACE(std::to_string(rows) + " " + top + " " + hedge);
                // The second delta follows the first with nothing changed in between.
                for (bool delta : {false, true, true}) {
                    const std::string reply = body(delta, rows, top, hedge);
                    ASSERT_TRUE(parses("<r>" + reply + "</r>")) << reply.substr(0, 2000);
                }
            }
        }
    }
}

// Traded amounts each within 64 bits whose hundreds add up past them on one
// row (prices above 1000 all fall on one row): the row's volume stays a
// number, with no signed overflow.
TEST_F(LadderHostileBooks, TradedHundredsOfOneRowAddUpPastSixtyFourBits)
{
    pelkRunners& runner = market->runners["11-0"];
    runner.bestBackPrice = 1.01;
    // In hundreds each amount is 8e16, so 200 of them make 1.6e19, beyond the signed 64-bit limit
    // of about 9.22e18, which the 116th already passes.
    for (int i = 0; i < 200; ++i)
        runner.tradedVolume[1001.0 + i] = 8e18;
    runner.set_mTotalAmountMatched(1e20);
    const std::string reply = body(false, 20, "1000", "");
    ASSERT_TRUE(parses("<r>" + reply + "</r>")) << reply.substr(0, 2000);
    const auto at = reply.find("<rowIndex>349</rowIndex>");
    ASSERT_NE(at, std::string::npos);
    // Cut at the row's own end, so that a volume in a later row cannot satisfy the checks.
    const std::string row = reply.substr(at, reply.find("</row>", at) - at);
    EXPECT_NE(row.find("<totalMatched><![CDATA["), std::string::npos) << row;
    // A sum that wrapped round could show as a negative volume, hence the look for a minus sign
    // right after the CDATA opening.
    EXPECT_EQ(row.find("<totalMatched><![CDATA[-"), std::string::npos) << row;
}

}  // namespace
