// Placement: the ladder walk, the user's own opposite bets, the queue a
// waiting bet joins, and the reserve kept for the market's worst case.
#include "tests/sim/sim_fixture.h"

namespace {

// One winner among three runners, with empty books until a test sets one, so a bet placed without
// a book waits unless an own opposite bet crosses it.
class Placement : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        makeMarket(kMarket, {"11-0", "12-0", "13-0"});
    }

    // Zero or negative in these tests: -10 means that 10 has been taken out of the wallet.
    double reserve() { return sim->findMarket(kMarket, 1)->reservedLiability(); }
    simRunner* runner(const std::string& key)
    {
        return sim->findMarket(kMarket, 1)->findRunner(key);
    }
};

}  // namespace

// A bet is matched at once only when its asked price is past the best one; at exactly the best
// price it waits. The amounts on offer do not limit the match: the lay of 10 at 4.0 is filled
// whole at 3.8, where only 1 is offered.
TEST_F(Placement, LadderWalk)
{
    const struct {
        const char* name;
        int side;
        double price;
        PriceMap back;
        PriceMap lay;
        // The expected mStatus as a number: 3 is matched, 4 is unmatched.
        int state;
        // The price after the walk, which is the best on offer and not the one asked: a back at
        // 2.98 becomes 3.0, a lay at 4.0 becomes 3.8.
        double price_after;
    } cases[] = {
        {"back at the best back price", kBack, 3.0, {{3.0, 50}, {2.98, 20}}, {{3.05, 40}}, 4, 3.0},
        {"back a tick below it", kBack, 2.98, {{3.0, 50}, {2.98, 20}}, {{3.05, 40}}, 3, 3.0},
        {"lay above the lay money", kLay, 4.0, {{4.1, 5}}, {{3.9, 7}, {3.8, 1}}, 3, 3.8},
        {"lay at the best lay price", kLay, 3.8, {{3.75, 5}}, {{3.9, 7}, {3.8, 1}}, 4, 3.8},
    };
    long long id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setBook(kMarket, "11-0", c.back, c.lay);
        auto tool = place(kMarket, "11-0", c.side, c.price, 10);
        ASSERT_EQ(tool->mPlaceStatus, pelkOrderStatus::done);
        EXPECT_EQ(tool->mPlacedBetId, ++id);
        const simBet* placed = bet(kMarket, id);
        EXPECT_EQ(placed->mStatus, c.state);
        EXPECT_EQ(placed->mPrice, c.price_after);
        EXPECT_EQ(tool->mInProgress.price, c.price_after);
        EXPECT_EQ(tool->mInProgress.size, 10);
        const bool matched = c.state == simBet::kMatched;
        EXPECT_EQ(placed->mSizeMatched, matched ? 10 : 0);
        EXPECT_EQ(placed->mSizeRemaining, matched ? 0 : 10);
        EXPECT_EQ(placed->mAveragePriceMatched, matched ? c.price_after : 0);
        EXPECT_EQ(placed->mMatchedTime, matched ? kNow : 0);
        EXPECT_EQ(tool->mPlacedSizeMatched, matched ? 10 : 0);
        EXPECT_EQ(tool->mPlacedAvgPrice, matched ? c.price_after : 0);
        EXPECT_EQ(tool->mPlacedTime, kNow);
        // A bet left waiting would meet a later case as an own opposite bet: the back at 3.0 of
        // the first row would cross the lay at 4.0 of the third. A matched bet stays matched.
        sim->cancelBet(id);
    }
}

