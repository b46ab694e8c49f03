// The registry: bet ids, bet registrations, the wallet, the entries the
// exchange client reaches it by, and the end of a simulated market with
// its live market.
#include <cmath>
#include <limits>

#include "market/market_services.h"
#include "tests/sim/sim_fixture.h"

using Simulator = SimTest;

TEST_F(Simulator, BetIdsRunAcrossMarketsAndFundsRefusalsUseOne)
{
    makeMarket(kMarket, {"11-0", "12-0"});
    makeMarket(kOther, {"21-0", "22-0"});
    EXPECT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlacedBetId, 1);
    EXPECT_EQ(place(kOther, "21-0", kBack, 3.0, 10)->mPlacedBetId, 2);

    // Numbers the exchange would refuse: no bet, no id.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double price;
        double stake;
    } bad[] = {{3.0, 0}, {3.0, -5}, {3.0, nan}, {3.0, inf}, {nan, 10}, {1.0, 10}, {1001, 10}};
    for (const auto& c : bad) {
        auto tool = place(kMarket, "11-0", kBack, c.price, c.stake);
        EXPECT_EQ(tool->mPlaceStatus, pelkOrderStatus::failed);
        EXPECT_EQ(tool->mPlacedBetId, 0);
    }

    // A refusal for funds takes the next id; the bet is kept, refused.
    simTestWallet::set(5.0);
    auto refused = place(kMarket, "12-0", kLay, 3.0, 10);
    EXPECT_EQ(refused->mPlaceStatus, pelkOrderStatus::failed);
    ASSERT_NE(bet(kMarket, 3), nullptr);
    EXPECT_EQ(bet(kMarket, 3)->mStatus, simBet::kRefused);
    EXPECT_FALSE(sim->cancelBet(3).has_value());  // never registered
    EXPECT_EQ(place(kOther, "22-0", kBack, 3.0, 1)->mPlacedBetId, 4);
}

TEST_F(Simulator, CancelOfUnknownOrDeletedIds)
{
    EXPECT_FALSE(sim->cancelBet(1).has_value());
    EXPECT_FALSE(sim->cancelBet(-7).has_value());
    makeMarket(kMarket, {"11-0", "12-0"});
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlacedBetId, 1);
    ASSERT_TRUE(sim->cancelBet(1).has_value());
    sim->deleteMarket(kMarket, 1);
    EXPECT_FALSE(sim->cancelBet(1).has_value());
}

TEST_F(Simulator, WalletChanges)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double start;
        double amount;
        bool accepted;
        double after;
    } cases[] = {
        {10, -10, true, 0},   {9.99, -10, false, 9.99}, {10, 2.5, true, 12.5}, {10, nan, false, 10},
        {10, inf, false, 10}, {10, -inf, false, 10},    {0, 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        simTestWallet::set(c.start);
        EXPECT_EQ(sim->addToWallet(c.amount), c.accepted);
        EXPECT_NEAR(wallet(), c.after, 1e-6);
    }
}

// A settlement or a reserve given back while saves fail is kept in use and
// written with the next wallet save that succeeds; a charge that cannot be
// stored is refused.
TEST_F(Simulator, WalletChangesWhileSavesFailAreKeptUntilASaveSucceeds)
{
    ASSERT_EQ(wallet(), 100);
    simTestWallet::failSaves("disk full");
    EXPECT_EQ(sim->settleWallet(25, "501-1"), 0);
    EXPECT_EQ(wallet(), 125);
    EXPECT_EQ(sim->settleWallet(-200, "501-1"), 75);
    EXPECT_EQ(wallet(), 0);
    EXPECT_EQ(sim->settleWallet(40, "501-1"), 0);
    EXPECT_TRUE(sim->addToWallet(10));   // a reserve given back
    EXPECT_FALSE(sim->addToWallet(-5));  // a reserve that cannot be stored
    EXPECT_EQ(wallet(), 50);
    EXPECT_EQ(simTestWallet::stored(), 100);

    simTestWallet::failSaves("");
    EXPECT_EQ(sim->settleWallet(1, "501-1"), 0);
    EXPECT_EQ(simTestWallet::stored(), 51);
    EXPECT_EQ(wallet(), 51);
}

