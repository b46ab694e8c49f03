// A market's runner order is one array that a book copy empties and fills
// again, so a poll that walked it outside the market lock would read freed
// storage: here books that shrink to nothing (suspended, or listing no
// runner the market knows) and grow back to every runner are copied while
// two windows poll the market's ladders, grid and bets. Run under
// ThreadSanitizer and AddressSanitizer: no report, every reply whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "exchange/betfair_ng.h"
#include "exchange/market_book.h"
#include "market/market.h"
#include "tests/views/views_fixture.h"
#include "views/market_views.h"

namespace {

constexpr int kMarket = 7311;
constexpr int kRunners = 12;

std::string keyOf(int r) { return std::to_string(100 + r) + "-0"; }

// A book of the first `count` runners, listed last first, with one the
// market does not know among them.
ngMarketBook bookOf(int count, bool suspended, int round)
{
    ngMarketBook book;
    book.marketId = "1." + std::to_string(kMarket);
    book.status = suspended ? "SUSPENDED" : "OPEN";
    book.numberOfWinners = 1;
    for (int r = count - 1; r >= 0; --r) {
        ngRunner runner;
        runner.selectionId = 100 + r;
        runner.status = "ACTIVE";
        runner.lastPriceTraded = 2.0 + 0.02 * ((round + r) % 9);
        runner.ex.availableToBack.push_back({true, runner.lastPriceTraded, 10.0 + round % 5});
        runner.ex.availableToLay.push_back({true, runner.lastPriceTraded + 0.02, 12.0});
        book.runners.push_back(std::move(runner));
        if (r == count / 2) {
            ngRunner stranger;
            stranger.selectionId = 999;
            stranger.status = "ACTIVE";
            book.runners.push_back(std::move(stranger));
        }
    }
    return book;
}

class RunnerOrdersConcurrency : public ViewsTest {
protected:
    void TearDown() override
    {
        ovviews::ladderSleep = nullptr;
        ViewsTest::TearDown();
    }

    std::shared_ptr<pelkMarket> prepare()
    {
        pelkMarket* market = follow(kMarket);
        market->set_mName("Race");
        market->inPlayText = "true";
        market->numberOfWinners = 1;
        for (int r = 0; r < kRunners; ++r) {
            const std::string key = keyOf(r);
            market->catalogueOrder[r] = key;
            market->displayOrder[r] = key;
            market->runners[key].selectionId.store(key);
            market->runners[key].name.store("Runner " + std::to_string(r));
            if (r < 6)
                market->ladders[static_cast<size_t>(r)].putRunner(key, "Runner", "");
        }
        std::shared_ptr<pelkMarket> hold = market->keepAlive();
        market->unlock();
        return hold;
    }
};

TEST_F(RunnerOrdersConcurrency, BooksRefillTheOrderWhilePollsWalkIt)
{
    ovviews::ladderSleep = [](int) { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
    const std::shared_ptr<pelkMarket> market = prepare();
    std::atomic<bool> stop{false};

    std::thread books([&] {
        for (int round = 0; !stop.load(); ++round) {
            // 12, 11, ... 0 runners, then all of them again; every fifth book
            // suspended (it empties the catalogue order and fills nothing).
            const int count = kRunners - round % (kRunners + 1);
            pelkBetfairNg::copyMarketBook(*market, bookOf(count, round % 5 == 4, round), true);
            market->lock();
            market->freshPrices = true;
            market->unlock();
            std::this_thread::yield();
        }
    });

    std::atomic<int> whole{0};
    auto window = [&](int w) {
        std::string tops[6] = {"1000", "1000", "1000", "1000", "1000", "1000"};
        std::string uniqueId = "w" + std::to_string(w);
        for (int i = 0; i < 30; ++i) {
            const bool delta = i % 4 != 0;
            std::string reply =
                w == 0 ? ovviews::getLadderPrices(kMarket, 1, 20, "H", tops, delta, uniqueId)
                       : ovviews::getMarketPrices(std::to_string(kMarket), "1", delta, uniqueId);
            if (reply.rfind("<OVR><ErrorCode>0</ErrorCode>", 0) == 0 && parses(reply))
                ++whole;
            if (w == 1 && parses(ovviews::getBets(std::to_string(kMarket), "1", nullptr)))
                ++whole;
        }
    };
    std::thread one(window, 0);
    std::thread two(window, 1);
    one.join();
    two.join();
    stop = true;
    books.join();
    EXPECT_EQ(whole.load(), 30 + 2 * 30);
}

}  // namespace
