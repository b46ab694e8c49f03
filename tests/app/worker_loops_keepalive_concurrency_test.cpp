// Slot 13: keep-alive, bet history of closed markets, pruning and the menu.
#include "tests/app/login_fixture.h"
#include "tests/app/worker_loops_fixture.h"
#include "tests/support/capture_stdout.h"

using namespace workers_test;
using loops_test::idle;

namespace {

std::atomic<int> gMenus{0};
void countMenu() { gMenus.fetch_add(1); }

// Guards gReports: the hook appends on the loop's thread while the test reads on its own.
std::mutex gReportsLock;
std::vector<int> gReports;
void recordReport(pelkMarket* market)
{
    std::lock_guard hold(gReportsLock);
    gReports.push_back(market->marketId);
}

}  // namespace

class KeepAliveLoopTest : public LoopsTest {
protected:
    // A market on the closed list that closed `age` seconds ago, its
    // winner flagged.
    std::shared_ptr<pelkMarket> closedMarket(int number, time_t age)
    {
        // This shared pointer keeps the market alive between its removal from the cache and its
        // arrival on the closed list.
        std::shared_ptr<pelkMarket> m = cacheMarket(number);
        {
            std::lock_guard hold(m->marketLock);
            m->statusCode = pelkMarket::kStatusClosed;
            m->statusChangedAt = pelkClock::now() - age;
            m->runners["11-0"].winner = true;
        }
        client->marketRemove(m.get());
        client->closedMarketList().marketAppend(m);
        return m;
    }

    std::vector<std::string> clearedRequests()
    {
        std::vector<std::string> found;
        // The total is read once, so requests that arrive during the walk are left for the next
        // call. Requests are numbered from 1.
        const int total = exchange.stat("requests");
        for (int n = 1; n <= total; ++n) {
            const std::string raw = exchange.request(n);
            if (raw.find("listClearedOrders") != std::string::npos)
                found.push_back(raw);
        }
        return found;
    }
};

TEST_F(KeepAliveLoopTest, OneKeepAliveRoundOnceItIsDue)
{
    runWatched(&OVApp::APIgetBetHistoryLoop, 13);
    idle(1.5);
    EXPECT_EQ(count("keepAlive"), 0) << "not due yet";
    // Moves the client clock to 600,000 ms, ten minutes, which makes the keep-alive due without
    // waiting for it.
    clock.set(600'000);
    // The trading key's call and its training-key follower, then nothing.
    ASSERT_TRUE(waitFor([&] { return count("keepAlive") >= 2; }, 5));
    // Gives the loop time for further passes; a repeated round would push the count above 2.
    idle(2.5);
    EXPECT_EQ(count("keepAlive"), 2);
}

TEST_F(KeepAliveLoopTest, HistoryIsReadOnceBetweenAMinuteAndTenMinutes)
{
    ovWorkerServices::installSettlementReport(recordReport);
    // Of the ages 30, 61 and 600 s only 61 lies inside the window: 30 is too early, and 600 is
    // already out because the upper edge does not count.
    closedMarket(1301, 30);
    market = closedMarket(1302, 61);
    closedMarket(1303, 600);
    // Capturing starts before the loop does, so that its first lines are not lost.
    CaptureStdout output;
    runWatched(&OVApp::APIgetBetHistoryLoop, 13);
    ASSERT_TRUE(waitFor([&] { return clearedRequests().size() >= 1; }, 8));
    // A second read of 1302, or a late read of one of the other two, would show up in this extra
    // second.
    idle(1.0);
    const std::string printed = output.finish();
    const std::vector<std::string> cleared = clearedRequests();
    // Has to be an ASSERT, because the next check indexes the first element.
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_NE(cleared[0].find("1.1302"), std::string::npos);
    EXPECT_NE(printed.find("Called getBetHistory for market : 1302 status: 2\n"
                           "status: 0 time is  : "),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Preparing a closed market stats HTML for market: 1302"
                           " which is CLOSED status: 2\ntime is > 60 : "),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("1301"), std::string::npos);
    EXPECT_EQ(printed.find("1303"), std::string::npos);
    std::lock_guard hold(gReportsLock);
    EXPECT_EQ(gReports, std::vector<int>{1302});
}

TEST_F(KeepAliveLoopTest, ClosedListIsPrunedEveryPass)
{
    market = closedMarket(1304, 0);
    // Puts the closing time one second beyond the keeping time. No loop runs yet, so this is done
    // without the market lock.
    market->closedAt = pelkClock::now() - closedMarkets::kKeepSeconds - 1;
    runWatched(&OVApp::APIgetBetHistoryLoop, 13);
    EXPECT_TRUE(waitFor([&] { return closedCount() == 0; }, 3));
}

TEST_F(KeepAliveLoopTest, MenuOnTheFirstPassThenEveryFiveMinutesOfTheClientClock)
{
    ovWorkerServices::installMenuBuild(countMenu);
    runWatched(&OVApp::APIgetBetHistoryLoop, 13);
    ASSERT_TRUE(waitFor([] { return gMenus.load() == 1; }, 3));
    // The first build came at about 0 s on the client clock, so the passes in this pause must not
    // build again.
    idle(2.5);
    EXPECT_EQ(gMenus.load(), 1);
    // 301,000 ms is one second past five minutes, so the next pass builds the menu a second time
    // and the passes after it do not.
    clock.set(301'000);
    ASSERT_TRUE(waitFor([] { return gMenus.load() == 2; }, 4));
    idle(2.5);
    EXPECT_EQ(gMenus.load(), 2);
}

TEST_F(KeepAliveLoopTest, FailedHistoryReadEndsTheLoop)
{
    // The fault is set for 1000 requests, so repeated attempts fail as well. No logout is asked
    // for, so the loop's return comes from the failed read.
    exchange.faults(R"({"op":"listClearedOrders","kind":"status","times":1000})");
    closedMarket(1305, 61);
    runWatched(&OVApp::APIgetBetHistoryLoop, 13);
    EXPECT_TRUE(waitFor([&] { return ended.load(); }, 10));
}

// The refusal's logout runs through the application, so this case logs in
// through it.
class KeepAliveRefusalTest : public LoginTest {};

TEST_F(KeepAliveRefusalTest, RefusedSessionLogsTheApplicationOut)
{
    ASSERT_EQ(login_test::element(login(), "loginStatus"), "loggedin");
    // The refusal is set up before the clock moves, so that the first keep-alive to fall due
    // already meets it. The test starts no loop itself; slot 13 runs because of the application's
    // login.
    exchange.session(R"({"keep_alive":"NO_SESSION"})");
    clock.set(600'000);
    ASSERT_TRUE(waitFor([] { return gApp.isLoggedIn() == "false"; }, 15));
    // Being logged out is not enough: every slot's handle must be empty too, read under the mutex
    // that guards the handles.
    EXPECT_TRUE(waitFor(
        [] {
            std::lock_guard hold(gWatchdogMutex);
            for (const auto& handle : gThreadIds)
                if (handle)
                    return false;
            return true;
        },
        10));
    EXPECT_TRUE(waitFor([] { return threadsNamed("ov-wrk-13") == 0; }, 10));
    EXPECT_TRUE(gApp.isLoggedOut());
}
