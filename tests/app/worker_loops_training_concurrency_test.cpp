// Slot 10 in training: a market nobody looks at any more that holds a
// waiting training bet stays followed, and its trades fill the bet.
#include "app/trading/bet_tools.h"
#include "market/lock_hold.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "sim/simulator.h"
#include "tests/app/worker_loops_fixture.h"

namespace {

class TrainingBackgroundLoop : public LoopsTest {
protected:
    void TearDown() override
    {
        std::string mode = "trading";
        gApp.setOperatingMode(mode);
        LoopsTest::TearDown();
    }

    // Runner 11: 5 offered to lay at 3.0 (the queue of a back there), the
    // traded amount at 3.0 as given.
    void book(int number, int traded)
    {
        exchange.markets(R"({"move":[{"marketId":"1.)" + std::to_string(number)
                         + R"(","book":{"runners":[{"selectionId":11,"status":"ACTIVE","ex":{)"
                           R"("availableToBack":[{"price":2.9,"size":50}],)"
                           R"("availableToLay":[{"price":3.0,"size":5}],)"
                           R"("tradedVolume":[{"price":3.0,"size":)"
                         + std::to_string(traded) + R"(}]}}]}}]})");
    }

    // The bet's state as the store holds it (the loop writes it there).
    int status(long long betId)
    {
        pelkLockHold hold(market->bets->betsLock, "test");
        const auto found = market->bets->betsById.find(betId);
        return found == market->bets->betsById.end() ? -1 : found->second->status;
    }
};

TEST_F(TrainingBackgroundLoop, UnwatchedMarketWithAWaitingBetIsKeptAndFilled)
{
    simulator::instance();
    gApp.setTrainingWallet(100.0);
    std::string mode = "training";
    ASSERT_EQ(gApp.setOperatingMode(mode), "");
    loadMarket(1010);
    book(1010, 100);
    market = staleMarket(1010);
    ASSERT_TRUE(market);
    ASSERT_EQ(market->getPrices(), 0);
    ASSERT_EQ(client->getMarketTradedVolumeCompressed(market.get()), 0);

    pelkBetTools back;
    back.mMarketId = 1010;
    back.mExchangeId = 1;
    back.mSelectionId = "11-0";
    back.mPrice = 3.0;
    back.mStake = 10;
    ASSERT_TRUE(simulator::instance()->placeBet(&back));
    ASSERT_EQ(client->getBetStatus(market->bets.get()), 0);
    ASSERT_EQ(status(back.mPlacedBetId), simBet::kUnmatched);

    // 20 more trade at 3.0: 5 ahead, then the bet's 10.
    book(1010, 120);
    runWatched(&OVApp::startCheckBackgroundMarketsLoop, 10);
    EXPECT_TRUE(
        workers_test::waitFor([&] { return status(back.mPlacedBetId) == simBet::kMatched; }, 5));
    EXPECT_TRUE(cached(1010));
    EXPECT_EQ(closedCount(), 0);
}

}  // namespace