TEST_F(Simulator, EntriesOfTheDataModelReachTheSimulator)
{
    makeMarket(kMarket, {"11-0", "12-0"});
    auto tool = instruction(kMarket, "11-0", kBack, 3.0, 10);
    EXPECT_TRUE(pelkMarketServices::placeSimulatedBet(*tool));
    EXPECT_EQ(tool->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(tool->mPlacedBetId, 1);
    auto small = instruction(kMarket, "12-0", kBack, 3.0, 0.5);
    EXPECT_TRUE(pelkMarketServices::placeSimulatedSmallBet(*small));
    EXPECT_EQ(small->mPlacedBetId, 2);

    double cancelled = -1;
    double matched = -1;
    EXPECT_TRUE(pelkMarketServices::cancelSimulatedBet(1, cancelled, matched));
    EXPECT_EQ(cancelled, 10);
    EXPECT_EQ(matched, 0);
    EXPECT_FALSE(pelkMarketServices::cancelSimulatedBet(99, cancelled, matched));
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(matched, 0);

    // Cancel-all and the in-play cancel are entered with the market locked.
    auto lapsing = place(kMarket, "11-0", kBack, 3.0, 10, 0);
    pelkMarket* market = client->marketFind("test", kMarket, 1, false);
    pelkMarketServices::cancelUnlockedSimulatedBets(*market);
    EXPECT_EQ(bet(kMarket, 3)->mStatus, simBet::kCancelled);
    EXPECT_EQ(bet(kMarket, 2)->mStatus, simBet::kUnmatched);
    pelkMarketServices::cancelAllSimulatedBets(*market);
    EXPECT_EQ(bet(kMarket, 2)->mStatus, simBet::kCancelled);
    market->unlock();
}

TEST_F(Simulator, LiveMarketDestroyedReturnsTheReserve)
{
    makeMarket(kMarket, {"11-0", "12-0", "13-0"});
    auto lay = place(kMarket, "11-0", kLay, 3.0, 10);
    ASSERT_EQ(lay->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_NEAR(wallet(), 80, 1e-6);
    std::weak_ptr<simMarket> before = sim->findMarket(kMarket, 1);

    destroyMarket(kMarket);
    EXPECT_NEAR(wallet(), 100, 1e-6);
    EXPECT_TRUE(before.expired());  // out of both maps, and so gone
    EXPECT_FALSE(sim->cancelBet(lay->mPlacedBetId).has_value());
    EXPECT_EQ(sim->findMarket(kMarket, 1)->betFind(lay->mPlacedBetId), nullptr);
}

TEST_F(Simulator, LiveMarketDestroyedWithoutReserve)
{
    makeMarket(kMarket, {"11-0"});
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(sim->findMarket(kMarket, 1)->reservedLiability(), 0);
    simTestWallet::set(42.5);
    destroyMarket(kMarket);
    EXPECT_NEAR(wallet(), 42.5, 1e-6);
}

TEST_F(Simulator, PlacementOnARetiredMarketIsRefused)
{
    makeMarket(kMarket, {"11-0", "12-0"});
    ASSERT_EQ(place(kMarket, "11-0", kLay, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    const std::shared_ptr<simMarket> kept = sim->findMarket(kMarket, 1);
    destroyMarket(kMarket);
    EXPECT_NEAR(wallet(), 100, 1e-6);

    // A new live market of the same key; the kept reference is retired.
    makeMarket(kMarket, {"11-0", "12-0"});
    auto tool = instruction(kMarket, "11-0", kLay, 3.0, 10);
    EXPECT_FALSE(kept->placeBet(tool.get()));
    EXPECT_EQ(tool->mPlaceStatus, pelkOrderStatus::failed);
    EXPECT_NEAR(wallet(), 100, 1e-6);
    EXPECT_FALSE(kept->calculatePosition());
    EXPECT_FALSE(sim->cancelBet(tool->mPlacedBetId).has_value());

    // The registry's own market for the key is a fresh one.
    EXPECT_NE(sim->findMarket(kMarket, 1), kept);
    EXPECT_EQ(place(kMarket, "11-0", kLay, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_NEAR(wallet(), 80, 1e-6);
}

TEST_F(Simulator, NoLiveMarketLeavesTheInstructionAlone)
{
    auto tool = place(kMarket, "11-0", kBack, 3.0, 10);
    EXPECT_EQ(tool->mPlaceStatus, pelkOrderStatus::none);
    EXPECT_EQ(tool->mPlacedBetId, 0);
    EXPECT_NEAR(wallet(), 100, 1e-6);
}
