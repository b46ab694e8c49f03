// A catalogue load whose market leaves the cache, or is replaced under its
// key, while the exchange holds the reply: -6, no market left locked, none
// written.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "market/market.h"
#include "tests/exchange/client_fixture.h"

namespace {

// Runs a catalogue load on a second thread, changes the client's markets on the test thread while
// the exchange holds the reply, and checks what the load then returns and leaves locked. Each test
// follows a market, keeps a shared_ptr to it and gives up its own lock before the loading thread
// takes it. The change may start only once the request has reached the exchange, so waitForHeld
// polls the exchange's state up to 300 times, 50 ms apart, about 15 seconds, and returns false
// when the time is up.
bool waitForHeld(TestExchange& exchange, const std::string& operation)
{
    const std::string wanted = "\"" + operation + "\": 1";
    for (int i = 0; i < 300; ++i) {
        const std::string state = exchange.faults("");
        const size_t held = state.find("\"held\"");
        // The count is looked up only from "held" onwards, so the same operation counted earlier
        // in the state text does not match.
        if (held != std::string::npos && state.find(wanted, held) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class CatalogueConcurrency : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        ASSERT_EQ(login(), 0);
    }

    pelkMarket* follow(int number) { return client->marketFind("test", number, 1, true); }

    void loadAtExchange(const std::string& id)
    {
        exchange.markets(R"({"load":[{"marketId":")" + id
                         + R"(","catalogue":{"runners":[{"selectionId":1}]}}]})");
    }

    int load(pelkMarket* market)
    {
        int code = 0;
        std::string text;
        return client->getMarket(market, code, text);
    }

    // Loads `market` (locked by the loading thread) while its catalogue
    // reply is held at the exchange, runs `whileHeld`, releases the reply;
    // gives the load's result and the lock depth it left.
    template <typename WhileHeld>
    std::pair<int, int> loadWhileTheReplyIsHeld(pelkMarket* market, WhileHeld whileHeld)
    {
        exchange.faults(R"({"op":"listMarketCatalogue","kind":"hold"})");
        // 99 is neither -6 nor 0, so a value the thread never wrote fails the tests' checks.
        int result = 99, depth = 99;
        std::thread caller([&] {
            market->lock();
            result = load(market);
            depth = market->marketLock.heldDepth();
        });
        // A failed wait is only recorded: the reply must still be released and the thread joined,
        // because destroying a joinable std::thread ends the program.
        EXPECT_TRUE(waitForHeld(exchange, "listMarketCatalogue"));
        whileHeld();
        exchange.release();
        caller.join();
        return {result, depth};
    }
};

TEST_F(CatalogueConcurrency, MarketRemovedWhileTheReplyIsHeld)
{
    pelkMarket* market = follow(600);
    const std::shared_ptr<pelkMarket> keep = market->shared_from_this();
    market->unlock();
    loadAtExchange("1.600");

    const auto [result, depth] =
        loadWhileTheReplyIsHeld(market, [&] { client->marketDelete(market); });
    EXPECT_EQ(result, -6);
    EXPECT_EQ(depth, 0);
    EXPECT_FALSE(market->catalogueLoaded);
    EXPECT_TRUE(market->marketLock.tryLock());
    market->unlock();
}

TEST_F(CatalogueConcurrency, MarketReplacedUnderItsKeyWhileTheReplyIsHeld)
{
    pelkMarket* market = follow(610);
    const std::shared_ptr<pelkMarket> keep = market->shared_from_this();
    market->unlock();
    loadAtExchange("1.610");

    pelkMarket* successor = nullptr;
    std::shared_ptr<pelkMarket> keepSuccessor;
    const auto [result, depth] = loadWhileTheReplyIsHeld(market, [&] {
        client->marketDelete(market);
        successor = follow(610);
        if (successor) {
            keepSuccessor = successor->shared_from_this();
            successor->unlock();
        }
    });
    ASSERT_NE(successor, nullptr);
    // `keep` still owns the first market, so its address cannot be reused and a different pointer
    // means a different object.
    ASSERT_NE(successor, market);
    EXPECT_EQ(result, -6);
    EXPECT_EQ(depth, 0);
    EXPECT_FALSE(successor->catalogueLoaded);
    EXPECT_EQ(successor->mName.peek(), "");
    // Nobody holds either market.
    EXPECT_TRUE(successor->marketLock.tryLock());
    successor->unlock();
    EXPECT_TRUE(market->marketLock.tryLock());
    market->unlock();
}

}  // namespace
