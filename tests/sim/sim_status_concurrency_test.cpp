// Status passes on one market while other threads place, update and cancel
// its bets and move its book, a view takes the live market and then the
// store's bets lock, and a trading-engine path takes the store's three
// locks in order.
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "market/lock_hold.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "tests/sim/sim_fixture.h"

namespace {

class StatusThreads : public SimTest {
protected:
    static constexpr double kStart = 100000;
    const std::vector<std::string> keys{"11-0", "12-0", "13-0"};
    static constexpr double kPrices[] = {1.5, 2.0, 2.5, 3.0, 4.0};

    void SetUp() override
    {
        SimTest::SetUp();
        simTestWallet::set(kStart);
        makeMarket(kMarket, keys);
        bets = store(kMarket);
    }

    void operate(std::mt19937& random, int round)
    {
        const std::string& key = keys[random() % keys.size()];
        const double price = kPrices[random() % 5];
        switch (random() % 10) {
        case 0:
        case 1: pelkMarketServices::simulatedBetStatus(*bets); break;
        case 2: moveBook(random, kMarket, key, price, kPrices); break;
        case 3: cancel(1 + random() % 300); break;
        case 4:
        case 5: {
            auto tool = change(kMarket, 1 + random() % 300, price, 5);
            switch (round % 3) {
            case 0: tool->mUpdateNewPersistence = 0; break;
            case 1: tool->mUpdateNewPrice = kPrices[random() % 5]; break;
            default: tool->mUpdateNewSize = random() % 10; break;
            }
            pelkMarketServices::updateSimulatedBet(*tool);
            break;
        }
        default: {
            auto tool =
                instruction(kMarket, key, random() % 2, price, 1 + random() % 5, random() % 3);
            pelkMarketServices::placeSimulatedBet(*tool);
            break;
        }
        }
    }

    marketBets* bets = nullptr;
};

}  // namespace

TEST_F(StatusThreads, PassesUpdatesAndStoreReadersTogether)
{
    std::atomic<bool> stop{false};
    std::thread view([&] {
        double seen = 0;
        while (!stop.load()) {
            pelkMarket* live = client->marketFind("view", kMarket, 1, false);
            pelkLockHold store(live->bets->betsLock, "view");
            for (const auto& [id, bet] : live->bets->betsById)
                seen += bet->matchedSize;
            live->unlock();
        }
        EXPECT_GE(seen, 0);
    });
    std::thread engine([&] {
        double seen = 0;
        while (!stop.load()) {
            pelkLockHold store(bets->betsLock, "engine");
            pelkLockHold progress(bets->progressLock, "engine");
            pelkLockHold positions(bets->positionsLock, "engine");
            for (const auto& [time, id] : bets->matchesByTime)
                seen += static_cast<double>(id);
        }
        EXPECT_GE(seen, 0);
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t)
        workers.emplace_back([&, t] {
            std::mt19937 random(99 + t);
            for (int i = 0; i < 300; ++i)
                operate(random, i);
        });
    for (std::thread& worker : workers)
        worker.join();
    stop = true;
    view.join();
    engine.join();

    pelkMarketServices::simulatedBetStatus(*bets);
    const std::shared_ptr<simMarket> simulated = sim->findMarket(kMarket, 1);
    ASSERT_TRUE(simulated->calculatePosition());
    EXPECT_NEAR(wallet(), kStart + simulated->reservedLiability(), 1e-6);
    // Most bets meet one another here; the wallet came back to the reserve.
    EXPECT_NE(simulated->betFind(100), nullptr);
    // Every simulated bet has its record in the store (the store's lock is
    // taken after the simulator's, never around them).
    long long last = 0;
    while (simulated->betFind(last + 1))
        ++last;
    pelkLockHold store(bets->betsLock, "test");
    for (long long id = 1; id <= last; ++id)
        EXPECT_NE(bets->betsById.count(id), 0u) << id;
}
