// Two runners greened up at once while the tools tick sends their
// cancellations and another connection keeps placing bets: the waits hold
// no lock, so the tick and the other commands get through, and each hedge
// is worked out from the fills that came in during its wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/trading/placement_fixture.h"

namespace placement_test {
namespace {

void shortPause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

class HedgingThreads : public PlacementTest {
protected:
    void SetUp() override
    {
        PlacementTest::SetUp();
        ovtrading::hedgeWaitPause = &shortPause;
    }
    void TearDown() override
    {
        ovtrading::hedgeWaitPause = nullptr;
        PlacementTest::TearDown();
    }
};

TEST_F(HedgingThreads, WaitsLetTheTickAndOtherCommandsThrough)
{
    bet(1, 3, 0, "11-0", 4.0, 10, 10);
    bet(2, 4, 0, "11-0", 4.0, 10);
    bet(3, 5, 1, "22-0", 3.0, 5, 2);
    runner("11-0").mLastPriceMatched.store(3.0);
    runner("22-0").mLastPriceMatched.store(3.0);

    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        while (!stop.load()) {
            tick();
            completeCancellations(true);
            takeAll(OVOrderRing::place);  // the ring never fills
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::atomic<int> placed{0};
    std::thread placer([&] {
        for (int i = 0; i < 40; ++i)
            placed += betRunner("33-0", i % 2 == 0 ? "back" : "lay", "5.0", "4") == kOk ? 1 : 0;
    });
    std::thread scroller([&] {
        for (int i = 0; i < 40; ++i)
            ovtrading::hedgeScrollRunner(kMarketText, "1", "r_0_33", "5.0",
                                         i % 2 == 0 ? "left" : "up");
    });
    std::string first;
    std::string second;
    std::thread hedgeFirst(
        [&] { first = ovtrading::hedgedBetRunner(kMarketText, "1", "11-0", "", false, false); });
    std::thread hedgeSecond(
        [&] { second = ovtrading::hedgedBetRunner(kMarketText, "1", "22-0", "", false, false); });
    hedgeFirst.join();
    hedgeSecond.join();
    placer.join();
    scroller.join();
    stop = true;
    ticker.join();

    EXPECT_EQ(first, kOk);
    EXPECT_EQ(second, kOk);
    EXPECT_EQ(placed.load(), 40);
    double firstStake = 0;
    double secondStake = 0;
    int secondSide = -1;
    for (const auto& tool : tools()) {
        if (!tool->mPlacePending && tool->mPlaceRequested == 0)
            continue;
        if (tool->mSelectionId == "11-0")
            firstStake = tool->mStake;
        if (tool->mSelectionId == "22-0") {
            secondStake = tool->mStake;
            secondSide = tool->mSide;
        }
    }
    // 11-0: two backs of 10 at 4.0, levelled by a lay of 80 / 3.
    EXPECT_DOUBLE_EQ(firstStake, 26.67);
    // 22-0: a lay of 2 at 3.0 matched, levelled by a back of 6 / 3.
    EXPECT_DOUBLE_EQ(secondStake, 2.0);
    EXPECT_EQ(secondSide, 0);
}

}  // namespace
}  // namespace placement_test
