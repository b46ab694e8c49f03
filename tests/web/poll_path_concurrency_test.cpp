// The hot poll path's set-up run for one second: grid, event and ladder
// polls on their own keep-alive connections through the real accept loop
// while the feeder copies 20 books a second into the market. Polls and book
// feeds must interleave (both go on), every reply is the front end's
// envelope, and ThreadSanitizer stays silent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "exchange/betfair_ng.h"
#include "tests/net/test_exchange.h"
#include "tests/support/temp_home.h"
#include "tests/web/poll_path_rig.h"

namespace {

void noPause(int) {}

class PollPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC0", 1);
        tzset();
        ASSERT_TRUE(exchange.ready()) << "test exchange not running";
        ASSERT_TRUE(exchange.writeConfig());
        pelkBetfairNg::terminate();
        client = pelkBetfairNg::instance();
        ASSERT_TRUE(client->configurationError().empty()) << client->configurationError();
        ASSERT_EQ(client->login(exchange.user(), exchange.password(), "", "uk"), 0);
        ovviews::ladderSleep = &noPause;
    }
    void TearDown() override
    {
        rig.stop();
        ovviews::ladderSleep = nullptr;
        client.reset();
        pelkBetfairNg::terminate();
    }

    TempHome home;
    TestExchange exchange;
    std::shared_ptr<pelkBetfairNg> client;
    pollpath::Rig rig;
};

TEST_F(PollPath, PollsAndBookFeedsInterleave)
{
    // Shallow books: the sanitizers make a whole-ladder book slow to copy.
    ASSERT_EQ(rig.start(client, exchange, 20, 20), "");
    {
        pollpath::PollClient warm(rig.port());
        pollpath::PollClient::Reply reply;
        ASSERT_TRUE(warm.get(rig.targets.ladders(false), reply));
        ASSERT_EQ(pollpath::checkReply(reply, true), "");
    }
    rig.feeder->start(20);

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<int> polls{0};
    std::string firstFailure;
    std::mutex failureLock;
    const auto poller = [&](int kind) {
        pollpath::PollClient client(rig.port());
        pollpath::PollClient::Reply reply;
        for (int i = 0; !stop.load(); ++i) {
            const bool delta = i % 5 != 0;
            const std::string target = kind == 0   ? rig.targets.grid(delta)
                                       : kind == 1 ? rig.targets.event(delta)
                                                   : rig.targets.ladders(delta);
            std::string why =
                client.get(target, reply) ? pollpath::checkReply(reply, false) : "no reply";
            if (!why.empty()) {
                std::lock_guard hold(failureLock);
                if (failures++ == 0)
                    firstFailure = target + ": " + why;
                return;
            }
            ++polls;
        }
    };
    std::vector<std::thread> threads;
    for (int kind : {0, 1, 2, 2})
        threads.emplace_back(poller, kind);
    const long fedBefore = rig.feeder->fed();
    // A second at least, then each check waits on its condition (bounded):
    // a loaded 2-core machine under ThreadSanitizer may stall any thread for
    // longer than a fixed window.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto waitFor = [&](auto done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && failures.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    waitFor([&] { return polls.load() > 10 && rig.feeder->fed() > fedBefore; });
    const int pollsMidway = polls.load();
    const long fedMidway = rig.feeder->fed();
    waitFor([&] { return polls.load() > pollsMidway && rig.feeder->fed() > fedMidway; });
    stop = true;
    for (std::thread& t : threads)
        t.join();
    rig.feeder->stop();

    EXPECT_EQ(failures.load(), 0) << firstFailure;
    EXPECT_GT(pollsMidway, 10);
    EXPECT_GT(polls.load(), pollsMidway) << "polls went on while books were fed";
    EXPECT_GT(fedMidway, fedBefore);
    EXPECT_GT(rig.feeder->fed(), fedMidway) << "books went on while polls ran";
}

// Markets of one shape, each polled on its own connection at once: every
// ladder request is admitted (no goAway: no two requests of one market
// overlap), every full reply holds the six ladders, and the markets'
// feeders run beside the polls.
TEST_F(PollPath, ConnectionsOnTheirOwnMarketsAreNeverRefused)
{
    constexpr int kMarkets = 3;
    ASSERT_EQ(rig.start(client, exchange, 20, 20, kMarkets), "");
    ASSERT_EQ(rig.markets.size(), static_cast<size_t>(kMarkets));
    EXPECT_EQ(rig.markets.front().market, rig.targets.market);
    rig.feed(kMarkets, 20);

    std::atomic<int> goAways{0};
    std::atomic<int> failures{0};
    std::string firstFailure;
    std::mutex failureLock;
    const auto poller = [&](const pollpath::Targets& mine) {
        pollpath::PollClient client(rig.port());
        pollpath::PollClient::Reply reply;
        for (int i = 0; i < 30; ++i) {
            const std::string why = client.get(mine.ladders(i % 3 != 0), reply)
                                        ? pollpath::checkReply(reply, i % 3 == 0)
                                        : "no reply";
            if (why.empty() && pollpath::isGoAway(reply))
                ++goAways;
            if (!why.empty()) {
                std::lock_guard hold(failureLock);
                if (failures++ == 0)
                    firstFailure = std::to_string(mine.market) + ": " + why;
                return;
            }
        }
    };
    const long fedBefore = rig.feeders.back()->fed();
    std::vector<std::thread> threads;
    for (const pollpath::Targets& market : rig.markets)
        threads.emplace_back(poller, std::cref(market));
    for (std::thread& t : threads)
        t.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (rig.feeders.back()->fed() == fedBefore && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    rig.feed(0, 0);

    EXPECT_EQ(failures.load(), 0) << firstFailure;
    EXPECT_EQ(goAways.load(), 0);
    EXPECT_GT(rig.feeders.back()->fed(), fedBefore) << "the last market's feeder fed it";
}

// The accept loop's port lies below the system's range for outgoing
// sockets: any test's or browser's connection could take a port picked in
// it between the pick and the loop's bind.
TEST_F(PollPath, AcceptLoopPortBelowOutgoingRange)
{
    ASSERT_EQ(rig.start(client, exchange, 20, 20), "");
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    ASSERT_TRUE(range >> low);
    EXPECT_LT(rig.port(), low);
}

}  // namespace