TEST_F(Placement, WaitingBackReservesTheOtherRunnersLoss)
{
    setBook(kMarket, "11-0", {{2.98, 30}}, {{3.0, 45}, {3.05, 60}}, {{3.0, 12}, {2.9, 4}});
    auto tool = place(kMarket, "11-0", kBack, 3.0, 10);
    ASSERT_EQ(tool->mPlaceStatus, pelkOrderStatus::done);
    const simBet* placed = bet(kMarket, 1);
    EXPECT_EQ(placed->mStatus, simBet::kUnmatched);
    // Only the money at the bet's own price counts, so the 60 at 3.05 is left out.
    EXPECT_EQ(placed->mQueueAhead, 45);  // the amount to lay at 3.0
    // Volume traded before the placement is stored with the bet, price by price, as already seen.
    EXPECT_EQ(placed->mTradedVolumeSeen[3.0], 12);
    EXPECT_EQ(placed->mTradedVolumeSeen[2.9], 4);
    // The waiting stake counts as a loss where the runner loses but not as a gain of 20 where it
    // wins, so the worst outcome is -10.
    EXPECT_EQ(runner("11-0")->mProfitIfWins, 0);
    EXPECT_EQ(runner("12-0")->mProfitIfWins, -10);
    EXPECT_EQ(runner("13-0")->mProfitIfWins, -10);
    EXPECT_EQ(reserve(), -10);
    EXPECT_NEAR(wallet(), 90, 1e-6);
}

TEST_F(Placement, WaitingLayReservesItsLiabilityOrIsRefused)
{
    setBook(kMarket, "11-0", {{3.05, 8}}, {{3.1, 5}});
    auto lay = place(kMarket, "11-0", kLay, 3.0, 10);
    EXPECT_EQ(bet(kMarket, 1)->mQueueAhead, 0);  // nothing to back at 3.0
    // The liability is 10 * (3.0 - 1) = 20, due if the runner wins.
    EXPECT_EQ(runner("11-0")->mProfitIfWins, -20);
    EXPECT_EQ(reserve(), -20);
    EXPECT_NEAR(wallet(), 80, 1e-6);
    sim->cancelBet(1);

    // The next position computation gives the reserve back; then the same
    // lay against a wallet of 15 is refused whole.
    ASSERT_TRUE(sim->findMarket(kMarket, 1)->calculatePosition());
    EXPECT_NEAR(wallet(), 100, 1e-6);
    // Set only after the reserve is back to 0, so the position computed next has no difference to
    // book and the 15 stays.
    simTestWallet::set(15);
    ASSERT_TRUE(sim->findMarket(kMarket, 1)->calculatePosition());  // no change, no write
    auto refused = place(kMarket, "11-0", kLay, 3.0, 10);
    EXPECT_EQ(refused->mPlaceStatus, pelkOrderStatus::failed);
    EXPECT_EQ(refused->mPlacedBetId, 0);
    // The refused bet still uses up id 2 and stays in the market, although the instruction reports
    // id 0.
    EXPECT_EQ(bet(kMarket, 2)->mStatus, simBet::kRefused);
    EXPECT_EQ(reserve(), 0);
    EXPECT_NEAR(wallet(), 15, 1e-6);
}

