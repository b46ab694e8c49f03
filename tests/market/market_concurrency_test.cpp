#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "market/market.h"
#include "market/market_services.h"

namespace {

std::atomic<int> gPolls{0};

int countingPoll(pelkMarket&)
{
    gPolls.fetch_add(1);
    return -6;
}

}  // namespace

// getPrices runs without the market lock while the book poller changes the
// status under it: the closed-market test must not race that write.
TEST(MarketConcurrency, PriceRequestReadsTheStatusUnderTheMarketLock)
{
    pelkMarketServices::installExchange(nullptr, countingPoll, nullptr);
    {
        pelkMarket market(101, 1);
        std::atomic<bool> stop{false};
        std::thread poller([&] {
            for (int i = 0; !stop.load(); ++i) {
                market.lock("poller");
                market.statusCode = i % 2 == 0 ? pelkMarket::kStatusClosed : 0;
                market.unlock("poller");
            }
        });
        int closedAnswers = 0;
        for (int i = 0; i < 2000; ++i)
            closedAnswers += market.getPrices() == 0 ? 1 : 0;
        stop.store(true);
        poller.join();
        EXPECT_EQ(closedAnswers + gPolls.load(), 2000);
    }
    pelkMarketServices::uninstallAll();
}

// One thread looks instructions up and uses them under the market lock
// while another adds and cancels them: a pointer from a look-up must stay
// valid while the market lock is held (AddressSanitizer and
// ThreadSanitizer see a use after the delete otherwise).
TEST(MarketConcurrency, LookedUpToolsLiveWhileTheMarketLockIsHeld)
{
    pelkMarket market(102, 1);
    std::atomic<int> published{0};
    std::atomic<bool> stop{false};
    std::thread canceller([&] {
        for (int round = 0; round < 3000; ++round) {
            auto* tool = new pelkBetTools();
            tool->mSelectionId = "1-0";
            tool->mStake = 2;
            const int id = tool->mToolId;
            tool->mBetId = id;
            market.addTool(tool);
            published.store(id);
            if (round % 2 == 0)
                market.cancelSelectionTools("1-0");
            else
                market.cancelTools();
        }
        stop.store(true);
    });
    double seen = 0;
    while (!stop.load()) {
        const int id = published.load();
        market.lock("user");
        pelkBetTools* byKey = market.toolFind("L" + std::to_string(id));
        pelkBetTools* byBet = market.toolFindByBetId("T" + std::to_string(id));
        for (int i = 0; i < 50; ++i) {
            if (byKey != nullptr)
                seen += byKey->mStake + static_cast<double>(byKey->getKey().size());
            if (byBet != nullptr)
                seen += byBet->mStake;
        }
        market.unlock("user");
    }
    canceller.join();
    EXPECT_GE(seen, 0);
    EXPECT_TRUE(market.tools.empty());
}
