// Slot 10: the other cached markets, on a test thread.
#include "foundation/escaping.h"
#include "tests/app/worker_loops_fixture.h"

using namespace workers_test;
using loops_test::idle;

// Runs the background markets loop against a test exchange and judges it by what it leaves behind:
// catalogue flags on the market, the cache, the closed list, the trace and the count of book
// requests. Each test prepares its markets first and then starts the loop, since from then on both
// threads touch the same objects. The two helpers therefore take the market's lock for a single
// flag and release it on return, which lets loaded() be polled while the loop works.
class BackgroundLoopTest : public LoopsTest {
protected:
    void markPending(pelkMarket& m)
    {
        std::lock_guard hold(m.marketLock);
        m.eventCatalogueToLoad = true;
    }

    bool loaded(pelkMarket& m)
    {
        std::lock_guard hold(m.marketLock);
        return m.eventCatalogueLoaded;
    }
};

TEST_F(BackgroundLoopTest, PendingCatalogueIsLoadedAndItsDescriptionCleaned)
{
    // The raw string leaves the escapes to the JSON parser. The line break is dropped and each
    // U+001D becomes a double quote, so the text is AB"x" before CGI escaping.
    exchange.markets(
        R"({"load":[{"marketId":"1.1001","catalogue":{"description":)"
        R"({"rules":"A\r\nB\u001dx\u001d"}},"book":{"runners":[{"selectionId":11}]}}]})");
    market = watchedMarket(1001);
    ASSERT_TRUE(market);
    markPending(*market);
    runWatched(&OVApp::startCheckBackgroundMarketsLoop, 10);
    ASSERT_TRUE(waitFor([&] { return loaded(*market); }, 5));
    // Taken only after the wait, because loaded() takes this same lock at every check.
    std::lock_guard hold(market->marketLock);
    EXPECT_EQ(market->get_mMarketDescription(), CGIEscape("AB\"x\""));
    EXPECT_FALSE(market->eventCatalogueToLoad);
    EXPECT_NEAR(static_cast<double>(market->lastSportsPoll), static_cast<double>(pelkClock::now()),
                2.0);
    EXPECT_EQ(market->lastBrowserPoll, 0);
}

TEST_F(BackgroundLoopTest, FailedCatalogueLoadKeepsTheFlagAndThePassGoesOn)
{
    // 1002's catalogue load fails every pass. 1003, next in key order, is
    // open and watched: it is polled all the same.
    exchange.faults(R"({"op":"listMarketCatalogue","kind":"status","times":1000})");
    loadMarket(1002);
    loadMarket(1003);
    std::shared_ptr<pelkMarket> failing = watchedMarket(1002);
    market = watchedMarket(1003);
    ASSERT_TRUE(failing && market);
    markPending(*failing);
    runWatched(&OVApp::startCheckBackgroundMarketsLoop, 10);
    // A book for 1003 shows that the pass got beyond the failing 1002.
    EXPECT_TRUE(waitFor([&] { return client->newestBookOf(1003, 1) != nullptr; }, 5));
    std::lock_guard hold(failing->marketLock);
    EXPECT_TRUE(failing->eventCatalogueToLoad);
    EXPECT_FALSE(failing->eventCatalogueLoaded);
}

TEST_F(BackgroundLoopTest, UnwatchedMarketIsTracedAndRetired)
{
    traceToFile(3);
    market = staleMarket(1004);
    ASSERT_TRUE(market);
    {
        std::lock_guard hold(market->marketLock);
        market->set_mName("Stale Plate");
    }
    runWatched(&OVApp::startCheckBackgroundMarketsLoop, 10);
    ASSERT_TRUE(waitFor([&] { return closedCount() == 1; }, 5));
    EXPECT_FALSE(cached(1004));
    EXPECT_EQ(client->closedMarketList().marketAt(0), market);
    EXPECT_NE(
        traceText().find(
            "startCheckBackgroundMarketsLoop Removing market Stale Plate from foreground markets"),
        std::string::npos)
        << traceText();
    // No book was requested, so the market was retired without a price fetch.
    EXPECT_EQ(count("listMarketBook"), 0);
}

TEST_F(BackgroundLoopTest, CurrentMarketIsNeitherPolledNorRetired)
{
    loadMarket(1005);
    market = staleMarket(1005);
    ASSERT_TRUE(market);
    makeCurrent(market, 1005);
    runWatched(&OVApp::startCheckBackgroundMarketsLoop, 10);
    // Something that must not happen cannot be waited for, so the loop gets time to do it wrongly.
    idle(1.5);
    EXPECT_TRUE(cached(1005));
    EXPECT_EQ(count("listMarketBook"), 0);
}

TEST_F(BackgroundLoopTest, MarketSeenClosedAfterItsPriceFetchIsRetired)
{
    loadMarket(1006, "CLOSED");
    market = watchedMarket(1006);
    ASSERT_TRUE(market);
    {
        std::lock_guard hold(gApp.mCurrentMarketMutex);
        gApp.mCurrentMarketBets = market->bets.get();  // as a view may leave it
    }
    runWatched(&OVApp::startCheckBackgroundMarketsLoop, 10);
    ASSERT_TRUE(waitFor([&] { return closedCount() == 1; }, 5));
    EXPECT_FALSE(cached(1006));
    EXPECT_GT(count("listMarketBook"), 0);
    std::lock_guard hold(gApp.mCurrentMarketMutex);
    // This is a raw pointer into the market's bets, so retiring the market must clear it or it
    // could dangle.
    EXPECT_EQ(gApp.mCurrentMarketBets, nullptr);
}

TEST_F(BackgroundLoopTest, OpenWatchedMarketsArePolledEveryPass)
{
    loadMarket(1007);
    market = watchedMarket(1007);
    ASSERT_TRUE(market);
    runWatched(&OVApp::startCheckBackgroundMarketsLoop, 10);
    // One request could come from a single pass; three show that polling repeats.
    ASSERT_TRUE(waitFor([&] { return count("listMarketBook") >= 3; }, 5));
    EXPECT_TRUE(cached(1007));
    EXPECT_FALSE(ended.load());
}
