/*
 * Gives tests a base class that logs the exchange client in during set-up and then runs single
 * worker loops on test threads. Its helpers put a market into the state a loop should find: cached
 * with fresh or old poll times, loaded into the test exchange, or with a book published straight
 * into its poller. A watched loop raises one shared flag when it returns, and nothing here lowers
 * it again, so a test can follow one such loop. The threads go into the inherited list, which the
 * inherited stop joins.
 */
#pragma once
// The status, background, tools and keep-alive loops on test threads
// against a logged-in exchange client: helpers shared by their tests.
#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/connection_entry.h"
#include "exchange/closed_markets.h"
#include "exchange/market_poller.h"
#include "foundation/clock.h"
#include "foundation/doc/doc_document.h"
#include "foundation/home.h"
#include "foundation/trace.h"
#include "market/market_bets.h"
#include "tests/app/workers_fixture.h"

namespace loops_test {

inline void idle(double seconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
}

inline std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace loops_test

class LoopsTest : public WorkersTest {
protected:
    void SetUp() override
    {
        WorkersTest::SetUp();
        login();
    }

    // Runs a loop on a test thread; `ended` is set once it returns.
    void runWatched(void (OVApp::*loop)(int), int slot)
    {
        // The thread keeps `this`, so it must be joined before the fixture goes away; stopAll does
        // that.
        loops.emplace_back([this, loop, slot] {
            (gApp.*loop)(slot);
            ended.store(true);
        });
    }

    // A cached market watched by the browser (polled now).
    std::shared_ptr<pelkMarket> watchedMarket(long long number)
    {
        std::shared_ptr<pelkMarket> cached = cacheMarket(number);
        if (cached) {
            // cacheMarket has already released the market, so its lock is taken afresh for the
            // write.
            std::lock_guard hold(cached->marketLock);
            cached->lastBrowserPoll = pelkClock::now();
        }
        return cached;
    }

    // A cached market nobody has watched for 301 s.
    std::shared_ptr<pelkMarket> staleMarket(long long number)
    {
        std::shared_ptr<pelkMarket> cached = cacheMarket(number);
        if (cached) {
            std::lock_guard hold(cached->marketLock);
            cached->lastBrowserPoll = pelkClock::now() - 301;
            cached->lastSportsPoll = pelkClock::now() - 301;
        }
        return cached;
    }

    // Number 1906 with "CLOSED" loads market "1.1906" whose book has that status and runners 11 to
    // 13.
    void loadMarket(long long number, const std::string& status = "OPEN")
    {
        exchange.markets(R"({"load":[{"marketId":"1.)" + std::to_string(number)
                         + R"(","book":{"status":")" + status
                         + R"(","runners":[{"selectionId":11},{"selectionId":12},)"
                           R"({"selectionId":13}]}}]})");
    }

    // Publishes `book` as the newest book of the market's poller.
    void publish(long long number, const std::string& book)
    {
        const auto poller = client->bookPoller(number, 1, true);
        ASSERT_TRUE(poller);
        ngMarket::Claim claim;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(poller->claimSlot(claim), 0);
        const std::string reply = "[" + book + "]";
        pelkXMLDoc doc;
        doc.parseJSONFromCString(reply.c_str(), static_cast<long>(reply.size()));
        ASSERT_EQ(poller->publishReply(claim, doc), 0);
    }

    bool cached(long long number)
    {
        // The last argument keeps the lookup from building a missing market. A found one comes
        // back locked and must be unlocked.
        pelkMarket* found = client->marketFind("test", number, 1, false);
        if (found)
            found->unlock();
        return found != nullptr;
    }

    int closedCount() { return client->closedMarketList().size(); }

    std::string traceText() { return loops_test::fileText(mTracePath); }

    void traceToFile(int level)
    {
        mTracePath = pelkDataDirectory() + "loops-trace.txt";
        gTrace.init(level, mTracePath.c_str());
    }

    std::atomic<bool> ended{false};
    std::string mTracePath;
};
