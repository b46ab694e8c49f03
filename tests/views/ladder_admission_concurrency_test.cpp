// Ladder requests of several windows at once: a request waiting for fresh
// prices holds back no other market's request, a second window on the same
// market is sent away, and the admission ends however the request ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "views/ladder_admission.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "tests/views/views_fixture.h"
#include "views/market_views.h"

namespace {

constexpr int kHeld = 7401;
constexpr int kOther = 7402;
constexpr const char* kGoAway =
    "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><goAway>1</goAway></OVR>";

// The sleeps of one thread block until released; every other thread's
// sleeps are short.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    std::thread::id held;
    bool open = false;
    int heldSleeps = 0;
};
Gate* gGate = nullptr;

void gatedSleep(int)
{
    Gate& gate = *gGate;
    std::unique_lock hold(gate.lock);
    if (std::this_thread::get_id() != gate.held) {
        hold.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return;
    }
    ++gate.heldSleeps;
    gate.changed.notify_all();
    gate.changed.wait(hold, [&] { return gate.open; });
}

class LadderAdmission : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        gGate = new Gate();
        for (int number : {kHeld, kOther})
            markets.push_back(prepare(number));
        ovviews::ladderSleep = &gatedSleep;
    }
    void TearDown() override
    {
        release();
        for (std::thread& thread : threads)
            thread.join();
        ovviews::ladderSleep = nullptr;
        ViewsTest::TearDown();
    }

    std::shared_ptr<pelkMarket> prepare(int number)
    {
        pelkMarket* market = follow(number);
        market->set_mName("Race");
        market->inPlayText = "true";
        market->numberOfWinners = 1;
        const std::string key = "100-0";
        market->catalogueOrder[0] = key;
        market->displayOrder[0] = key;
        market->runners[key].selectionId.store(key);
        market->runners[key].name.store("Runner");
        market->ladders[0].putRunner(key, "Runner", "");
        std::shared_ptr<pelkMarket> hold = market->keepAlive();
        market->unlock();
        return hold;
    }

    static std::string poll(long long number, bool delta)
    {
        std::string tops[6];
        std::string uniqueId = "w" + std::to_string(number);
        return ovviews::getLadderPrices(number, 1, 20, "", tops, delta, uniqueId);
    }

    // Starts a request of kHeld on a thread whose waits for fresh prices
    // block until release(); returns once it is waiting.
    void holdARequest(std::string& reply)
    {
        std::promise<std::thread::id> started;
        std::future<std::thread::id> id = started.get_future();
        threads.emplace_back([&reply, &started] {
            {
                std::lock_guard hold(gGate->lock);
                gGate->held = std::this_thread::get_id();
            }
            started.set_value(std::this_thread::get_id());
            reply = poll(kHeld, true);
        });
        id.wait();
        std::unique_lock hold(gGate->lock);
        gGate->changed.wait(hold, [] { return gGate->heldSleeps > 0; });
    }

    void release()
    {
        if (gGate == nullptr)
            return;
        std::lock_guard hold(gGate->lock);
        gGate->open = true;
        gGate->changed.notify_all();
    }

    // The reply of a poll on another thread, or "(still waiting)" after 10 s.
    static std::string pollWithin(long long number, bool delta)
    {
        auto reply = std::async(std::launch::async, [=] { return poll(number, delta); });
        if (reply.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            return "(still waiting)";
        return reply.get();
    }

    std::vector<std::shared_ptr<pelkMarket>> markets;
    std::vector<std::thread> threads;
};

TEST_F(LadderAdmission, AnotherMarketIsAnsweredWhileOneWaitsForPrices)
{
    std::string held;
    holdARequest(held);
    std::string other = pollWithin(kOther, false);
    const bool answered = other != "(still waiting)";
    release();  // lets the held request end before a failure below
    ASSERT_TRUE(answered) << "a request of another market waited behind the held one";
    EXPECT_NE(other.find("<ladders>"), std::string::npos) << other;
    threads.back().join();
    threads.pop_back();
    EXPECT_NE(held.find("<marketState>"), std::string::npos) << held;
    pelkLockHold hold(getLadderPricesMutex);
    EXPECT_TRUE(gLadderRequests.empty());
}

// A second window on the waiting market is sent away at once, and its full
// request leaves the market owing a full reply; once the first request
// ended, the next is admitted and full.
TEST_F(LadderAdmission, ASecondWindowOnTheSameMarketGoesAway)
{
    std::string held;
    holdARequest(held);
    const std::string second = pollWithin(kHeld, false);
    release();
    EXPECT_EQ(second, kGoAway);
    threads.back().join();
    threads.pop_back();
    EXPECT_EQ(held.find("<loginStatus>"), std::string::npos);  // it asked for a delta
    const std::string next = pollWithin(kHeld, true);
    EXPECT_NE(next.find("<loginStatus>"), std::string::npos) << next;
}

// The held market is left while its request waits: the request ends with
// the not-found reply and its admission goes, so the market, followed
// again, is served.
TEST_F(LadderAdmission, AMarketLeftWhileItsRequestWaits)
{
    std::string held;
    holdARequest(held);
    if (pelkMarket* found = client->marketFind("test", kHeld, 1, false)) {
        client->marketDelete(found);
        found->unlock();
    }
    markets.erase(markets.begin());
    release();
    threads.back().join();
    threads.pop_back();
    EXPECT_NE(held.find("<ErrorCode>-2</ErrorCode>"), std::string::npos) << held;
    {
        pelkLockHold hold(getLadderPricesMutex);
        EXPECT_TRUE(gLadderRequests.empty());
    }
    markets.push_back(prepare(kHeld));
    EXPECT_NE(pollWithin(kHeld, false).find("<ladders>"), std::string::npos);
}

// The rows of a reply's ladders.
std::string rowsOf(const std::string& reply)
{
    const size_t from = reply.find("<rows>");
    const size_t to = reply.rfind("</rows>");
    return from == std::string::npos || to == std::string::npos ? "(none)"
                                                                : reply.substr(from, to - from);
}

// Windows on many markets at once, each polling in turn: every request is
// answered (none sent away, as no two share a market) and no build's rows
// reach another's: each full reply's rows are those its market gives alone.
TEST_F(LadderAdmission, ManyMarketsBuildSideBySide)
{
    release();
    constexpr int kMarkets = 6;
    for (int m = 2; m < kMarkets; ++m)
        markets.push_back(prepare(kOther + m));
    std::vector<std::string> alone;
    for (int m = 0; m < kMarkets; ++m) {
        pelkMarket& market = *markets[static_cast<size_t>(m)];
        {
            pelkLockHold hold(market.marketLock);
            for (int p = 0; p < 40; ++p)
                market.runners["100-0"].layPrices[2.0 + p * 0.02] = 10 + m * 7 + p;
        }
        alone.push_back(rowsOf(poll(market.marketId, false)));
        ASSERT_NE(alone.back(), "(none)");
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> windows;
    for (int m = 0; m < kMarkets; ++m) {
        const long long number = markets[static_cast<size_t>(m)]->marketId;
        windows.emplace_back([&, number, m] {
            for (int i = 0; i < 20; ++i) {
                if (rowsOf(poll(number, false)) != alone[static_cast<size_t>(m)])
                    ++wrong;
            }
        });
    }
    for (std::thread& window : windows)
        window.join();
    EXPECT_EQ(wrong.load(), 0);
    pelkLockHold hold(getLadderPricesMutex);
    EXPECT_TRUE(gLadderRequests.empty());
}

}  // namespace
