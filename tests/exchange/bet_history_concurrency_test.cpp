// Lock order of the bet history on one store: the history (trading, and the
// simulator's fill in training mode) runs against a thread walking the
// in-progress list in the system order (betsLock, then progressLock, with
// betFind(progress)) and a thread bringing the store up to date from a book.
// A reversed order shows as a lock-order inversion under ThreadSanitizer
// and may hang the test.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "exchange/market_book.h"
#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"
#include "market/bet_in_progress.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_services.h"
#include "tests/exchange/client_fixture.h"

namespace {

constexpr int kRounds = 12;

// The simulator's order: the market lock, then the store's.
void simulatedFill(pelkMarket& market)
{
    pelkLockHold marketHold(market.marketLock);
    pelkLockHold betsHold(market.bets->betsLock);
    pelkBet* bet = market.betFind(9001, true);
    bet->status = 7;
    market.bets->matchesByTime.emplace(1, 9001);
}

class BetHistoryConcurrency : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        ASSERT_EQ(login(), 0);
        // Three bets matched and settled at the exchange.
        exchange.options(R"({"matching":false})");
        exchange.markets(
            R"({"load":[{"marketId":"1.500","book":{"runners":[{"selectionId":11},{"selectionId":12}]}}]})");
        for (int i = 0; i < 3; ++i)
            exchange.orders(
                R"({"place":{"marketId":"1.500","instructions":[{"orderType":"LIMIT","selectionId":11,)"
                R"("side":"BACK","limitOrder":{"size":10,"price":3.0,"persistenceType":"LAPSE"}}]}})");
        for (int i = 1; i <= 3; ++i)
            exchange.fill(R"({"betId":")" + std::to_string(300000000000 + i) + R"("})");
        exchange.settle(R"({"marketId":"1.500","winners":[11]})");

        market = std::make_shared<pelkMarket>(500, 1);
        market->runners["11-0"].selectionId.store("11-0");
        for (int i = 0; i < 4; ++i) {
            auto progress = std::make_unique<pelkBetsInProgress>(false);
            progress->active = true;
            progress->betId = 300000000001 + i;  // the last names no bet
            market->bets->addInProgress(progress.get());
            entries.push_back(std::move(progress));
        }

        // A book listing one of the settled bets and a bet of its own.
        const std::string text =
            R"({"marketId":"1.500","status":"OPEN","runners":[{"selectionId":11,"orders":[)"
            R"({"betId":"300000000002","status":"EXECUTION_COMPLETE","side":"BACK",)"
            R"("persistenceType":"LAPSE","placedDate":"2026-12-14T10:00:00.000Z","price":3.0,)"
            R"("size":10,"sizeMatched":10,"sizeRemaining":0},)"
            R"({"betId":"77","status":"EXECUTABLE","side":"LAY","persistenceType":"LAPSE",)"
            R"("placedDate":"2026-12-14T10:00:00.000Z","price":2.0,"size":4,"sizeMatched":0,)"
            R"("sizeRemaining":4}],"matches":[{"betId":"300000000002","side":"BACK","price":3.0,)"
            R"("size":10,"matchDate":"2026-12-14T10:00:01.000Z"}]}]})";
        pelkXMLDoc document;
        ASSERT_TRUE(document.parseJSONFromCString(text.c_str(), static_cast<long>(text.size())));
        pelkXMLNodeIterator members(document);
        ASSERT_TRUE(book.fromJson(members));
    }

    void TearDown() override
    {
        gBetSimulator = false;
        pelkMarketServices::installSimulatedBetHistory(nullptr);
        for (const auto& progress : entries)
            market->bets->removeInProgress(progress.get());
        market.reset();
        ClientTest::TearDown();
    }

    std::shared_ptr<pelkMarket> market;
    std::vector<std::unique_ptr<pelkBetsInProgress>> entries;
    ngMarketBook book;
};

TEST_F(BetHistoryConcurrency, HistoryAgainstInProgressWalkAndBetStatus)
{
    pelkMarketServices::installSimulatedBetHistory(simulatedFill);
    std::atomic<bool> done{false};
    std::atomic<long> walks{0};
    std::atomic<long> updates{0};

    std::thread walker([&] {
        marketBets& bets = *market->bets;
        while (!done || walks == 0) {
            pelkLockHold betsHold(bets.betsLock);
            pelkLockHold progressHold(bets.progressLock);
            for (pelkBetsInProgress* progress : bets.inProgress)
                bets.betFind(progress);
            ++walks;
        }
    });
    std::thread status([&] {
        marketBets& bets = *market->bets;
        while (!done || updates == 0) {
            {
                // The history closes the store; open it again so each pass
                // writes the bets.
                pelkLockHold hold(bets.betsLock);
                bets.marketStatus = 0;
            }
            pelkBetfairNg::applyBetStatus(bets, book);
            ++updates;
        }
    });

    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        gBetSimulator = round % 2 == 1;
        failures += client->getBetHistory(market.get()) != 0;
    }
    done = true;
    walker.join();
    status.join();

    EXPECT_EQ(failures, 0);
    EXPECT_GT(walks, 0);
    EXPECT_GT(updates, 0);
    EXPECT_EQ(market->marketLock.heldDepth(), 0);
    pelkLockHold hold(market->bets->betsLock);
    for (const auto& [time, id] : market->bets->matchesByTime)
        EXPECT_NE(market->bets->betsById.count(id), 0u) << id;
}

}  // namespace