TEST_F(Placement, SingleRunnerMarketReservesNothingForABack)
{
    makeMarket(kOther, {"21-0"});
    // The only runner has to win, so there is no outcome in which the back loses its stake.
    ASSERT_EQ(place(kOther, "21-0", kBack, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(bet(kOther, 1)->mStatus, simBet::kUnmatched);
    EXPECT_EQ(sim->findMarket(kOther, 1)->reservedLiability(), 0);
    EXPECT_NEAR(wallet(), 100, 1e-6);
}

TEST_F(Placement, OwnOppositeBetsMatchEachAtItsOwnPrice)
{
    ASSERT_EQ(place(kMarket, "11-0", kBack, 4.0, 6)->mPlaceStatus, pelkOrderStatus::done);
    ASSERT_EQ(place(kMarket, "11-0", kBack, 4.5, 10)->mPlaceStatus, pelkOrderStatus::done);
    ASSERT_EQ(place(kMarket, "12-0", kBack, 4.0, 3)->mPlaceStatus,
              pelkOrderStatus::done);  // another runner
    // The lay crosses both backs on its runner: it takes all 6 at 4.0, then 4 of the 10 at 4.5.
    // The back on 12-0 is not touched. The backs keep their own prices and the lay is recorded at
    // 5.0.
    auto lay = place(kMarket, "11-0", kLay, 5.0, 10);
    ASSERT_EQ(lay->mPlaceStatus, pelkOrderStatus::done);

    // State 5 is partly matched: bet 2 has 4 matched and 6 still waiting.
    const struct {
        long long id;
        int state;
        double matched;
        double remaining;
        double average;
    } expected[] = {
        {1, 3, 6, 0, 4.0},
        {2, 5, 4, 6, 4.5},
        {3, 4, 0, 3, 0},
        {4, 3, 10, 0, 5.0},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const simBet* b = bet(kMarket, e.id);
        EXPECT_EQ(b->mStatus, e.state);
        EXPECT_EQ(b->mSizeMatched, e.matched);
        EXPECT_EQ(b->mSizeRemaining, e.remaining);
        EXPECT_EQ(b->mAveragePriceMatched, e.average);
    }
    EXPECT_EQ(lay->mPlacedSizeMatched, 10);
    EXPECT_EQ(lay->mPlacedAvgPrice, 5.0);
    EXPECT_EQ(lay->mInProgress.price, 5.0);
    EXPECT_EQ(lay->mInProgress.size, 10);
}

TEST_F(Placement, OwnBetsAreJudgedAgainstTheAskedPrice)
{
    // The lay asked at 4.0 walks to 3.8; the own back at 3.9 still crosses
    // the asked price and is matched at its own.
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.9, 4)->mPlaceStatus, pelkOrderStatus::done);
    // Set after the back is placed, so that the back waits at 3.9 against an empty book and only
    // the lay finds money at 3.8.
    setBook(kMarket, "11-0", {}, {{3.8, 2}});
    // Judged at the walked price of 3.8 the lay would miss the back at 3.9. Here 4 of its 10 meet
    // the own back and the other 6 the book, all recorded at 3.8 on the lay's side.
    auto lay = place(kMarket, "11-0", kLay, 4.0, 10);
    EXPECT_EQ(bet(kMarket, 1)->mStatus, simBet::kMatched);
    EXPECT_EQ(bet(kMarket, 1)->mAveragePriceMatched, 3.9);
    EXPECT_EQ(bet(kMarket, 2)->mStatus, simBet::kMatched);
    EXPECT_EQ(bet(kMarket, 2)->mPrice, 3.8);
    EXPECT_EQ(bet(kMarket, 2)->mAveragePriceMatched, 3.8);
    EXPECT_EQ(lay->mPlacedSizeMatched, 10);
    EXPECT_EQ(lay->mPlacedAvgPrice, 3.8);
}

TEST_F(Placement, SeveralWinnersReserveForEverySetOfWinners)
{
    makeMarket(kOther, {"21-0", "22-0", "23-0", "24-0"}, 2);
    ASSERT_EQ(place(kOther, "21-0", kLay, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(sim->findMarket(kOther, 1)->reservedLiability(), -20);
    ASSERT_EQ(place(kOther, "22-0", kLay, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    // Both laid runners can be among the two winners, so their liabilities of 20 add up; with a
    // single winner only one of them could fall due.
    EXPECT_EQ(sim->findMarket(kOther, 1)->reservedLiability(), -40);
    EXPECT_NEAR(wallet(), 60, 1e-6);
}

TEST_F(Placement, SeveralWinnersRefuseWhatTheWalletCannotCover)
{
    simTestWallet::set(30);
    makeMarket(kOther, {"21-0", "22-0", "23-0", "24-0"}, 2);
    ASSERT_EQ(place(kOther, "21-0", kLay, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    // The first lay leaves 10 in the wallet and this one needs 20 more, so it is refused and the
    // first reserve stays as it was.
    EXPECT_EQ(place(kOther, "22-0", kLay, 3.0, 10)->mPlaceStatus, pelkOrderStatus::failed);
    EXPECT_EQ(sim->findMarket(kOther, 1)->reservedLiability(), -20);
    EXPECT_NEAR(wallet(), 10, 1e-6);
}

TEST_F(Placement, MoreWinnersThanRunners)
{
    // Five places for two runners: the only possible set of winners is both of them, so the back
    // on 22-0 can never lose its 4.
    makeMarket(kOther, {"21-0", "22-0"}, 5);
    ASSERT_EQ(place(kOther, "21-0", kLay, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    ASSERT_EQ(place(kOther, "22-0", kBack, 2.0, 4)->mPlaceStatus, pelkOrderStatus::done);
    // Both win: -20 from the lay, nothing matched on the back.
    EXPECT_EQ(sim->findMarket(kOther, 1)->reservedLiability(), -20);
}
