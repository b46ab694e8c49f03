// Leaving training: every simulated bet goes with the switch to trading,
// waiting or matched, and the reserve it held comes back to the wallet;
// nothing simulated returns after a round trip.
#include <string>

#include "app/app.h"
#include "market/lock_hold.h"
#include "market/market_bets.h"
#include "tests/sim/sim_fixture.h"

namespace {

class TrainingExit : public SimTest {
protected:
    void installWallet() override { gApp.setTrainingWallet(100.0); }

    void SetUp() override
    {
        SimTest::SetUp();
        makeMarket(kMarket, {"11-0", "12-0"});
        ASSERT_EQ(switchTo("training"), "");
    }

    static std::string switchTo(std::string mode) { return gApp.setOperatingMode(mode); }

    size_t records()
    {
        marketBets* bets = store(kMarket);
        pelkLockHold hold(bets->betsLock, "test");
        return bets->betsById.size();
    }

    // A book copy's step: the published stakes join the live book.
    void addPublished()
    {
        pelkMarket* market = client->marketFind("test", kMarket, 1, false);
        market->addSimulatedAmounts();
        market->unlock();
    }

    double bookAt(const std::string& key, double price)
    {
        pelkMarket* market = client->marketFind("test", kMarket, 1, false);
        const double amount = market->runners.at(key).backPrices[price];
        market->unlock();
        return amount;
    }

    double published(const std::string& key, bool lay, double price)
    {
        pelkMarket* market = client->marketFind("test", kMarket, 1, false);
        const pelkRunners& runner = market->runners.at(key);
        const double amount = (lay ? runner.simLayPrices : runner.simBackPrices)[price];
        market->unlock();
        return amount;
    }
};

TEST_F(TrainingExit, RoundTripBringsNoSimulatedBetBack)
{
    // A lay of 10 at 3.0 waits (reserve 20); a back of 10 matches at 2.0.
    setBook(kMarket, "11-0", {{3.0, 50}}, {});
    setBook(kMarket, "12-0", {{2.0, 100}}, {});
    auto lay = place(kMarket, "11-0", kLay, 3.0, 10);
    auto back = place(kMarket, "12-0", kBack, 1.99, 10);
    ASSERT_EQ(lay->mPlaceStatus, pelkOrderStatus::done);
    ASSERT_EQ(back->mPlacedSizeMatched, 10);
    pass(kMarket);
    addPublished();
    EXPECT_EQ(bookAt("11-0", 3.0), 60);
    EXPECT_EQ(records(), 2u);
    EXPECT_EQ(published("11-0", false, 3.0), 10);
    EXPECT_EQ(wallet(), 70);  // worst case: 11-0 wins, -20 on the lay, -10 on the back

    ASSERT_EQ(switchTo("trading"), "");
    EXPECT_EQ(wallet(), 100);
    EXPECT_EQ(records(), 0u);
    EXPECT_EQ(published("11-0", false, 3.0), 0);
    EXPECT_EQ(bookAt("11-0", 3.0), 50);  // the stake the book showed goes too
    EXPECT_FALSE(sim->cancelBet(lay->mPlacedBetId).has_value());
    EXPECT_FALSE(sim->cancelBet(back->mPlacedBetId).has_value());
    EXPECT_EQ(sim->findMarket(kMarket, 1)->reservedLiability(), 0);

    // Meanwhile the lay's price traded heavily; back in training nothing
    // comes back, matched or not, and the wallet stays whole.
    setBook(kMarket, "11-0", {{3.0, 50}}, {}, {{3.0, 500}});
    ASSERT_EQ(switchTo("training"), "");
    pass(kMarket);
    EXPECT_EQ(records(), 0u);
    EXPECT_EQ(wallet(), 100);

    // The simulator takes new bets again, with new ids.
    auto next = place(kMarket, "11-0", kBack, 3.0, 5);
    EXPECT_EQ(next->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_GT(next->mPlacedBetId, back->mPlacedBetId);
    pass(kMarket);
    EXPECT_EQ(records(), 1u);
    EXPECT_EQ(wallet(), 95);
}

TEST_F(TrainingExit, SettlementAfterTheSwitchPaysNothing)
{
    setBook(kMarket, "11-0", {{2.0, 100}}, {});
    ASSERT_EQ(place(kMarket, "11-0", kBack, 1.99, 10)->mPlacedSizeMatched, 10);
    EXPECT_EQ(wallet(), 90);
    ASSERT_EQ(switchTo("trading"), "");
    EXPECT_EQ(wallet(), 100);

    pelkMarket* market = client->marketFind("test", kMarket, 1, false);
    market->runners["11-0"].winner = true;
    market->statusCode = pelkMarket::kStatusClosed;
    market->unlock();
    sim->getBetHistory(market);
    EXPECT_EQ(wallet(), 100);
    EXPECT_EQ(records(), 0u);
}

}  // namespace
