// The remembered market and the navigation state while markets come and go
// and other threads read and rewrite them: no deadlock, no race, and the
// current market is always one the caller may use.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "tests/support/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(NavigationConcurrency, SetAndReadWhileMarketsComeAndGo)
{
    TempHome home;
    std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;

    threads.emplace_back([&] {  // the cache: markets built, closed and deleted
        for (int round = 0; !stop.load(); ++round) {
            pelkMarket* market = client->marketFind("cache", 1 + round % 3, 1, true);
            if (!market)
                continue;
            market->statusCode = round % 4 == 0 ? 2 : 0;
            market->eventTypeId = 7;
            if (round % 5 == 0)
                client->marketDelete(market);  // takes it out under its lock
            market->unlock();
        }
    });
    threads.emplace_back([&] {  // the browser setting the market
        for (int round = 0; !stop.load(); ++round) {
            const std::string number = std::to_string(1 + round % 3);
            const std::string reply = gApp.setInitialMarket("me", number, "1", "9", "m" + number);
            EXPECT_EQ(reply.rfind("<OVR><ErrorCode>0</ErrorCode>", 0), 0u);
        }
    });
    threads.emplace_back([&] {  // a price worker using the current market
        while (!stop.load()) {
            std::shared_ptr<pelkMarket> current;
            {
                std::lock_guard hold(gApp.mCurrentMarketMutex);
                current = gApp.mCurrentMarket;
            }
            if (current) {
                current->lock();
                EXPECT_GE(current->marketId, 1);
                current->unlock();
            }
        }
    });
    threads.emplace_back([&] {  // menu commands and page reloads
        for (int round = 0; !stop.load(); ++round) {
            gApp.setActiveMenu("allsports");
            gApp.clearSubMenus();
            gApp.pushSubMenu("<subMenu>" + std::to_string(round) + "</subMenu>");
            gApp.setLastMenu("<sport/>");
            gApp.setMenuParentEvent("0");
            EXPECT_EQ(gApp.getInitialMarket().rfind("<OVR><ErrorCode>-1</ErrorCode>", 0), 0u);
            (void)gApp.getSubMenus();
            gApp.clearInitialMarket();
        }
    });

    std::this_thread::sleep_for(std::chrono::seconds(1));
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
}

}  // namespace
