// The client on many threads: its life across terminate(), the pool under
// more callers than requests, and session reads while the session is kept
// alive.
//
// A request held at the exchange is still timed by the client (2 s for the
// funds): a test lets held requests go as soon as its condition holds, and
// its threads are jthreads, so a failed assertion still joins them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tests/exchange/client_fixture.h"

namespace {

using ClientConcurrency = ClientTest;

// Polls `done` until it holds or `bound` has passed on the monotonic clock.
bool waitFor(const std::function<bool()>& done,
             std::chrono::milliseconds bound = std::chrono::seconds(15))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Requests of `operation` the exchange holds now.
int heldNow(TestExchange& exchange, const std::string& operation)
{
    const std::string state = exchange.faults("");
    const size_t held = state.find("\"held\"");
    const std::string key = "\"" + operation + "\": ";
    const size_t at = held == std::string::npos ? held : state.find(key, held);
    return at == std::string::npos ? 0 : std::atoi(state.c_str() + at + key.size());
}

// Waits until the exchange holds `n` requests of the operation.
bool waitForHeld(TestExchange& exchange, const std::string& operation, int n)
{
    return waitFor([&] { return heldNow(exchange, operation) == n; });
}

}  // namespace

TEST_F(ClientConcurrency, TerminateWhileAnOperationOfTheOldClientIsHeld)
{
    ASSERT_EQ(login(), 0);
    ASSERT_EQ(pelkBetfairNg::clientsBuilt(), 1);
    exchange.faults(R"({"op":"getAccountFunds","kind":"hold"})");
    const pelkBetfairNg* oldAddress = client.get();
    std::weak_ptr<pelkBetfairNg> old = client;
    client.reset();

    std::atomic<int> result{99};
    std::jthread caller([&] {
        int r = 0, code = 0;
        std::string text;
        pelkBetfairNg::instance()->getWallet(1, r, code, text);  // holds the client for the call
        result = r;
    });
    ASSERT_TRUE(waitForHeld(exchange, "getAccountFunds", 1));

    pelkBetfairNg::terminate();
    EXPECT_FALSE(old.expired());
    client = pelkBetfairNg::instance();
    EXPECT_NE(client.get(), oldAddress);
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_EQ(pelkBetfairNg::clientsBuilt(), 2);

    exchange.release();
    caller.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(old.expired());  // freed by the caller's thread as it let go
    EXPECT_EQ(pelkBetfairNg::clientsBuilt(), 2);
}

TEST_F(ClientConcurrency, FirstCallersShareOneClient)
{
    client.reset();
    pelkBetfairNg::terminate();
    std::vector<pelkBetfairNg*> seen(16);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = pelkBetfairNg::instance().get(); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), seen[0]), 16);
    EXPECT_EQ(pelkBetfairNg::clientsBuilt(), 2);
    client = pelkBetfairNg::instance();
    EXPECT_EQ(client.get(), seen[0]);
}

TEST_F(ClientConcurrency, TwentyCallersOpenAtMostFourteenConnections)
{
    constexpr int kCallers = 20;
    constexpr int kPool = pelkBetfairNg::kPoolSize;
    ASSERT_EQ(login(), 0);
    const int connections = exchange.stat("connections");
    // Each pooled request opens its connection first, one call at a time:
    // the held calls below then need no handshake and fit easily within the
    // client's time-out of the funds.
    for (int i = 0; i < kPool; ++i) {
        int result = 99, code = 0;
        std::string text;
        client->getWallet(1, result, code, text);
        ASSERT_EQ(result, 0) << text;
    }
    const int sent = count("getAccountFunds");
    exchange.faults(R"({"op":"getAccountFunds","kind":"hold","times":20})");

    // All callers start together; the held requests go once every caller
    // has had its answer or its request taken: a caller that came after the
    // release would find a request handed back, and rightly use it.
    std::vector<int> results(kCallers, 99);
    std::atomic<int> returned{0};
    std::latch start(kCallers + 1);
    std::vector<std::jthread> threads;
    for (int i = 0; i < kCallers; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            int code = 0;
            std::string text;
            client->getWallet(1, results[i], code, text);
            ++returned;
        });
    start.arrive_and_wait();
    const bool allIn = waitFor([&] {
        return returned.load() == kCallers - kPool && heldNow(exchange, "getAccountFunds") == kPool;
    });
    exchange.release();
    for (std::jthread& t : threads)
        t.join();
    EXPECT_TRUE(allIn) << returned.load() << " callers returned before the release";
    EXPECT_EQ(std::count(results.begin(), results.end(), 0), kPool);
    EXPECT_EQ(std::count(results.begin(), results.end(), pelkBetfairNg::kNoRequest),
              kCallers - kPool);
    EXPECT_LE(exchange.stat("connections") - connections, kPool);
    EXPECT_EQ(count("getAccountFunds") - sent, kPool);
    EXPECT_EQ(exchange.count("getAccountFunds", "max_in_flight"), kPool);
}

TEST_F(ClientConcurrency, SessionReadsWhileTheSessionIsKeptAlive)
{
    ASSERT_EQ(login(), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> keptAlive{0};
    std::thread keeper([&] {
        while (!stop) {
            if (client->keepAlive(true) == 0)
                ++keptAlive;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::atomic<int> succeeded{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 8; ++i) {
                client->trainingMode((t + i) % 2 == 0);
                if (!client->isAlive())
                    ++failed;
                int result = 0, code = 0;
                std::string text;
                client->getWallet(1, result, code, text);
                if (result == 0)
                    ++succeeded;
                else if (result != -2)  // more callers than requests
                    ++failed;
                client->trainingMode();
                client->getLoginStatus();
            }
        });
    for (std::thread& t : threads)
        t.join();
    stop = true;
    keeper.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_GT(succeeded.load(), 0);
    EXPECT_GT(keptAlive.load(), 0);
    EXPECT_TRUE(client->isLoggedIn());
}

TEST_F(ClientConcurrency, KeepAliveAnsweredAfterTheSessionChangedLeavesTheNewSession)
{
    // A keep-alive of the first session is held at the exchange while that
    // session ends and a second begins; its late answer ("NO_SESSION", the
    // first token being dead) is about a session that is gone.
    ASSERT_EQ(login(), 0);
    exchange.faults(R"({"op":"keepAlive","kind":"hold"})");
    std::atomic<int> result{99};
    std::jthread keeper([&] { result = client->keepAlive(true); });
    ASSERT_TRUE(waitForHeld(exchange, "keepAlive", 1));
    ASSERT_EQ(client->logout(), 0);
    ASSERT_EQ(login(), 0);
    exchange.release();
    keeper.join();
    EXPECT_EQ(result.load(), -1);
    EXPECT_TRUE(client->isLoggedIn());
    int wallet = 0, code = 0;
    std::string text;
    client->getWallet(1, wallet, code, text);
    EXPECT_EQ(wallet, 0) << text;

    // A "SUCCESS" to a keep-alive sent before a logout, arriving after it,
    // neither revives the ended session nor follows up for training.
    virtualClock->advance(pelkBetfairNg::kKeepAliveInterval * 1000);
    exchange.faults(R"({"op":"keepAlive","kind":"hold","when":"after"})");
    std::jthread late([&] { result = client->keepAlive(false); });
    ASSERT_TRUE(waitForHeld(exchange, "keepAlive", 1));
    ASSERT_EQ(client->logout(), 0);
    exchange.release();
    late.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_EQ(client->getLoginStatus(), "SUCCESS");  // the logout's
    EXPECT_EQ(client->getLoginError(), "");
    EXPECT_EQ(count("keepAlive"), 2);
}
