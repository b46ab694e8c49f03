// Two windows polling the ladders of two markets while a book writer
// rewrites prices and raises freshPrices and the tools tick runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "market/bet_tools.h"
#include "market/market.h"
#include "tests/views/views_fixture.h"
#include "trading/tools_tick.h"
#include "views/market_views.h"

namespace {

// Runs four threads over two shared markets and expects each of the 50 ladder replies to be a good
// one. The test prepares both markets, starts a book writer and a tools ticker that loop until
// told to stop, then two pollers that make 25 requests each. Writer and ticker hold one market's
// lock at a time, while the pollers reach a market by its number through the view.
constexpr int kFirst = 7301;
constexpr int kSecond = 7302;

class LadderConcurrency : public ViewsTest {
protected:
    void TearDown() override
    {
        // The pause hook is global and outlives the test, so it is cleared before the base fixture
        // tears down.
        ovviews::ladderSleep = nullptr;
        ViewsTest::TearDown();
    }

    std::shared_ptr<pelkMarket> prepare(int number)
    {
        pelkMarket* market = follow(number);
        market->set_mName("Race");
        market->inPlayText = "true";
        market->numberOfWinners = 1;
        for (int r = 0; r < 3; ++r) {
            const std::string key = std::to_string(100 + r) + "-0";
            market->catalogueOrder[r] = key;
            market->displayOrder[r] = key;
            market->runners[key].selectionId.store(key);
            market->runners[key].name.store("Runner");
            market->ladders[static_cast<size_t>(r)].putRunner(key, "Runner", "");
            auto stop = std::make_shared<pelkBetTools>();
            stop->mSelectionId = key;
            stop->mStopLoss = true;
            stop->mStopLossPrice = 2.5;
            stop->mStopLossStake = 5;
            market->addTool(stop);
        }
        // Taken while the lock is still held; the shared pointer keeps the market alive for the
        // threads that lock it later.
        std::shared_ptr<pelkMarket> hold = market->keepAlive();
        market->unlock();
        return hold;
    }
};

TEST_F(LadderConcurrency, TwoWindowsBooksAndTheToolsTick)
{
    // Set before any thread starts, since both pollers share the hook. It ignores the length asked
    // for.
    ovviews::ladderSleep = [](int) { std::this_thread::sleep_for(std::chrono::microseconds(300)); };
    std::vector<std::shared_ptr<pelkMarket>> markets = {prepare(kFirst), prepare(kSecond)};
    std::atomic<bool> stop{false};

    std::thread books([&] {
        int round = 0;
        while (!stop.load()) {
            for (const auto& market : markets) {
                market->lock();
                for (auto& [key, runner] : market->runners) {
                    runner.backPrices.clear();
                    // The book was just cleared, so this is its one back price, which rbegin finds
                    // below: round 13 gives 2.06 with a size of 16.
                    runner.backPrices[2.0 + (round % 10) * 0.02] = 10 + round % 7;
                    runner.layPrices[2.5] = 5;
                    runner.bestBackPrice = runner.backPrices.rbegin()->first;
                    runner.set_mLastPriceMatched(runner.bestBackPrice);
                    runner.tradedVolume[2.2] = 100.0 * round;
                }
                market->freshPrices = true;
                market->unlock();
            }
            ++round;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread ticker([&] {
        while (!stop.load()) {
            for (const auto& market : markets) {
                market->lock();
                ovtrading::checkTools(market.get());
                market->unlock();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    auto window = [&](int number, std::atomic<int>& replies) {
        std::string tops[6] = {"1000", "1000", "1000", "1000", "1000", "1000"};
        std::string uniqueId = "w" + std::to_string(number);
        for (int i = 0; i < 25; ++i) {
            // The flag is false at i = 0, 5, 10, 15 and 20, and true on the other twenty passes.
            const std::string reply =
                ovviews::getLadderPrices(number, 1, 20, "H", tops, i % 5 != 0, uniqueId);
            if (reply.rfind("<OVR><ErrorCode>0</ErrorCode>", 0) == 0 && parses(reply))
                ++replies;
        }
    };
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    std::thread one(window, kFirst, std::ref(first));
    std::thread two(window, kSecond, std::ref(second));
    one.join();
    two.join();
    // Raised once both pollers are joined, so books and tools keep changing through every poll,
    // and before the next two joins, which would otherwise never return.
    stop = true;
    books.join();
    ticker.join();
    EXPECT_EQ(first.load(), 25);
    EXPECT_EQ(second.load(), 25);
    for (const auto& market : markets) {
        market->cancelTools();
    }
}

}  // namespace
