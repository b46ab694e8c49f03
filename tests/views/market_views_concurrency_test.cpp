// The market views while another thread deletes every followed market, as
// the logout does: the views hold references across their unlocked
// stretches, so no market is freed under them and every reply stays whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/views/views_fixture.h"
#include "views/market_views.h"

namespace {

class MarketViewsConcurrency : public ViewsTest {};

TEST_F(MarketViewsConcurrency, ViewsWhileMarketsAreDeleted)
{
    exchange.clock(R"({"freeze":)" + std::to_string(kNow) + "}");
    ovviews::marketInfoRetryPauseMs = 1;
    const std::string event = R"("eventType":{"id":"1"},"event":{"id":"900","name":"A v B"},)"
                              R"("description":{"rules":"r\r\n"},)"
                              R"("runners":[{"selectionId":11},{"selectionId":12}])";
    load(R"({"marketId":"1.901","catalogue":{"marketName":"Match Odds",)" + event + "}},"
         + R"({"marketId":"1.902","catalogue":{"marketName":"Correct Score",)" + event + "}}");

    std::atomic<bool> done{false};
    std::atomic<int> malformed{0};
    std::thread deleter([&] {
        while (!done) {
            while (pelkMarket* market = client->marketAt("test", 0)) {
                market->unlock("test");
                client->marketDelete(market);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (int i = 0; i < 5; ++i) {
        for (const std::string& reply :
             {ovviews::getEventMarketInfo(0, 901, 1, 1700, 900),
              ovviews::getMarketInfo("901", "1", false), ovviews::getMarketRunners("902", "1"),
              ovviews::getRunnerSilk("902", "1", "11-0")}) {
            if (!parses(reply))
                ++malformed;
        }
    }
    done = true;
    deleter.join();
    EXPECT_EQ(malformed.load(), 0);
}

}  // namespace
