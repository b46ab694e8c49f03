// The navigation menu read through the application starts the worker
// watchdog when its last pass is stale (over 4000 ms on the client's clock)
// and leaves a fresh one alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/app_globals.h"
#include "app/workers.h"
#include "exchange/ng_clock.h"
#include "tests/views/views_fixture.h"

namespace {

using MenuWatchdog = ViewsTest;

TEST_F(MenuWatchdog, StaleWatchdogIsStartedFreshOneIsNot)
{
    exchange.menu(R"({"menu":{"id":0,"name":"ROOT","type":"GROUP","children":[)"
                  R"({"id":2,"name":"Tennis","type":"EVENT_TYPE","children":[]}]}})");
    const auto now = static_cast<int64_t>(ngClock::nowMilliseconds());
    std::string root;

    gWatchdogLastRun.store(now - 3900);
    gApp.getMenu(root);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(runningWatchdogs(), 0);
    EXPECT_EQ(gWatchdogLastRun.load(), now - 3900);

    gWatchdogLastRun.store(now - 4100);
    gApp.getMenu(root);
    // The new watchdog stamps its first pass on the client's clock.
    for (int i = 0; i < 500 && gWatchdogLastRun.load() == now - 4100; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(gWatchdogLastRun.load(), now);
    EXPECT_EQ(runningWatchdogs(), 1);
}

}  // namespace
