// Slot 10 in training: a market nobody looks at any more that holds a
// waiting training bet stays followed, and its trades fill the bet.
#include <memory>
#include <vector>

#include "market/bet_tools.h"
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
    void book(long long number, int traded)
    {
        exchange.markets(R"({"move":[{"marketId":"1.)" + std::to_string(number)
                         + R"(","book":{"runners":[{"selectionId":11,"status":"ACTIVE","ex":{)"
                           R"("availableToBack":[{"price":2.9,"size":50}],)"
                           R"("availableToLay":[{"price":3.0,"size":5}],)"
                           R"("tradedVolume":[{"price":3.0,"size":)"
                         + std::to_string(traded) + R"(}]}}]}}]})");
    }

    // The bet's state as the store holds it (the loop writes it there).
    static int status(pelkMarket& market, long long betId)
    {
        pelkLockHold hold(market.bets->betsLock, "test");
        const auto found = market.bets->betsById.find(betId);
        return found == market.bets->betsById.end() ? -1 : found->second->status;
    }
};

// Also on a market whose id is beyond 32 bits.
TEST_F(TrainingBackgroundLoop, UnwatchedMarketWithAWaitingBetIsKeptAndFilled)
{
    simulator::instance();
    gApp.setTrainingWallet(100.0);
    std::string mode = "training";
    ASSERT_EQ(gApp.setOperatingMode(mode), "");
    const long long numbers[] = {1010, 4294971617LL};
    std::vector<std::shared_ptr<pelkMarket>> markets;
    std::vector<long long> bets;
    for (const long long number : numbers) {
        SCOPED_TRACE(number);
        loadMarket(number);
        book(number, 100);
        markets.push_back(staleMarket(number));
        ASSERT_TRUE(markets.back());
        ASSERT_EQ(markets.back()->getPrices(), 0);
        ASSERT_EQ(client->getMarketTradedVolumeCompressed(markets.back().get()), 0);

        pelkBetTools back;
        back.mMarketId = number;
        back.mExchangeId = 1;
        back.mSelectionId = "11-0";
        back.mPrice = 3.0;
        back.mStake = 10;
        ASSERT_TRUE(simulator::instance()->placeBet(&back));
        ASSERT_EQ(client->getBetStatus(markets.back()->bets.get()), 0);
        bets.push_back(back.mPlacedBetId);
        ASSERT_EQ(status(*markets.back(), bets.back()), simBet::kUnmatched);
    }

    // 20 more trade at 3.0: 5 ahead, then the bet's 10.
    for (const long long number : numbers)
        book(number, 120);
    runWatched(&OVApp::startCheckBackgroundMarketsLoop, 10);
    for (size_t i = 0; i < markets.size(); ++i) {
        SCOPED_TRACE(numbers[i]);
        EXPECT_TRUE(workers_test::waitFor(
            [&] { return status(*markets[i], bets[i]) == simBet::kMatched; }, 5));
        EXPECT_TRUE(cached(numbers[i]));
    }
    EXPECT_EQ(closedCount(), 0);
}

}  // namespace
