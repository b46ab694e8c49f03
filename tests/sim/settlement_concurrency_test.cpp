// A market closes while status passes, placements and a view run on it:
// the exchange client's history request settles it. Each round ends in
// bounded time (no lock-order deadlock between the pass and settlement),
// the store then holds only settled records, readers never see it half
// settled, and the wallet moves by exactly the market's result.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "market/lock_hold.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "tests/sim/sim_fixture.h"

namespace {

constexpr int kRounds = 12;
constexpr auto kRoundLimit = std::chrono::seconds(30);

class SettlementThreads : public SimTest {
protected:
    static constexpr double kStart = 100000;
    const std::vector<std::string> keys{"11-0", "12-0", "13-0"};

    void SetUp() override
    {
        SimTest::SetUp();
        simTestWallet::set(kStart);
        gBetSimulator = true;
    }

    void TearDown() override
    {
        gBetSimulator = false;
        SimTest::TearDown();
    }

    // A market with a matched back, a matched lay and waiting bets that
    // trades will fill during the round.
    void open(int id)
    {
        makeMarket(id, keys);
        setBook(id, "11-0", {{3.0, 100}}, {});
        place(id, "11-0", kBack, 2.98, 2);
        setBook(id, "12-0", {}, {{3.0, 100}});
        place(id, "12-0", kLay, 3.05, 2);
        setBook(id, "13-0", {}, {});
        place(id, "13-0", kBack, 4.0, 3);
        place(id, "13-0", kLay, 2.0, 3);
    }

    // The book trades a little more at every price the bets wait at.
    void trade(int id, std::mt19937& random)
    {
        pelkMarket* live = client->marketFind("book", id, 1, false);
        if (!live)
            return;
        pelkRunners& runner = live->runners.at(keys[random() % keys.size()]);
        for (const double price : {2.0, 3.0, 4.0})
            runner.tradedVolume[price] += 0.5;
        live->unlock();
    }

    // The poller's closing book, then the history request of the keep-alive
    // worker, through the exchange client in training mode; a second request
    // at once on another thread pays nothing more.
    void closeAndSettle(int id)
    {
        pelkMarket* live = client->marketFind("close", id, 1, false);
        ASSERT_NE(live, nullptr);
        live->statusCode = pelkMarket::kStatusClosed;
        live->runners.at("13-0").winner = true;
        live->unlock();
        std::thread again([&] { EXPECT_EQ(client->getBetHistory(live), 0); });
        EXPECT_EQ(client->getBetHistory(live), 0);
        again.join();
    }

    // Readers see the store before or after settlement, never in between.
    static void look(marketBets& bets, long& mixed)
    {
        pelkLockHold store(bets.betsLock, "view");
        pelkLockHold progress(bets.progressLock, "view");
        int settled = 0;
        for (const auto& [id, bet] : bets.betsById)
            settled += bet->status == 7;
        if (settled != 0 && settled != static_cast<int>(bets.betsById.size()))
            ++mixed;
    }
};

}  // namespace

TEST_F(SettlementThreads, PassAndSettlementOnAClosingMarket)
{
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const int id = kMarket + 100 + round;
        const double before = wallet();
        open(id);
        marketBets* bets = store(id);
        ASSERT_NE(bets, nullptr);

        auto run = std::async(std::launch::async, [&] {
            std::atomic<bool> settled{false};
            std::atomic<long> mixed{0};
            std::thread passes([&] {
                std::mt19937 random(7 + round);
                // Passes go on for a while after settlement too.
                for (int i = 0; i < 40 || !settled; ++i) {
                    trade(id, random);
                    pelkMarketServices::simulatedBetStatus(*bets);
                }
            });
            std::thread placements([&] {
                std::mt19937 random(11 + round);
                for (int i = 0; i < 20; ++i) {
                    auto tool = instruction(id, keys[random() % 3], random() % 2, 3.0, 1);
                    pelkMarketServices::placeSimulatedBet(*tool);
                }
            });
            std::thread view([&] {
                long local = 0;
                while (!settled)
                    look(*bets, local);
                look(*bets, local);
                mixed += local;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
            closeAndSettle(id);
            settled = true;
            passes.join();
            placements.join();
            view.join();
            return mixed.load();
        });
        if (run.wait_for(kRoundLimit) != std::future_status::ready) {
            std::fprintf(stderr, "round %d did not end: a lock-order deadlock\n", round);
            std::_Exit(1);
        }
        EXPECT_EQ(run.get(), 0) << "a reader saw the store half settled";

        // Only settled records; the wallet moved by their profits alone.
        double result = 0;
        {
            pelkLockHold store(bets->betsLock, "test");
            EXPECT_FALSE(bets->betsById.empty());
            for (const auto& [betId, bet] : bets->betsById) {
                EXPECT_EQ(bet->status, 7) << betId;
                EXPECT_GT(bet->matchedSize, 0) << betId;
                result += bet->settledProfit;
            }
        }
        EXPECT_EQ(sim->findMarket(id, 1)->reservedLiability(), 0);
        EXPECT_NEAR(wallet(), before + result, 1e-6);
        pelkMarket* live = client->marketFind("test", id, 1, false);
        ASSERT_NE(live, nullptr);
        EXPECT_TRUE(live->betHistoryComplete);
        live->unlock();
    }
}
