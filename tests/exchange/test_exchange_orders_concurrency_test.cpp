// Order requests of one market in flight at once, as the records count
// them across the order operations, and placements racing on one ladder.
#include <atomic>
#include <thread>

#include "foundation/clock.h"
#include "tests/exchange/exchange_api_fixture.h"

namespace {

// Drives two markets of a test exchange from several threads and checks what it reports
// afterwards. One test parks order requests with "hold" faults, waits through the polling helper
// until the wanted number are parked, then releases them and reads the counters. The other lets
// placements compete for a single price level and checks that the matched total stays within it.
class OrdersInFlight : public ExchangeApi {
protected:
    void SetUp() override
    {
        ExchangeApi::SetUp();
        exchange.markets(
            "{\"load\":[{\"marketId\":\"1.77\",\"book\":{\"runners\":[{\"selectionId\":3,\"ex\":"
            "{\"availableToBack\":[{\"price\":2.0,\"size\":100}]}}]}},"
            "{\"marketId\":\"1.78\",\"book\":{\"runners\":[{\"selectionId\":3}]}}]}");
    }

    // Waits until `count` requests are on hold.
    bool held(int count)
    {
        const int64_t end = pelkClock::monotonicMilliseconds() + kExchangePatience * 1000;
        while (pelkClock::monotonicMilliseconds() < end) {
            Json faults(exchange.faults(""));
            // The two counts are summed, so a wait for 2 is met by any mix of held placements and
            // cancels. Text without a leading number adds 0.
            if (std::atoi(faults("held/placeOrders").c_str())
                    + std::atoi(faults("held/cancelOrders").c_str())
                >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

}  // namespace

TEST_F(OrdersInFlight, APlacementAndACancelOfOneMarketHeldAtOnceMakeTwo)
{
    exchange.faults("{\"faults\":[{\"op\":\"placeOrders\",\"kind\":\"hold\",\"times\":2},"
                    "{\"op\":\"cancelOrders\",\"kind\":\"hold\"}]}");
    std::atomic<int> answered{0};
    auto send = [&](const std::string& operation, const std::string& body) {
        // Operation and body are copied because the arguments may be temporaries that end before
        // the thread runs. The counter is shared by reference and is read only as an atomic.
        return std::thread([this, &answered, operation, body] {
            pelkHTTPRequest request;
            if (call(request, operation, body) && request.getHttpStatus() == 200)
                ++answered;
        });
    };
    std::thread place = send("placeOrders", placement("1.77", 3, "BACK", 2, 2.0));
    std::thread cancel =
        send("cancelOrders", "{\"marketId\":\"1.77\",\"instructions\":[{\"betId\":\"1\"}]}");
    // Both requests must be parked before the third starts, so that their overlap is certain and
    // not a matter of scheduling.
    ASSERT_TRUE(held(2));
    // Another market's order request is counted apart.
    std::thread other = send("placeOrders", placement("1.78", 3, "BACK", 2, 2.0));
    ASSERT_TRUE(held(3));
    EXPECT_EQ(answered.load(), 0);
    exchange.release();
    place.join();
    cancel.join();
    other.join();
    EXPECT_EQ(answered.load(), 3);

    Json records(exchange.records());
    EXPECT_EQ(records("operations/orders/markets/1.77/max_in_flight"), "2");
    EXPECT_EQ(records("operations/orders/markets/1.78/max_in_flight"), "1");
    EXPECT_EQ(records("operations/orders/max_in_flight"), "3");
    // The cancel overlaps the placement only in the figures for all order operations; under
    // placeOrders alone this market never had more than one.
    EXPECT_EQ(records("operations/placeOrders/markets/1.77/max_in_flight"), "1");
    EXPECT_EQ(records("operations/orders/in_flight"), "0");
}

TEST_F(OrdersInFlight, PlacementsRacingOnOneLevelNeverTakeMoreThanItHolds)
{
    constexpr int kThreads = 8;
    std::atomic<int> placed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            pelkHTTPRequest request;
            // Eight bets of 20 ask for 160 where the level holds 100. A bet that finds nothing
            // left still reports SUCCESS and rests.
            if (call(request, "placeOrders", placement("1.77", 3, "BACK", 20, 2.0))
                && request.getHttpStatus() == 200
                && request.reply.find("//status")->getValue() == "SUCCESS")
                ++placed;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(placed.load(), kThreads);
    Json book(answer("listMarketBook", bookRequest("\"1.77\"")));
    EXPECT_EQ(book("anon/totalMatched"), "100.0");  // the level's 100, no more
    EXPECT_FALSE(book.has("anon/runners/ex/availableToBack/price"));
    EXPECT_EQ(book("anon/runners/ex/tradedVolume/size"), "100.0");
    int executable = 0;
    for (int i = 1; i <= kThreads; ++i)
        executable += book("anon/runners/orders[" + std::to_string(i) + "]/status") == "EXECUTABLE";
    // 100 / 20 fills five bets whole, so 8 - 5 = 3 are still waiting.
    EXPECT_EQ(executable, kThreads - 5);
    // Bet ids are distinct and rising in placement order.
    for (int i = 2; i <= kThreads; ++i)
        EXPECT_LT(std::stoll(book("anon/runners/orders[" + std::to_string(i - 1) + "]/betId")),
                  std::stoll(book("anon/runners/orders[" + std::to_string(i) + "]/betId")));
}
