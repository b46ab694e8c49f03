// The base-thread information commands against a logout that begins while
// they wait for the base thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/base_handoff.h"
#include "tests/web/view_commands_fixture.h"
#include "web/parameter_check.h"

TEST_F(ViewCommandsTest, ALogoutBegunAfterTheHandOverIsSeenByTheMarkedCommandsOnly)
{
    // Hold the base thread, hand over two commands behind it, begin the
    // logout, then let the base thread go on.
    std::atomic<bool> release{false};
    OVBaseHandOff hold;
    hold.command = [&] {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    ASSERT_TRUE(gApp.handToBaseThread(&hold));
    webtest::Connection runners;
    webtest::Connection silk;
    runners.start();
    silk.start();
    runners.send(logintest::get("/getMarketRunners?Username=u&Market=125875153&Exchange=1"));
    silk.send(logintest::get("/getRunnerSilk?Exchange=1&Market=125875153&Runner=1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both handed over
    gApp.setLoggingOut(true);
    release.store(true);
    EXPECT_EQ(runners.reply(20000).body, OVRnotLoggedIn);
    const webtest::Reply reply = silk.reply(20000);
    EXPECT_EQ(reply.body, gApp.getRunnerSilk("125875153", "1", "1"));
    EXPECT_NE(reply.body, OVRnotLoggedIn);
    while (!hold.done.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    gApp.setLoggingOut(false);
}
