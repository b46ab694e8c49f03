// One thread steps a market's instructions as the tools tick does while
// another delivers results as a sender does, both under the market lock and
// its lock set: timed bets and fill-or-kills fall due meanwhile, and each
// request is queued exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "tests/trading/trading_fixture.h"

using namespace trading_test;

TEST_F(TradingTest, StepsAndResultsTogetherQueueEachRequestOnce)
{
    constexpr int kTools = 60;
    std::vector<std::shared_ptr<pelkBetTools>> made;
    for (int i = 0; i < kTools; ++i) {
        auto tool = attach();
        tool->mTimedBet = true;
        tool->mTimerTime = kT + 1 + i % 5;
        tool->mPlaceRequested = 1;
        tool->mFillOrKill = true;
        tool->mFillOrKillSeconds = 2;
        made.push_back(tool);
    }

    std::atomic<bool> done{false};
    std::thread tick([&] {
        while (!done.load()) {
            market.lock();
            {
                OVStoreLocks locks(market);
                for (std::size_t i = 0; i < market.tools.size(); ++i)
                    market.tools[i]->processNextStage(&market, 0);
            }
            market.unlock();
            std::this_thread::yield();
        }
    });

    std::map<pelkBetTools*, int> placements;
    std::map<pelkBetTools*, int> cancellations;
    long long nextBetId = 1000;
    const auto deliverAll = [&](OVOrderRing ring) {
        for (const auto& tool : takeAll(ring)) {
            market.lock();
            {
                OVStoreLocks locks(market);
                if (ring == OVOrderRing::place) {
                    ++placements[tool.get()];
                    tool->mPlaceStatus = pelkOrderStatus::done;
                    tool->mPlacedBetId = ++nextBetId;
                    tool->mPlacedTime = pelkClock::now();
                    tool->processAPIResult(pelkBetTools::placement);
                } else {
                    ++cancellations[tool.get()];
                    tool->mCancelStatus = pelkOrderStatus::done;
                    for (std::size_t i = 0; i < tool->mCancelBetIds.size(); ++i) {
                        tool->mLastSizeCancelled = 1;
                        tool->processAPIResult(pelkBetTools::cancellation);
                    }
                }
                // A result's own step, as an update result takes it.
                tool->processAPIResult(pelkBetTools::update);
            }
            market.unlock();
        }
    };
    const auto allFinished = [&] {
        market.lock();
        bool finished = true;
        {
            OVStoreLocks locks(market);
            for (const auto& tool : made)
                finished = finished && tool->mFinished;
        }
        market.unlock();
        return finished;
    };
    // The clock moves on while both run; then both go on until every
    // instruction is through (bounded by a monotonic limit).
    for (int second = 1; second <= 8; ++second) {
        clock.set(kT + second);
        for (int pass = 0; pass < 20; ++pass) {
            deliverAll(OVOrderRing::place);
            deliverAll(OVOrderRing::cancel);
            std::this_thread::yield();
        }
    }
    const int64_t limit = pelkClock::monotonicMilliseconds() + 30'000;
    for (time_t second = 9; !allFinished() && pelkClock::monotonicMilliseconds() < limit;
         ++second) {
        clock.set(kT + second);
        deliverAll(OVOrderRing::place);
        deliverAll(OVOrderRing::cancel);
        std::this_thread::yield();
    }
    done = true;
    tick.join();
    deliverAll(OVOrderRing::place);
    deliverAll(OVOrderRing::cancel);

    for (const auto& tool : made) {
        EXPECT_EQ(placements[tool.get()], 1);
        EXPECT_EQ(cancellations[tool.get()], 1);
        EXPECT_EQ(tool->mPlaceCount, 1);
        EXPECT_EQ(tool->mCancelCount, 1);
    }
    EXPECT_EQ(runs(OVOrderRing::place), kTools);
    EXPECT_EQ(runs(OVOrderRing::cancel), kTools);
}
