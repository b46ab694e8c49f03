// The price, volume and heartbeat loops against the test exchange, each run
// on a test thread of its own.
#include "exchange/market_poller.h"
#include "foundation/doc/doc_document.h"
#include "tests/app/workers_fixture.h"

using namespace workers_test;

namespace {

constexpr double kQuiet = 2.0;  // seconds in which a call must not come

// Waits in real time, cut to whole milliseconds (0.3 becomes 300). It suits checks that something
// does not happen, where there is no condition for waitFor to watch.
void idle(double seconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
}

}  // namespace

class WorkerLoopsTest : public WorkersTest {
protected:
    void SetUp() override
    {
        WorkersTest::SetUp();
        login();
    }

    // Two threads run the same loop under the numbers 1 and 2, so the price tests also cover the
    // loops working on one current market side by side.
    void runPriceLoops()
    {
        runLoop(&OVApp::APICheckPricesLoop, 1);
        runLoop(&OVApp::APICheckPricesLoop, 2);
    }

    // Publishes `book` as the newest book of the market's poller.
    void publish(int number, const std::string& book)
    {
        // A failed ASSERT in a void helper leaves only the helper, so the test itself goes on and
        // then fails at its own checks.
        const auto poller = client->bookPoller(number, 1, true);
        ASSERT_TRUE(poller);
        ngMarket::Claim claim;
        // The claim comes first because publishReply takes it along with the parsed reply.
        ASSERT_EQ(poller->claimSlot(claim), 0);
        // The reply is a list of books, so the single book is wrapped in brackets before parsing.
        const std::string reply = "[" + book + "]";
        pelkXMLDoc doc;
        doc.parseJSONFromCString(reply.c_str(), static_cast<long>(reply.size()));
        ASSERT_EQ(poller->publishReply(claim, doc), 0);
    }

    std::shared_ptr<pelkMarket> currentMarket()
    {
        // The shared pointer is copied under the mutex because the loop threads may set it
        // meanwhile. The copy keeps the market alive after the lock is gone.
        std::lock_guard hold(gApp.mCurrentMarketMutex);
        return gApp.mCurrentMarket;
    }
};

TEST_F(WorkerLoopsTest, WithoutCurrentMarketNoBookIsAsked)
{
    runPriceLoops();
    idle(kQuiet);
    EXPECT_EQ(count("listMarketBook"), 0);
}

TEST_F(WorkerLoopsTest, OpenCurrentMarketIsPolledAndMarkedFresh)
{
    loadExchangeMarket(501);
    market = cacheMarket(501);
    ASSERT_TRUE(market);
    makeCurrent(market, 501);
    runPriceLoops();
    EXPECT_TRUE(waitFor([&] { return freshPrices(*market); }));
    EXPECT_GT(count("listMarketBook"), 0);
}

TEST_F(WorkerLoopsTest, PollingFollowsTheMarketStatus)
{
    // Inactive without a status change: not polled; after one: polled.
    loadExchangeMarket(504);
    market = cacheMarket(504);
    ASSERT_TRUE(market);
    {
        // Both fields are set before makeCurrent and before the loops start, so no loop can meet
        // the market in another state and ask for a book early.
        std::lock_guard hold(market->marketLock);
        market->statusCode = 1;
        market->statusChangedAt = 0;
    }
    makeCurrent(market, 504);
    runPriceLoops();
    idle(kQuiet);
    EXPECT_EQ(count("listMarketBook"), 0);
    EXPECT_FALSE(freshPrices(*market));
    {
        // Only the change time moves and statusCode stays 1, so the polling that follows is due to
        // the change time alone.
        std::lock_guard hold(market->marketLock);
        market->statusChangedAt = 1'700'000'000;
    }
    EXPECT_TRUE(waitFor([&] { return freshPrices(*market); }));
}

