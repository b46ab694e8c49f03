// A logout retiring a simulated market while its history request settles
// it on another thread: the wallet ends either paid (settlement first) or
// with the reserve back (retirement first), never both, never neither.
#include <thread>

#include "market/market_bets.h"
#include "tests/sim/sim_fixture.h"

namespace {

class SettlementBesideRetirementThreads : public SimTest {};

}  // namespace

TEST_F(SettlementBesideRetirementThreads, RetirementRacingSettlementPaysOnce)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const int id = kMarket + 10 + round;
        simTestWallet::set(100);
        makeMarket(id, {"11-0", "12-0"});
        setBook(id, "11-0", {{3.0, 100}}, {});
        ASSERT_EQ(place(id, "11-0", kBack, 2.98, 10)->mPlacedSizeMatched, 10);
        ASSERT_EQ(place(id, "12-0", kBack, 50, 10)->mPlaceStatus, pelkOrderStatus::done);
        ASSERT_EQ(wallet(), 90);
        pelkMarket* market = client->marketFind("test", id, 1, false);
        ASSERT_NE(market, nullptr);
        market->runners["11-0"].winner = true;
        market->statusCode = pelkMarket::kStatusClosed;
        market->unlock();

        std::thread logout([&] { sim->deleteMarket(id, 1); });
        sim->getBetHistory(market);
        logout.join();
        const double after = wallet();
        EXPECT_TRUE(after == 120 || after == 100) << after;
    }
}
