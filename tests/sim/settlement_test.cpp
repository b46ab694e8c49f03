// Settlement of a closed market: winners from the live runners' flags, one
// settled record per matched bet in the store (nothing else), the reserve
// and the market's result through the wallet, a shortfall taken to 0.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "foundation/trace.h"
#include "market/market_bets.h"
#include "tests/sim/sim_fixture.h"

namespace {

class Settlement : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        makeMarket(kMarket, {"11-0", "12-0", "13-0"});
    }

    // A bet matched in full at 3.0 at placement: a back at 2.98 meets back
    // money at 3.0, a lay at 3.05 lay money at 3.0.
    long long matchedAtThree(const std::string& key, int side, double stake = 10)
    {
        if (side == kBack)
            setBook(kMarket, key, {{3.0, 100}}, {});
        else
            setBook(kMarket, key, {}, {{3.0, 100}});
        auto tool = place(kMarket, key, side, side == kBack ? 2.98 : 3.05, stake);
        EXPECT_EQ(tool->mPlaceStatus, pelkOrderStatus::done);
        EXPECT_EQ(tool->mPlacedSizeMatched, stake);
        EXPECT_EQ(tool->mPlacedAvgPrice, 3.0);
        return tool->mPlacedBetId;
    }

    // The market closes with these runners flagged as winners, then its
    // history is asked for as the exchange client does: no lock held.
    void settle(const std::vector<std::string>& winners)
    {
        pelkMarket* market = client->marketFind("test", kMarket, 1, false);
        ASSERT_NE(market, nullptr);
        for (auto& [key, runner] : market->runners)
            runner.winner = std::find(winners.begin(), winners.end(), key) != winners.end();
        market->statusCode = pelkMarket::kStatusClosed;
        market->unlock();
        sim->getBetHistory(market);
    }

    marketBets& bets() { return *store(kMarket); }
    pelkBet* record(long long betId) { return bets().betFind(betId, false); }
};

}  // namespace

TEST_F(Settlement, MatchedBetPaysOrLosesByItsRunner)
{
    const struct {
        int side;
        bool wins;
        double before;
        double after;
        double profit;
    } cases[] = {
        {kBack, true, 90, 120, 20},
        {kBack, false, 90, 90, -10},
        {kLay, true, 80, 80, -20},
        {kLay, false, 80, 110, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + (c.wins ? " wins" : " loses"));
        simTestWallet::set(100);
        // A fresh market each time: settlement happens once per market.
        const int id = kMarket + 10 + (&c - cases);
        makeMarket(id, {"11-0", "12-0", "13-0"});
        if (c.side == kBack)
            setBook(id, "11-0", {{3.0, 100}}, {});
        else
            setBook(id, "11-0", {}, {{3.0, 100}});
        auto tool = place(id, "11-0", c.side, c.side == kBack ? 2.98 : 3.05, 10);
        ASSERT_EQ(tool->mPlacedSizeMatched, 10);
        EXPECT_EQ(wallet(), c.before);

        pelkMarket* market = client->marketFind("test", id, 1, false);
        ASSERT_NE(market, nullptr);
        market->runners["11-0"].winner = c.wins;
        market->runners[c.wins ? "12-0" : "13-0"].winner = !c.wins;
        market->unlock();
        sim->getBetHistory(market);

        EXPECT_EQ(wallet(), c.after);
        marketBets& held = *store(id);
        ASSERT_EQ(held.betsById.size(), 1u);
        const pelkBet& settled = *held.betsById.begin()->second;
        EXPECT_EQ(settled.betId, tool->mPlacedBetId);
        EXPECT_EQ(settled.status, 7);
        EXPECT_EQ(settled.betType, c.side);
        EXPECT_EQ(settled.selectionId, "11-0");
        EXPECT_EQ(settled.marketId, id);
        EXPECT_EQ(settled.exchangeId, 1);
        EXPECT_EQ(settled.averagePriceMatched, 3.0);
        EXPECT_EQ(settled.size, 10);
        EXPECT_EQ(settled.matchedSize, 10);
        EXPECT_EQ(settled.unmatchedSize, 0);
        EXPECT_EQ(settled.matchedDate, kNow);
        EXPECT_EQ(settled.profitIfWin, c.profit);
        EXPECT_EQ(settled.settledProfit, c.profit);
        EXPECT_EQ(settled.settledResult, c.profit);
        EXPECT_EQ(held.marketStatus, pelkMarket::kStatusClosed);
        ASSERT_EQ(held.matchesByTime.size(), 1u);
        EXPECT_EQ(held.matchesByTime.begin()->first, kNow);
        EXPECT_EQ(held.matchesByTime.begin()->second, tool->mPlacedBetId);
        EXPECT_EQ(sim->findMarket(id, 1)->reservedLiability(), 0);
    }
}

