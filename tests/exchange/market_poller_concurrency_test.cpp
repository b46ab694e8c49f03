// The book poller under threads: readers copying the newest book while
// several polls publish, and a poller finished while its poll is held at
// the exchange.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "exchange/market_poller.h"
#include "foundation/doc/doc_document.h"
#include "market/market.h"
#include "tests/exchange/client_fixture.h"

namespace {

constexpr int kMarket = 987654;

class MarketPollerThreads : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // Real pacing: on the virtual clock every thread's pacing sleep
        // ages every other poll's claim, past the take-over age.
        useOffsetClock();
        ASSERT_EQ(login(), 0);
        exchange.markets(
            R"({"load":[{"marketId":"1.987654","book":{"runners":[)"
            R"({"selectionId":1,"ex":{"availableToBack":[{"price":2.0,"size":10},{"price":1.9,"size":4}]}},)"
            R"({"selectionId":2,"ex":{"availableToLay":[{"price":3.0,"size":7}]}}]}}]})");
        poller = client->bookPoller(kMarket, 1, true);
        ASSERT_TRUE(poller);
    }

    int poll()
    {
        pelkBetfairNg::PooledRequest request(*client, 1);
        return poller->pollMarket(request.get(), true);
    }

    // A poll whose connection failed is tried again, a few times: the shared
    // test exchange may miss the handshake's deadline on a loaded machine,
    // which says nothing of the book's slots.
    int pollThroughNetworkErrors()
    {
        int result = poll();
        for (int again = 0; again < 5 && result == pelkBetfairNg::kNetworkError; ++again)
            result = poll();
        return result;
    }

    int held()
    {
        const std::string json = exchange.faults("");
        pelkXMLDoc doc;
        doc.parseJSONFromCString(json.c_str(), static_cast<long>(json.size()));
        int count = 0;
        doc.find("//held/listMarketBook")->getValue(count);
        return count;
    }

    std::shared_ptr<ngMarket> poller;
};

}  // namespace

TEST_F(MarketPollerThreads, ReadersCopyTheNewestBookWhileFourThreadsPoll)
{
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::atomic<bool> torn{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&] {
            while (!stop) {
                int slot = -1;
                const auto book = poller->getCurrentMarketBook(slot);
                if (!book)
                    continue;
                // A published book is whole: both runners with their prices.
                if (book->runners.size() != 2 || book->marketId != "1.987654"
                    || book->runners[0].ex.bestBackPrice != 2.0
                    || book->runners[1].ex.bestLayPrice != 3.0 || slot < 0
                    || slot >= ngMarket::kSlots)
                    torn = true;
                ++reads;
            }
        });
    std::vector<std::future<std::vector<int>>> pollers;
    for (int t = 0; t < 4; ++t)
        pollers.push_back(std::async(std::launch::async, [this] {
            std::vector<int> results;
            for (int i = 0; i < 5; ++i)
                results.push_back(pollThroughNetworkErrors());
            return results;
        }));
    for (auto& results : pollers)
        for (const int result : results.get())
            EXPECT_EQ(result, 0);  // four polls never lack a slot
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_FALSE(torn);
    EXPECT_GT(reads.load(), 0);
}

TEST_F(MarketPollerThreads, APollerFinishedWhileItsPollIsHeldCompletesAndGoes)
{
    exchange.faults(R"({"op":"listMarketBook","kind":"hold"})");
    std::weak_ptr<ngMarket> watched = poller;
    auto polling = std::async(std::launch::async, [held = poller, this]() mutable {
        pelkBetfairNg::PooledRequest request(*client, 1);
        const int result = held->pollMarket(request.get(), true);
        held.reset();  // the last user: the poller goes here
        return result;
    });
    poller.reset();
    for (int i = 0; i < 300 && held() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(held(), 1);

    pelkMarket* market = client->marketFind("test", kMarket, 1, true);
    ASSERT_NE(market, nullptr);
    market->unlock();
    client->finishedWithMarket(market);
    EXPECT_EQ(client->bookPoller(kMarket, 1, false), nullptr);
    EXPECT_EQ(client->throttle()->findPacer(kMarket, "listMarketBook"), nullptr);
    EXPECT_FALSE(watched.expired());

    exchange.release();
    EXPECT_EQ(polling.get(), 0);
    EXPECT_TRUE(watched.expired());
}

TEST(MarketPollerClaims, ClaimsRacingForSlotsAreNeverTakenOverYoung)
{
    // Polls published without the network on the real clock: no claim here
    // lives anywhere near the take-over age, so none may lose its slot.
    TempHome home;
    OffsetNgClock realTime;
    auto client = pelkBetfairNg::instance();
    ngMarket poller(*client);
    poller.setMarketId("42", 1);
    constexpr int kThreads = 8;
    constexpr int kPolls = 4000;
    std::atomic<int> ready{0};
    std::atomic<int> published{0};
    std::atomic<int> takenOver{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            const char reply[] = R"([{"marketId":"1.42","runners":[{"selectionId":1}]}])";
            pelkXMLDoc doc;
            doc.parseJSONFromCString(reply, static_cast<long>(sizeof reply - 1));
            ++ready;
            while (ready < kThreads)
                std::this_thread::yield();
            for (int i = 0; i < kPolls; ++i) {
                ngMarket::Claim claim;
                if (poller.claimSlot(claim) != 0)
                    continue;  // all four free slots in flight
                const int result = poller.publishReply(claim, doc);
                if (result == 0)
                    ++published;
                else if (result == pelkBetfairNg::kBookSlotTaken)
                    ++takenOver;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(takenOver.load(), 0);
    EXPECT_GT(published.load(), 0);
    client.reset();
    pelkBetfairNg::terminate();
}
