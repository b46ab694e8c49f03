// The bets views against wide input: amounts and prices that are NaN,
// infinite, huge or negative, timers and ticks at the ends of their range,
// and a ladder's deltas after its bets vanish.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "market/bet_tools.h"
#include "market/bet_in_progress.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "tests/views/views_fixture.h"
#include "tests/views/views_services.h"
#include "views/market_views.h"

namespace {

// Feeds extreme numbers through the bet views and checks that the replies still parse as XML and
// that deltas settle. The fixture follows one market, keeps it locked for the whole test, and
// offers a helper that stores bets for runner 11-0. Each test fills that market, then asks for a
// full ladder reply before any delta, because the ladder remembers what it last sent and a delta
// reports only the difference.
constexpr int kMarket = 7105;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class BetsWideInput : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ViewsApp::setTrainingFlag(false);
        market = follow(kMarket);
        ASSERT_NE(market, nullptr);
        market->set_mName("Race 1");
        market->inPlayText = "true";
        market->numberOfWinners = 2;
        market->displayOrder = {{0, "11-0"}, {1, "22-0"}};
        market->runners["11-0"].name.store("Alpha");
        market->runners["22-0"].name.store("Beta");
        market->ladders[0].putRunner("11-0", "Alpha", "");
    }
    void TearDown() override
    {
        // TearDown also runs after the ASSERT in SetUp has failed, when there is no market to
        // release. Tools are cancelled while the lock is still held, so unlock comes last.
        if (market != nullptr) {
            market->cancelTools();
            market->unlock();
        }
        ViewsTest::TearDown();
    }

    // Puts one size and one price in both the unmatched and matched fields, so status decides
    // where the bet shows. Statuses 3 and 5 are also entered in matchesByTime, with the id serving
    // as the time, so distinct ids give distinct, ordered times.
    pelkBet& bet(long long id, int status, int side, double size, double price)
    {
        pelkBet& made = *market->betCreate(id);
        made.status = status;
        made.betType = side;
        made.selectionId = "11-0";
        made.apiCalls = pelkBet::kOwnBetMark;
        made.refreshed = true;
        made.unmatchedSize = size;
        made.price = price;
        made.matchedSize = size;
        made.averagePriceMatched = price;
        if (status == 3 || status == 5)
            market->bets->matchesByTime.emplace(static_cast<time_t>(id), id);
        return made;
    }

    pelkMarket* market = nullptr;
};

TEST_F(BetsWideInput, WideAmountsPricesTimersAndTicksStayWellFormed)
{
    // The last two values sit where rounding to two decimals may carry into another digit, as
    // 999.995 to 1000.00.
    const double wide[] = {kNaN, kInf, -kInf, 1e300, -1e300, -5, 0, 1e-300, 999.995, -999.995};
    long long id = 1;
    for (const double size : wide)
        for (const double price : wide) {
            // Ten sizes by ten prices give ids 1 to 100. The side follows the parity of the id, so
            // every size meets both sides, but a given price keeps one: NaN is always side 1,
            // +infinity always side 0.
            bet(id, 5, static_cast<int>(id % 2), size, price);
            ++id;
        }
    market->runners["11-0"].spBackStakeTaken = kNaN;
    market->runners["22-0"].spLayLiabilityTaken = -1e300;
    market->runners["22-0"].set_mFarSPPrice(kInf);

    const int seconds[] = {INT_MIN, INT_MAX, -1, 0};
    for (int i = 0; i < 4; ++i) {
        auto hedge = std::make_shared<pelkBetTools>();
        hedge->mSelectionId = "11-0";
        hedge->mAutoHedge = true;
        hedge->mHedgeSeconds = seconds[i];
        market->addTool(hedge);
        auto entry = std::make_shared<pelkBetTools>();
        entry->mSelectionId = "11-0";
        entry->mStopEntry = true;
        entry->mLegArmed[1] = i % 2 == 0;
        entry->mLegTicks[0] = seconds[i];
        // Reading the array from its far end pairs unlike extremes: INT_MIN with 0, then INT_MAX
        // with -1.
        entry->mLegTicks[1] = seconds[3 - i];
        entry->mLegStake[0] = wide[i];
        entry->mLegTriggerPrice[1] = wide[i + 1];
        entry->mLegOperator[0] = "lt";
        market->addTool(entry);
        auto drip = std::make_shared<pelkBetTools>();
        drip->mSelectionId = "11-0";
        drip->mDripFeed = true;
        drip->mDripFeedTotal = wide[i];
        // The offset pairs each total with a different price, such as NaN with -1e300; the highest
        // index used is 7 of 9.
        drip->mPrice = wide[i + 4];
        market->addTool(drip);
    }
    auto* progress = new pelkBetsInProgress(true);
    progress->selectionId = "11-0";
    progress->size = kNaN;
    progress->price = -1e300;
    market->bets->addInProgress(progress);

    // The reply is a run of sibling elements, so the test wraps it in one root before parsing.
    const std::string bets = ovviews::getBets("", "", market);
    EXPECT_TRUE(parses("<r>" + bets + "</r>")) << bets;
    const std::string ladder = ovviews::getLadderBets(market, &market->ladders[0], false);
    EXPECT_TRUE(parses("<r>" + ladder + "</r>")) << ladder;
    EXPECT_NE(ladder.find("0:00s+"), std::string::npos) << ladder;
    // Nothing changed: a NaN total must not resend the lists every poll.
    EXPECT_EQ(ovviews::getLadderBets(market, &market->ladders[0], true).find("betsUnmatched"),
              std::string::npos);
}

TEST_F(BetsWideInput, LadderDeltaAfterItsBetsVanish)
{
    bet(1, 4, 0, 10, 3.0);
    bet(2, 5, 1, 4, 2.0);
    pelkLadder& ladder = market->ladders[0];
    // This full reply sets the state that the later deltas are compared with.
    const std::string full = ovviews::getLadderBets(market, &ladder, false);
    ASSERT_NE(full.find("<totalUnmatchedBack><![CDATA[10]]>"), std::string::npos) << full;
    ASSERT_NE(full.find("<totalUnmatchedLay><![CDATA[4]]>"), std::string::npos) << full;

    market->bets->retireBet(1);
    market->bets->retireBet(2);
    // Vanished bets must be cleared explicitly: empty lists, and a single space for each total
    // instead of 0.
    EXPECT_EQ(ovviews::getLadderBets(market, &ladder, true),
              "<betsUnmatched></betsUnmatched><betsMatched></betsMatched>"
              "<totalUnmatchedBack> </totalUnmatchedBack><totalUnmatchedLay> </totalUnmatchedLay>");
    // The clearing is sent once; with nothing changed since, the next delta is empty.
    EXPECT_EQ(ovviews::getLadderBets(market, &ladder, true), "");
}

}  // namespace
