// Slot 9: the current market's status loop on a test thread.
#include "tests/app/worker_loops_fixture.h"

using namespace workers_test;
using loops_test::idle;

namespace {

constexpr char kClosedBook[] =
    R"({"marketId":"1.%d","status":"CLOSED","runners":[{"selectionId":11},)"
    R"({"selectionId":12},{"selectionId":13}]})";

// The text is 104 characters plus the digits of the number, 107 for market 902, so it fits the
// buffer.
std::string closedBook(int number)
{
    char text[256];
    std::snprintf(text, sizeof text, kClosedBook, number);
    return text;
}

}  // namespace

class StatusLoopTest : public LoopsTest {
protected:
    // Returns a copy of the shared pointer made under the mutex, so the caller's market stays
    // alive even if the loop drops the current one.
    std::shared_ptr<pelkMarket> current()
    {
        std::lock_guard hold(gApp.mCurrentMarketMutex);
        return gApp.mCurrentMarket;
    }
};

TEST_F(StatusLoopTest, WithoutCurrentMarketNothingIsReadAndTheLoopGoesOn)
{
    runWatched(&OVApp::APICheckMarketStatusLoop, 9);
    const long before = heartbeat(9);
    idle(3.2);
    // Two beats in 3.2 s are only a lower bound, which leaves room for a slow machine.
    EXPECT_GE(heartbeat(9) - before, 2);
    EXPECT_FALSE(ended.load());
    // The total equals the login requests alone, so the loop asked the exchange for nothing.
    EXPECT_EQ(exchange.stat("requests"), count("login"));
}

TEST_F(StatusLoopTest, UnwatchedCurrentMarketIsGivenUpInOnePass)
{
    market = staleMarket(901);
    ASSERT_TRUE(market);
    makeCurrent(market, 901);
    runWatched(&OVApp::APICheckMarketStatusLoop, 9);
    ASSERT_TRUE(waitFor([&] { return !current(); }, 3));
    {
        // The inner scope frees this mutex before the market's lock is taken below, so the test
        // never holds both.
        std::lock_guard hold(gApp.mCurrentMarketMutex);
        EXPECT_EQ(gApp.mCurrentMarketId, 0);
        EXPECT_EQ(gApp.mCurrentExchangeId, 0);
        EXPECT_EQ(gApp.mCurrentMarketBets, nullptr);
    }
    std::lock_guard hold(market->marketLock);
    // The poll time has moved from 301 s ago to 240 s ago, with 2 s of tolerance for the clock
    // running on. At that age the market still counts as polled by the browser.
    EXPECT_NEAR(static_cast<double>(market->lastBrowserPoll),
                static_cast<double>(pelkClock::now() - 240), 2.0);
    EXPECT_TRUE(market->isPolledByBrowser());
    // The lookup locks the market again on the thread that already holds it, so it relies on the
    // lock being re-entrant.
    EXPECT_TRUE(cached(901)) << "given up, not retired";
}

TEST_F(StatusLoopTest, ClosedCurrentMarketMovesToTheClosedListOnce)
{
    market = watchedMarket(902);
    ASSERT_TRUE(market);
    // The closed book is in the poller before the market becomes current, so the loop's first
    // status read already finds it.
    publish(902, closedBook(902));
    makeCurrent(market, 902);
    runWatched(&OVApp::APICheckMarketStatusLoop, 9);
    ASSERT_TRUE(waitFor([&] { return closedCount() == 1; }, 5));
    EXPECT_FALSE(cached(902));
    {
        std::lock_guard hold(gApp.mCurrentMarketMutex);
        EXPECT_EQ(gApp.mCurrentMarket, nullptr);
        EXPECT_EQ(gApp.mCurrentMarketBets, nullptr);
        EXPECT_EQ(gApp.mCurrentMarketId, 902) << "the number stays";
    }
    {
        std::lock_guard hold(market->bets->betsLock);
        EXPECT_EQ(market->bets->marketStatus, 2);
    }
    // The closed list holds the very same object that left the cache, not a copy.
    EXPECT_EQ(client->closedMarketList().marketAt(0), market);

    // Seen closed again while the list holds it: nothing changes.
    makeCurrent(market, 902);
    // The first new beat may belong to a pass that was under way before the market was made
    // current again; waiting for two lets a later pass see it.
    const long before = heartbeat(9);
    ASSERT_TRUE(waitFor([&] { return heartbeat(9) >= before + 2; }, 5));
    EXPECT_EQ(closedCount(), 1);
    EXPECT_EQ(current(), market);
    EXPECT_FALSE(ended.load());
}

TEST_F(StatusLoopTest, FailedStatusReadEndsTheLoopAndItsMonitorRestartsIt)
{
    // A watched current market without a book: the status read fails.
    market = watchedMarket(903);
    ASSERT_TRUE(market);
    makeCurrent(market, 903);
    runWatched(&OVApp::APICheckMarketStatusLoop, 9);
    EXPECT_TRUE(waitFor([&] { return ended.load(); }, 5));
    EXPECT_TRUE(cached(903));

    // Under its monitor the slot keeps coming back: each run raises the
    // heartbeat once and fails.
    startWorkerSet();
    // As one run gives one beat before it fails, three more beats mean the slot was started again,
    // not that one run kept going.
    const long first = heartbeat(9);
    EXPECT_TRUE(waitFor([&] { return heartbeat(9) >= first + 3; }, 8));
}