TEST_F(Settlement, PartlyMatchedBetSettlesItsMatchedPartAndTheRestLapses)
{
    // A back of 10 at 5.0 waits with nothing ahead; 4 trade at 5.0.
    setBook(kMarket, "11-0", {{4.9, 50}}, {});
    auto tool = place(kMarket, "11-0", kBack, 5.0, 10);
    ASSERT_EQ(tool->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(wallet(), 90);
    clock.set(kNow + 30);
    setBook(kMarket, "11-0", {{4.9, 50}}, {}, {{5.0, 4}});
    pass(kMarket);
    ASSERT_EQ(bet(kMarket, 1)->mStatus, simBet::kPartlyMatched);
    ASSERT_EQ(record(1)->status, simBet::kPartlyMatched);
    pelkBet* before = record(1);

    settle({"11-0"});
    const pelkBet* settled = record(1);
    ASSERT_NE(settled, nullptr);
    EXPECT_NE(settled, before) << "the record is replaced, not rewritten";
    EXPECT_EQ(before->status, simBet::kPartlyMatched) << "a retired record stays readable";
    EXPECT_EQ(settled->status, 7);
    EXPECT_EQ(settled->size, 4);
    EXPECT_EQ(settled->matchedSize, 4);
    EXPECT_EQ(settled->unmatchedSize, 0);
    EXPECT_EQ(settled->averagePriceMatched, 5.0);
    EXPECT_EQ(settled->matchedDate, kNow + 30);
    EXPECT_EQ(settled->profitIfWin, 16);
    EXPECT_EQ(settled->settledProfit, 16);
    EXPECT_EQ(settled->settledResult, 16);
    // 90 + the reserve of 10 + 16 won.
    EXPECT_EQ(wallet(), 116);
    EXPECT_EQ(bet(kMarket, 1)->mStatus, simBet::kPartlyMatched);
}

TEST_F(Settlement, StoreHoldsOnlyTheSettledBets)
{
    const long long matched = matchedAtThree("11-0", kBack);
    setBook(kMarket, "12-0", {}, {});
    auto waiting = place(kMarket, "12-0", kLay, 2.0, 10);
    ASSERT_EQ(waiting->mPlaceStatus, pelkOrderStatus::done);
    pass(kMarket);
    // A record the store held before (an exchange bet of the same market).
    bets().betFind(987654, true)->status = 3;
    ASSERT_EQ(bets().betsById.size(), 3u);

    settle({"11-0"});
    ASSERT_EQ(bets().betsById.size(), 1u);
    EXPECT_EQ(record(matched)->status, 7);
    EXPECT_EQ(record(waiting->mPlacedBetId), nullptr);
    EXPECT_EQ(record(987654), nullptr);
    EXPECT_EQ(bet(kMarket, waiting->mPlacedBetId)->mStatus, simBet::kCancelled);
    EXPECT_EQ(bets().matchesByTime.size(), 1u);
    EXPECT_EQ(wallet(), 120);
}

TEST_F(Settlement, EveryFlaggedWinnerOfATwoWinnerMarketPays)
{
    makeMarket(kOther, {"21-0", "22-0", "23-0"}, 2);
    for (const char* key : {"21-0", "22-0"}) {
        setBook(kOther, key, {{3.0, 100}}, {});
        ASSERT_EQ(place(kOther, key, kBack, 2.98, 10)->mPlacedSizeMatched, 10);
    }
    pelkMarket* market = client->marketFind("test", kOther, 1, false);
    ASSERT_NE(market, nullptr);
    market->runners["21-0"].winner = true;
    market->runners["22-0"].winner = true;
    market->unlock();
    sim->getBetHistory(market);
    marketBets& held = *store(kOther);
    ASSERT_EQ(held.betsById.size(), 2u);
    for (const auto& [id, settled] : held.betsById)
        EXPECT_EQ(settled->settledProfit, 20) << id;
    // 100 - 10 reserved + 40 won + 10 back.
    EXPECT_EQ(wallet(), 140);
}

// More runners flagged than the market has places: a dead heat, each tied
// runner's bets winning places / tied of their stake, backs and lays alike,
// and the wallet paid exactly what the records say. A removed runner's flag
// counts for nothing.
TEST_F(Settlement, TiedWinnersShareThePlacesUnderTheDeadHeatRule)
{
    const long long back12 = matchedAtThree("12-0", kBack);
    const long long lay13 = matchedAtThree("13-0", kLay);
    const long long back13 = matchedAtThree("13-0", kBack, 4);
    pelkMarket* market = client->marketFind("test", kMarket, 1, false);
    ASSERT_NE(market, nullptr);
    market->runners["12-0"].winner = true;
    market->runners["13-0"].winner = true;
    market->runners["11-0"].winner = true;
    market->runners["11-0"].removed = true;
    market->unlock();
    sim->getBetHistory(market);
    // Half of each stake wins at 3.0, the other half loses.
    EXPECT_EQ(record(back12)->settledProfit, 5);  // 10 * (0.5 * 3 - 1)
    EXPECT_EQ(record(lay13)->settledProfit, -5);
    EXPECT_EQ(record(back13)->settledProfit, 2);  // 4 * (0.5 * 3 - 1)
    EXPECT_EQ(wallet(), 102);
}

TEST_F(Settlement, ThreeTiedForTwoPlacesWinTwoThirds)
{
    makeMarket(kOther, {"21-0", "22-0", "23-0", "24-0"}, 2);
    setBook(kOther, "21-0", {{4.0, 100}}, {});
    ASSERT_EQ(place(kOther, "21-0", kBack, 3.95, 9)->mPlacedSizeMatched, 9);
    pelkMarket* market = client->marketFind("test", kOther, 1, false);
    ASSERT_NE(market, nullptr);
    for (const char* key : {"21-0", "22-0", "23-0"})
        market->runners[key].winner = true;
    market->unlock();
    sim->getBetHistory(market);
    marketBets& held = *store(kOther);
    ASSERT_EQ(held.betsById.size(), 1u);
    EXPECT_DOUBLE_EQ(held.betsById.begin()->second->settledProfit, 15);  // 9 * (2/3 * 4 - 1)
    EXPECT_DOUBLE_EQ(wallet(), 115);
}

TEST_F(Settlement, ReserveOfUnmatchedBetsComesBack)
{
    // A waiting lay of 5 at 4.0 reserves its liability of 15.
    setBook(kMarket, "11-0", {}, {});
    ASSERT_EQ(place(kMarket, "11-0", kLay, 4.0, 5)->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(wallet(), 85);
    EXPECT_EQ(sim->findMarket(kMarket, 1)->reservedLiability(), -15);
    settle({"12-0"});
    EXPECT_EQ(wallet(), 100);
    EXPECT_TRUE(bets().betsById.empty());
    EXPECT_EQ(bet(kMarket, 1)->mStatus, simBet::kCancelled);
}

TEST_F(Settlement, SettledMarketIsNotSettledRematchedOrReservedAgain)
{
    setBook(kMarket, "11-0", {{4.9, 50}}, {});
    ASSERT_EQ(place(kMarket, "11-0", kBack, 5.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    setBook(kMarket, "11-0", {{4.9, 50}}, {}, {{5.0, 4}});
    pass(kMarket);
    settle({"11-0"});
    ASSERT_EQ(wallet(), 116);

    // More trades, a pass, a placement and a second history request.
    setBook(kMarket, "11-0", {{4.9, 50}}, {}, {{5.0, 40}});
    pass(kMarket);
    EXPECT_EQ(bet(kMarket, 1)->mSizeMatched, 4);
    EXPECT_EQ(record(1)->status, 7);
    EXPECT_EQ(record(1)->size, 4);
    auto late = place(kMarket, "12-0", kBack, 3.0, 10);
    EXPECT_EQ(late->mPlaceStatus, pelkOrderStatus::failed);
    settle({"11-0"});
    EXPECT_EQ(wallet(), 116);
    EXPECT_EQ(bets().betsById.size(), 1u);
    EXPECT_EQ(record(1)->status, 7);
}

TEST_F(Settlement, PassOnAClosedStoreWritesNothing)
{
    setBook(kMarket, "11-0", {}, {{3.0, 50}});
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    pass(kMarket);
    const time_t refreshed = bets().lastStatusRefresh;
    // The exchange client marks the store closed before it asks for the
    // history; a pass landing in between leaves the store alone.
    bets().marketStatus = pelkMarket::kStatusClosed;
    clock.set(kNow + 60);
    bets().betsById.at(1)->status = 7;
    pass(kMarket);
    EXPECT_EQ(bets().betsById.at(1)->status, 7);
    EXPECT_EQ(bets().lastStatusRefresh, refreshed);
}

TEST_F(Settlement, LossBeyondTheWalletTakesItToZeroAndIsTraced)
{
    const std::string file = home.file("trace.txt");
    gTrace.init(1, file.c_str());
    simTestWallet::set(10);
    makeMarket(kOther, {"A", "B", "C"}, 2);
    for (const char* key : {"A", "B"})
        setBook(kOther, key, {{3.0, 100}}, {});
    ASSERT_EQ(place(kOther, "A", kBack, 2.98, 10)->mPlacedSizeMatched, 10);
    EXPECT_EQ(wallet(), 0);
    ASSERT_EQ(place(kOther, "B", kBack, 2.98, 10)->mPlacedSizeMatched, 10);
    EXPECT_EQ(wallet(), 0);
    pass(kOther);
    EXPECT_EQ(wallet(), 10);

    pelkMarket* market = client->marketFind("test", kOther, 1, false);
    ASSERT_NE(market, nullptr);
    market->runners["C"].winner = true;
    market->unlock();
    sim->getBetHistory(market);
    marketBets& held = *store(kOther);
    ASSERT_EQ(held.betsById.size(), 2u);
    for (const auto& [id, settled] : held.betsById)
        EXPECT_EQ(settled->settledProfit, -10) << id;
    EXPECT_EQ(wallet(), 0);

    std::ifstream in(file);
    std::stringstream contents;
    contents << in.rdbuf();
    const std::string trace = contents.str();
    const std::string line = "settlement of market 502-1: wallet short by 10.00";
    const size_t at = trace.find(line);
    EXPECT_NE(at, std::string::npos) << trace;
    EXPECT_EQ(trace.find(line, at + 1), std::string::npos) << "one line";
}

TEST_F(Settlement, RunnerRemovedInTheClosingBookHasItsBetsVoided)
{
    // Matched backs on 11 and 12; 12 is a non-runner in the closing book,
    // which no status pass sees.
    matchedAtThree("11-0", kBack);
    const long long on12 = matchedAtThree("12-0", kBack);
    ASSERT_EQ(wallet(), 80);
    setRemoved(kMarket, "12-0");
    settle({"13-0"});
    EXPECT_EQ(record(on12), nullptr);
    EXPECT_EQ(bet(kMarket, on12)->mStatus, simBet::kCancelled);
    ASSERT_EQ(bets().betsById.size(), 1u);
    // Only the back on 11 is lost.
    EXPECT_EQ(wallet(), 90);
}
