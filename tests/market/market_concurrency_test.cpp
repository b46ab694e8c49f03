#include <gtest/gtest.h>

#include <atomic>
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
