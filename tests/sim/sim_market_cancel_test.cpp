// Cancellation of simulated bets, the in-play cancel of lapsing bets, and
// a runner removed from the live market.
#include "tests/sim/sim_fixture.h"

namespace {

class Cancellation : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        makeMarket(kMarket, {"11-0", "12-0", "13-0"});
    }
};

}  // namespace

TEST_F(Cancellation, UnmatchedAndPartlyMatched)
{
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    const auto unmatched = sim->cancelBet(1);
    ASSERT_TRUE(unmatched.has_value());
    EXPECT_EQ(unmatched->sizeCancelled, 10);
    EXPECT_EQ(unmatched->sizeMatched, 0);
    const simBet* first = bet(kMarket, 1);
    EXPECT_EQ(first->mStatus, simBet::kCancelled);
    EXPECT_EQ(first->mSizeCancelled, 10);
    EXPECT_EQ(first->mSizeRemaining, 10);

    // 4 of a back of 10 matched by an own lay, then the rest cancelled.
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    ASSERT_EQ(place(kMarket, "11-0", kLay, 3.0, 4)->mPlacedSizeMatched, 4);
    const auto partly = sim->cancelBet(2);
    ASSERT_TRUE(partly.has_value());
    EXPECT_EQ(partly->sizeCancelled, 6);
    EXPECT_EQ(partly->sizeMatched, 4);
    const simBet* second = bet(kMarket, 2);
    EXPECT_EQ(second->mStatus, simBet::kMatched);
    EXPECT_EQ(second->mSize, 4);
    EXPECT_EQ(second->mSizeRemaining, 0);

    // Final states stay as they are; the bet is still reported.
    const auto again = sim->cancelBet(2);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->sizeCancelled, 6);
    EXPECT_EQ(bet(kMarket, 2)->mStatus, simBet::kMatched);
}

TEST_F(Cancellation, CancelUnlockedSparesPersistingBets)
{
    for (int persistence : {0, 1, 2})
        ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10, persistence)->mPlaceStatus,
                  pelkOrderStatus::done);
    pelkMarket* live = client->marketFind("test", kMarket, 1, false);
    sim->cancelUnlockedBets(live);
    live->unlock();
    EXPECT_EQ(bet(kMarket, 1)->mStatus, simBet::kCancelled);
    EXPECT_EQ(bet(kMarket, 2)->mStatus, simBet::kUnmatched);
    EXPECT_EQ(bet(kMarket, 3)->mStatus, simBet::kUnmatched);
}

TEST_F(Cancellation, CancelsLeaveTheReserveToTheNextPosition)
{
    ASSERT_EQ(place(kMarket, "11-0", kLay, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_NEAR(wallet(), 80, 1e-6);
    pelkMarket* live = client->marketFind("test", kMarket, 1, false);
    sim->cancelAllBets(live);
    live->unlock();
    EXPECT_EQ(bet(kMarket, 1)->mStatus, simBet::kCancelled);
    EXPECT_NEAR(wallet(), 80, 1e-6);
    ASSERT_TRUE(sim->findMarket(kMarket, 1)->calculatePosition());
    EXPECT_NEAR(wallet(), 100, 1e-6);
}

TEST_F(Cancellation, RemovedRunnerVoidsItsBetsOnce)
{
    setBook(kMarket, "11-0", {{3.0, 50}}, {});
    ASSERT_EQ(place(kMarket, "11-0", kBack, 2.5, 10)->mPlaceStatus,
              pelkOrderStatus::done);  // matched at 3.0
    ASSERT_EQ(place(kMarket, "11-0", kLay, 2.0, 5)->mPlaceStatus, pelkOrderStatus::done);  // waits
    ASSERT_EQ(bet(kMarket, 1)->mStatus, simBet::kMatched);
    const double charged = 100 - wallet();
    EXPECT_GT(charged, 0);

    setRemoved(kMarket, "11-0");
    ASSERT_EQ(place(kMarket, "12-0", kBack, 3.0, 2)->mPlaceStatus,
              pelkOrderStatus::done);  // a refresh
    EXPECT_EQ(bet(kMarket, 1)->mStatus, simBet::kCancelled);
    EXPECT_EQ(bet(kMarket, 2)->mStatus, simBet::kCancelled);
    EXPECT_EQ(bet(kMarket, 3)->mStatus, simBet::kUnmatched);
    const simRunner* removed = sim->findMarket(kMarket, 1)->findRunner("11-0");
    EXPECT_TRUE(removed->mRemovalHandled);
    EXPECT_FALSE(removed->mActive);
    // Only the back of 2 on another runner is left at risk.
    EXPECT_EQ(sim->findMarket(kMarket, 1)->reservedLiability(), -2);
    EXPECT_NEAR(wallet(), 98, 1e-6);

    // Later refreshes leave the runner and its bets alone.
    ASSERT_EQ(place(kMarket, "13-0", kBack, 3.0, 2)->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(bet(kMarket, 1)->mStatus, simBet::kCancelled);
    EXPECT_EQ(sim->findMarket(kMarket, 1)->findRunner("11-0")->mAvailable[1][3.0], 50);
}

// A stake cut takes only the cut off the waiting rest, as the exchange's
// partial cancel does; a cut of the whole rest (or more, or none) cancels.
TEST_F(Cancellation, StakeCutKeepsTheRestWaiting)
{
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    const auto cut = sim->cancelBet(1, 4);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->sizeCancelled, 4);
    const simBet* first = bet(kMarket, 1);
    EXPECT_EQ(first->mStatus, simBet::kUnmatched);
    EXPECT_EQ(first->mSize, 6);
    EXPECT_EQ(first->mSizeRemaining, 6);

    // 4 of a back of 10 matched, then 3 of the 6 left cut.
    ASSERT_EQ(place(kMarket, "13-0", kBack, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    ASSERT_EQ(place(kMarket, "13-0", kLay, 3.0, 4)->mPlacedSizeMatched, 4);
    const auto partly = sim->cancelBet(2, 3);
    ASSERT_TRUE(partly.has_value());
    EXPECT_EQ(partly->sizeCancelled, 3);
    EXPECT_EQ(partly->sizeMatched, 4);
    EXPECT_EQ(bet(kMarket, 2)->mStatus, simBet::kPartlyMatched);
    EXPECT_EQ(bet(kMarket, 2)->mSizeRemaining, 3);

    for (const double whole : {6.0, 9.0, 0.0, -1.0}) {
        const auto placed = place(kMarket, "12-0", kBack, 3.0, 6);
        ASSERT_EQ(placed->mPlaceStatus, pelkOrderStatus::done);
        const long long id = placed->mPlacedBetId;
        const auto all = sim->cancelBet(id, whole);
        ASSERT_TRUE(all.has_value());
        EXPECT_EQ(all->sizeCancelled, 6) << whole;
        EXPECT_EQ(bet(kMarket, id)->mStatus, simBet::kCancelled) << whole;
    }
}