TEST_F(WorkerLoopsTest, MarketKnownOnlyByNumberIsPickedUpOnceCached)
{
    loadExchangeMarket(502);
    // With a null market the loops have only the number 502 to go by, and they must keep looking
    // it up until the cache holds it.
    makeCurrent(nullptr, 502);
    runPriceLoops();
    idle(1.0);
    EXPECT_FALSE(currentMarket());
    EXPECT_EQ(count("listMarketBook"), 0);
    EXPECT_EQ(client->marketCount(), 0u);  // looked up, never built

    market = cacheMarket(502);
    ASSERT_TRUE(market);
    EXPECT_TRUE(waitFor([&] { return currentMarket() == market; }));
    {
        // The raw bets pointer has to belong to the same market as mCurrentMarket, so it is read
        // under the mutex that guards that pointer.
        std::lock_guard hold(gApp.mCurrentMarketMutex);
        EXPECT_EQ(gApp.mCurrentMarketBets, market->bets.get());
    }
    EXPECT_TRUE(waitFor([&] { return freshPrices(*market); }));
}

TEST_F(WorkerLoopsTest, VolumeLoopReadsTradedVolumeAndFundsEvery10s)
{
    market = cacheMarket(503);
    ASSERT_TRUE(market);
    // This test loads no market 503 at the exchange. The 100 traded at 2.0 that the loop must pick
    // up comes from this published book.
    publish(503, R"({"marketId":"1.503","status":"OPEN","runners":[{"selectionId":11,)"
                 R"("ex":{"tradedVolume":[{"price":2.0,"size":100}]}}]})");
    makeCurrent(market, 503);
    // Funds calls made before the loop starts are counted here, so the later checks compare
    // against this number and not against zero.
    const int fundsBefore = count("getAccountFunds");
    const auto started = std::chrono::steady_clock::now();
    runLoop(&OVApp::APICheckMarkets, 3);
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard hold(market->marketLock);
        return market->runners.at("11-0").tradedVolume == pelkRunners::PriceMap{{2.0, 100}};
    }));
    idle(0.5);
    EXPECT_EQ(count("getAccountFunds"), fundsBefore);
    // The client clock 9.2 s past the loop's start, then well past 10 s.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    // The limit keeps the offset set next well above zero. With 700 ms elapsed it is 8500, which
    // puts the client at 9200 ms; the 300 ms wait then ends near 9.5 s, still short of the 10 s
    // period.
    ASSERT_LT(elapsed, 8000);
    clock.set(9200 - elapsed);
    idle(0.3);
    EXPECT_EQ(count("getAccountFunds"), fundsBefore);
    clock.set(10'500);
    EXPECT_TRUE(waitFor([&] { return count("getAccountFunds") == fundsBefore + 1; }));
    // Waits on after the first call to show that passing 10 s brings one funds call and not one on
    // each turn of the loop.
    idle(0.5);
    EXPECT_EQ(count("getAccountFunds"), fundsBefore + 1);
}

TEST_F(WorkerLoopsTest, HeartbeatLoopsRaiseTheirSlotAndEndOnLogout)
{
    // The place and update loops each run twice under different slots (6 and 11, 7 and 12), so a
    // heartbeat has to follow the number passed in and not the function.
    const std::vector<std::pair<void (OVApp::*)(int), int>> loops{{&OVApp::APIPlaceBetsLoop, 6},
                                                                  {&OVApp::APIUpdateBetsLoop, 7},
                                                                  {&OVApp::APICancelBetsLoop, 8},
                                                                  {&OVApp::APIPlaceBetsLoop, 11},
                                                                  {&OVApp::APIUpdateBetsLoop, 12}};
    for (const auto& [loop, slot] : loops)
        runLoop(loop, slot);
    // A count of two shows that the loop comes round again, where one could be set on entry. The
    // binding is copied into the lambda under its own name.
    for (const auto& [loop, slot] : loops)
        EXPECT_TRUE(waitFor([slot = slot] { return heartbeat(slot) >= 2; })) << "slot " << slot;
    // No loop was started for slot 4, so a count there would mean that a loop raised a slot other
    // than its own.
    EXPECT_EQ(heartbeat(4), 0);
    // The flag must be set before the joins, which would otherwise wait forever on loops that are
    // still running.
    gApp.setLoggingOut(true);
    for (std::thread& thread : this->loops)
        thread.join();
    // A thread can be joined only once, so the fixture's list is emptied of the finished ones. The
    // prefix is needed because the local table has the same name.
    this->loops.clear();
}
