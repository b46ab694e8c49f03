// The simulator under threads: placements, cancellations, cancel-all and
// market deletions on two markets while a view walks the live markets in
// the system lock order; the first instance() calls raced.
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "market/lock_hold.h"
#include "market/market_services.h"
#include "tests/sim/sim_fixture.h"

// Both threads spin on `go`, so their calls to instance() start as close together as possible.
// Each writes only its own slot of `seen`, and the joins come before the slots are read.
TEST(SimulatorInstance, RacedFirstCallsGiveOneObject)
{
    std::atomic<bool> go{false};
    simulator* seen[2] = {nullptr, nullptr};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            while (!go.load()) {
            }
            seen[t] = simulator::instance();
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], simulator::instance());
}

namespace {

class SimulatorThreads : public SimTest {
protected:
    // Large enough that the load cannot run the wallet dry: 6 workers do 500 operations each, and
    // a bet risks at most 5 * (4.0 - 1) = 15, so at most 45000 in all.
    static constexpr double kStart = 100000;
    const std::vector<std::string> keys{"11-0", "12-0", "13-0"};

    void SetUp() override
    {
        SimTest::SetUp();
        // Has to follow SimTest::SetUp, which installs a wallet of 100.
        simTestWallet::set(kStart);
        for (int market : {kMarket, kOther}) {
            makeMarket(market, keys);
            // With this book a back at 1.5 is matched at 2.0 and a lay at 3.0 or 4.0 at 2.5, while
            // other prices wait unless an own opposite bet crosses them.
            for (const std::string& key : keys)
                setBook(market, key, {{2.0, 30}, {1.5, 10}}, {{2.5, 20}, {4.0, 5}}, {{2.0, 7}});
        }
    }

    // One operation of a mixed load, picked by `roll`.
    void operate(std::mt19937& random)
    {
        const int market = random() % 2 ? kMarket : kOther;
        const std::string& key = keys[random() % keys.size()];
        switch (random() % 8) {
        case 0: {
            pelkMarket* live = client->marketFind("test", market, 1, false);
            ASSERT_NE(live, nullptr);
            pelkMarketServices::cancelAllSimulatedBets(*live);
            live->unlock();
            break;
        }
        // The live market has to survive this, as case 0 asserts that it is still found.
        case 1: sim->deleteMarket(market, 1); break;
        case 2:
        // The id may name no bet at all, which the cancel has to bear.
        case 3: cancel(1 + random() % 200); break;
        // Rolls 4 to 7, so half of the operations are placements.
        default: {
            // Whole stakes at prices whose products are exact in binary.
            static const double prices[] = {1.5, 2.0, 2.5, 3.0, 4.0};
            auto tool = instruction(market, key, random() % 2, prices[random() % 5],
                                    1 + random() % 5, random() % 3);
            pelkMarketServices::placeSimulatedBet(*tool);
            break;
        }
        }
    }
};

}  // namespace

TEST_F(SimulatorThreads, MixedLoadKeepsTheWalletEqualToTheReserves)
{
    std::atomic<bool> stop{false};
    std::thread view([&] {
        // A view: the live market, then its store's bets lock.
        while (!stop.load())
            for (int market : {kMarket, kOther}) {
                pelkMarket* live = client->marketFind("view", market, 1, false);
                if (!live)
                    continue;
                // The bets lock is taken while the market is still locked, and the market is let
                // go first.
                pelkLockHold bets(live->bets->betsLock, "view");
                live->unlock();
            }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t)
        workers.emplace_back([&, t] {
            std::mt19937 random(1234 + t);
            for (int i = 0; i < 500; ++i)
                operate(random);
        });
    for (std::thread& worker : workers)
        worker.join();
    // Stopped only after the workers, so the view competes for the locks during the whole load.
    stop = true;
    view.join();

    double reserves = 0;
    for (int market : {kMarket, kOther}) {
        const std::shared_ptr<simMarket> simulated = sim->findMarket(market, 1);
        // Cancels leave their reserve in place until the next position, so it is computed before
        // wallet and reserves are compared.
        ASSERT_TRUE(simulated->calculatePosition());
        reserves += simulated->reservedLiability();
    }
    // Some bets must still be at risk, or the comparison below would hold trivially.
    EXPECT_LT(reserves, 0);
    EXPECT_NEAR(wallet(), kStart + reserves, 1e-6);
}
