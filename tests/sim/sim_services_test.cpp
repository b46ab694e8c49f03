// The doubles the simulator's tests install in place of the application's
// entries: the wallet answers as the application's does (a kept amount is
// read until a save succeeds), and training turns on and off the flags the
// simulator and the client read.
#include "market/market_services.h"
#include "sim/sim_wallet.h"
#include "tests/sim/sim_fixture.h"

namespace {

using SimServices = SimTest;

TEST_F(SimServices, WalletStoresKeepsAndFailsAsTheApplicationsDoes)
{
    EXPECT_EQ(simWalletServices::read(), 100);
    EXPECT_TRUE(simWalletServices::store(80));
    EXPECT_EQ(simTestWallet::stored(), 80);

    simTestWallet::failSaves("disk full");
    EXPECT_FALSE(simWalletServices::store(70));
    EXPECT_EQ(simWalletServices::saveFailure(), "disk full");
    simWalletServices::keep(60);
    EXPECT_EQ(simWalletServices::read(), 60);
    EXPECT_EQ(simTestWallet::stored(), 80);

    simTestWallet::failSaves("");
    EXPECT_TRUE(simWalletServices::store(65));
    EXPECT_EQ(simWalletServices::read(), 65);
    EXPECT_EQ(simTestWallet::stored(), 65);
}

TEST_F(SimServices, TrainingTurnsTheSimulatorAndTheClientOnAndOff)
{
    simTestTraining::enter(*client);
    EXPECT_TRUE(gBetSimulator.load());
    EXPECT_TRUE(client->trainingMode());
    makeMarket(kMarket, {"11-0"});
    setBook(kMarket, "11-0", {}, {});
    auto lay = place(kMarket, "11-0", kLay, 3.0, 10);
    ASSERT_EQ(lay->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(wallet(), 80);

    // Leaving takes every simulated bet and gives its reserve back.
    simTestTraining::leave(*client);
    EXPECT_FALSE(gBetSimulator.load());
    EXPECT_FALSE(client->trainingMode());
    EXPECT_EQ(wallet(), 100);
    EXPECT_EQ(bet(kMarket, lay->mPlacedBetId), nullptr);
}

}  // namespace
