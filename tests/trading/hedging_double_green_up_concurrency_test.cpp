// Two green-ups of one runner waiting at once (a double click, or two
// browser tabs): when the cancellation completes, both waits end with the
// same positions, so only one of them may queue the hedge; the other would
// double the stake and leave the runner unlevelled the other way.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "trading/market_hedge_bet.h"
#include "tests/trading/placement_fixture.h"

namespace placement_test {
namespace {

const std::string kInProgress = "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Market has "
                                "Bets-In-Progress.  Hedge bet not placed.</ErrorText></OVR>";
const std::string kMarketInProgress = "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Market has "
                                      "Bets-In-Progress. Cannot hedge market.</ErrorText></OVR>";

std::atomic<int> gWaiters{0};

// Counts each waiting thread once, then pauses briefly.
void countingPause()
{
    thread_local bool counted = false;
    if (!counted) {
        counted = true;
        ++gWaiters;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class HedgingDoubleGreenUpThreads : public PlacementTest {
protected:
    void SetUp() override
    {
        PlacementTest::SetUp();
        gWaiters = 0;
        ovtrading::hedgeWaitPause = &countingPause;
    }
    void TearDown() override
    {
        ovtrading::hedgeWaitPause = nullptr;
        PlacementTest::TearDown();
    }

    // Both commands are in their waits before the cancellation completes.
    void completeOnceBothWait(std::thread& first, std::thread& second)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (gWaiters.load() < 2 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(gWaiters.load(), 2);
        tick();
        completeCancellations(false);
        first.join();
        second.join();
    }

    int hedgesQueued(const std::string& selection)
    {
        int count = 0;
        for (const auto& tool : tools())
            if (tool->mPlacePending && tool->mSelectionId == selection)
                ++count;
        return count;
    }
};

TEST_F(HedgingDoubleGreenUpThreads, TwoGreenUpsOfOneRunnerQueueOneHedge)
{
    bet(1, 3, 0, "11-0", 4.0, 10, 10);
    bet(2, 4, 0, "11-0", 4.0, 10);
    runner("11-0").mLastPriceMatched.store(3.0);

    std::string first;
    std::string second;
    std::thread a(
        [&] { first = ovtrading::hedgedBetRunner(kMarketText, "1", "11-0", "", false, false); });
    std::thread b(
        [&] { second = ovtrading::hedgedBetRunner(kMarketText, "1", "11-0", "", false, false); });
    completeOnceBothWait(a, b);

    EXPECT_EQ(hedgesQueued("11-0"), 1);
    EXPECT_TRUE((first == kOk && second == kInProgress) || (first == kInProgress && second == kOk))
        << first << " / " << second;
}

TEST_F(HedgingDoubleGreenUpThreads, MarketHedgeAndRunnerGreenUpWaitingAtOnceQueueOneSide)
{
    bet(1, 3, 0, "11-0", 4.0, 10, 10);
    bet(2, 4, 0, "11-0", 4.0, 10);
    runner("11-0").mLastPriceMatched.store(3.0);
    const std::vector<MarketHedgeBet> list{{kMarket, 1, "11-0", "lay", 3.0, 13.33}};

    std::string runnerReply;
    std::string marketReply;
    std::thread a([&] {
        runnerReply = ovtrading::hedgedBetRunner(kMarketText, "1", "11-0", "", false, false);
    });
    std::thread b([&] { marketReply = ovtrading::hedgeMarket(kMarketText, "1", list); });
    completeOnceBothWait(a, b);

    EXPECT_EQ(hedgesQueued("11-0"), 1);
    EXPECT_TRUE((runnerReply == kOk && marketReply == kMarketInProgress)
                || (runnerReply == kInProgress && marketReply == kOk))
        << runnerReply << " / " << marketReply;
}

}  // namespace
}  // namespace placement_test
