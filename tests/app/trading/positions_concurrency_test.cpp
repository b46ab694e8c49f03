// The client's bet-status update inserts bets under betsLock without the
// market lock while the tools tick and the positions run under it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/app/trading/trading_fixture.h"

using namespace trading_test;

// Three threads share one market. The inserter adds 2000 bets holding the store's lock alone,
// while the other two take the market lock in turn, one to tick the tools and one to calculate
// positions, until the inserter sets done. The totals are compared only after all three have
// joined.
TEST_F(TradingTest, PositionsAndTicksBesideBetInserts)
{
    market.runners["2-0"].selectionId.store("2-0");
    for (int i = 0; i < 20; ++i) {
        auto tool = wantPlacement(i % 2 ? "1-0" : "2-0");
        tool->mInProgress.active = true;
        tool->mInProgress.deadline = kT + 100;
        tool->mInProgress.selectionId = tool->mSelectionId;
        tool->mInProgress.price = 3.0;
        tool->mInProgress.size = 10;
        market.bets->addInProgress(&tool->mInProgress);
    }

    std::atomic<bool> done{false};
    std::thread inserter([&] {
        for (long long id = 1; id <= 2000; ++id) {
            marketBets& store = *market.bets;
            // Held from creation to the last field, so a reader under the same lock cannot meet a
            // half-filled bet.
            store.lock();
            pelkBet& bet = *store.betCreate(id);
            bet.selectionId = id % 2 ? "1-0" : "2-0";
            bet.betType = static_cast<int>(id % 3 == 0);
            bet.price = 3.0;
            bet.size = 10;
            bet.averagePriceMatched = 3.0;
            bet.matchedSize = static_cast<double>(id % 7);
            bet.status = 3;
            store.unlock();
        }
        done = true;
    });
    const auto worker = [&](bool ticks) {
        while (!done.load()) {
            market.lock();
            if (ticks)
                gApp.checkTools(&market);
            else
                gApp.calculatePositions(&market, false);
            market.unlock();
            takeAll(OVOrderRing::place);
        }
    };
    std::thread ticker(worker, true);
    std::thread positions(worker, false);
    inserter.join();
    ticker.join();
    positions.join();

    // Calculated once more because the positions thread's last pass may have begun before the
    // final inserts.
    market.lock();
    gApp.calculatePositions(&market, true);
    market.unlock();
    double back = 0;
    double lay = 0;
    // Every third id is a lay, with id % 7 matched: the lays come to 1998 and the backs to 4002.
    for (long long id = 1; id <= 2000; ++id)
        (id % 3 == 0 ? lay : back) += static_cast<double>(id % 7);
    EXPECT_DOUBLE_EQ(market.totalBackStake, back);
    EXPECT_DOUBLE_EQ(market.totalLayStake, lay);
}
