// The active-bet maps refreshed and listed from two threads at once: the
// base thread's markets list and a connection thread's account status.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundation/clock.h"
#include "tests/views/views_fixture.h"
#include "views/market_views.h"

namespace {

class ActiveBetsConcurrency : public ViewsTest {};

TEST_F(ActiveBetsConcurrency, RefreshesAndAccountStatusFromTwoThreads)
{
    for (int m = 0; m < 3; ++m) {
        const std::string id = "1.50" + std::to_string(m);
        load(R"({"marketId":")" + id + R"(","catalogue":{"marketName":"M)" + std::to_string(m)
             + R"("},"book":{"runners":[{"selectionId":11}]}})");
        exchange.orders(
            R"({"place":{"marketId":")" + id
            + R"(","instructions":[{"orderType":"LIMIT","selectionId":11,)"
              R"("side":"BACK","limitOrder":{"size":2,"price":50,"persistenceType":"LAPSE"}}]}})");
    }
    std::atomic<bool> wrong{false};
    auto run = [&](bool status) {
        for (int i = 0; i < 20; ++i) {
            // Every pass past the interval refreshes: the maps are cleared
            // and refilled while the other thread lists them.
            pelkClock::freezeAtSeconds(kNow + 200 * (i + 1));
            const std::string reply =
                status ? ovviews::getAccountStatus() : ovviews::getActiveBetMarkets();
            if (status ? reply.find("<activeMarkets>3</activeMarkets>") == std::string::npos
                       : reply.find("M2 ") == std::string::npos)
                wrong = true;
        }
    };
    std::thread a(run, false);
    std::thread b(run, true);
    a.join();
    b.join();
    EXPECT_FALSE(wrong.load());
}

}  // namespace
