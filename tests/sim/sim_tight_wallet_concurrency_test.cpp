// A small wallet under threads: status passes, placements, reprices,
// raises, cancellations, book moves, a runner's removal and market
// deletions on one market. The wallet never goes below 0 and ends equal to
// the start plus the reserve of the market that is left.
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "market/market_services.h"
#include "tests/sim/sim_fixture.h"

namespace {

// Worker threads each run a stream of operations drawn by operate against one shared market, on a
// wallet of only 60. A lay of 8 at 4.0 reserves 8 x 3 = 24, so a few placements use the money up
// and later ones run into refusals for funds.
class TightWallet : public SimTest {
protected:
    static constexpr double kStart = 60;
    const std::vector<std::string> keys{"11-0", "12-0", "13-0", "14-0"};
    static constexpr double kPrices[] = {1.5, 2.0, 2.5, 3.0, 4.0};

    void SetUp() override
    {
        SimTest::SetUp();
        simTestWallet::set(kStart);
        makeMarket(kMarket, keys, 2);
        bets = store(kMarket);
    }

    void operate(std::mt19937& random, int round)
    {
        const std::string& key = keys[random() % keys.size()];
        const double price = kPrices[random() % 5];
        // Ids start at 1 and run up as bets are placed, so a draw from 1 to 400 also hits ids not
        // yet given out, already cancelled or gone with a deleted market.
        const long long betId = 1 + random() % 400;
        switch (random() % 12) {
        case 0:
        case 1: pelkMarketServices::simulatedBetStatus(*bets); break;
        case 2:
            moveBook(random, kMarket, key, price, kPrices, round == 150 && key == "14-0");
            break;
        case 3: cancel(betId); break;
        case 4: {
            auto tool = change(kMarket, betId, price, 3);
            if (random() % 2)
                tool->mUpdateNewPrice = kPrices[random() % 5];
            else
                tool->mUpdateNewSize = 3 + random() % 6;
            pelkMarketServices::updateSimulatedBet(*tool);
            break;
        }
        case 5:
            // About one operation in 96 (1/12 x 1/8) deletes the simulated market while other
            // threads still use it; a reserve not given back then would break the final equality.
            if (random() % 8 == 0)
                sim->deleteMarket(kMarket, 1);
            break;
        default: {
            auto tool = instruction(kMarket, key, random() % 2, price, 1 + random() % 8);
            pelkMarketServices::placeSimulatedBet(*tool);
            break;
        }
        }
    }

    marketBets* bets = nullptr;
};

}  // namespace

TEST_F(TightWallet, NeverBelowZeroAndEqualToTheReserveLeft)
{
    std::atomic<bool> stop{false};
    // Only the watcher writes this, so a separate load and store lose no update.
    std::atomic<double> lowest{kStart};
    std::thread watcher([&] {
        while (!stop.load()) {
            const double now = wallet();
            if (now < lowest.load())
                lowest = now;
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t)
        workers.emplace_back([&, t] {
            std::mt19937 random(4321 + t);
            for (int i = 0; i < 300; ++i)
                operate(random, i);
        });
    for (std::thread& worker : workers)
        worker.join();
    // Stopped only after the workers end, so the watcher samples throughout their run.
    stop = true;
    watcher.join();

    EXPECT_GE(lowest.load(), 0);
    pelkMarketServices::simulatedBetStatus(*bets);
    const std::shared_ptr<simMarket> simulated = sim->findMarket(kMarket, 1);
    simulated->calculatePosition();
    // The reserve is zero or negative: with -20 reserved, the wallet must hold 60 - 20 = 40.
    EXPECT_NEAR(wallet(), kStart + simulated->reservedLiability(), 1e-6);
    EXPECT_LE(-simulated->reservedLiability(), kStart + 1e-6);
}
