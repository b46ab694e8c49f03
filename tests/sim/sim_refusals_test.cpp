// Placements the exchange would refuse: prices off the ladder, removed
// runners.
#include "tests/sim/sim_fixture.h"

namespace {

class Refusals : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        makeMarket(kMarket, {"11-0", "12-0", "13-0"});
        setBook(kMarket, "11-0", {{3.0, 50}}, {{3.05, 40}});
    }
};

}  // namespace

TEST_F(Refusals, PricesOffTheLadder)
{
    // 3.03 and 4.05 fall between ticks, 1.015 too; 1.01 + 0.02 is the tick
    // 1.03 up to rounding.
    const struct {
        double price;
        bool placed;
    } cases[] = {{3.03, false},       {4.05, false}, {1.015, false}, {999.5, false},
                 {1.01 + 0.02, true}, {3.05, true},  {1000, true}};
    long long id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price);
        auto tool = place(kMarket, "11-0", kLay, c.price, 1);
        EXPECT_EQ(tool->mPlaceStatus, c.placed ? pelkOrderStatus::done : pelkOrderStatus::failed);
        if (c.placed) {
            EXPECT_EQ(tool->mPlacedBetId, ++id);  // refusals used no id
            sim->cancelBet(id);
        }
    }

    // A waiting back repriced off the ladder keeps its price.
    auto back = place(kMarket, "11-0", kBack, 3.05, 10);
    ASSERT_EQ(back->mPlaceStatus, pelkOrderStatus::done);
    auto reprice = change(kMarket, back->mPlacedBetId, 3.05, 10);
    reprice->mUpdateNewPrice = 3.03;
    EXPECT_FALSE(sim->updateBet(reprice.get()));
    EXPECT_EQ(reprice->mUpdateStatus, pelkOrderStatus::failed);
    EXPECT_EQ(bet(kMarket, back->mPlacedBetId)->mPrice, 3.05);
}

TEST_F(Refusals, RemovedRunner)
{
    // A bet on the runner before its removal is voided with it.
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.05, 10)->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_NEAR(wallet(), 90, 1e-6);
    setRemoved(kMarket, "11-0");
    ASSERT_EQ(place(kMarket, "12-0", kBack, 3.0, 2)->mPlaceStatus,
              pelkOrderStatus::done);  // handles the removal
    EXPECT_EQ(bet(kMarket, 1)->mStatus, simBet::kCancelled);
    EXPECT_NEAR(wallet(), 98, 1e-6);

    // Its last book would match this back at once, and nothing would void it.
    auto tool = place(kMarket, "11-0", kBack, 2.0, 10);
    EXPECT_EQ(tool->mPlaceStatus, pelkOrderStatus::failed);
    EXPECT_EQ(tool->mPlacedBetId, 0);
    EXPECT_NEAR(wallet(), 98, 1e-6);
    EXPECT_FALSE(sim->findMarket(kMarket, 1)->findRunner("11-0")->mActive);

    // Removed before the simulator saw it: refused all the same.
    setRemoved(kMarket, "13-0");
    EXPECT_EQ(place(kMarket, "13-0", kLay, 2.0, 1)->mPlaceStatus, pelkOrderStatus::failed);
    EXPECT_EQ(sim->findMarket(kMarket, 1)->reservedLiability(), -2);

    // A runner the market does not list still takes a bet, which waits.
    auto unlisted = place(kMarket, "99-0", kBack, 2.0, 1);
    EXPECT_EQ(unlisted->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(bet(kMarket, unlisted->mPlacedBetId)->mStatus, simBet::kUnmatched);
}
