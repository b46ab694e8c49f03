// The book poller against the stateful test exchange: the exact request,
// pacing under the market number, slots and their claims, take-over of a
// slow poll, failures that keep the newest book, and the poller's release.
#include "exchange/market_poller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "market/market.h"
#include "net/http_request.h"
#include "tests/exchange/client_fixture.h"

namespace {

constexpr int kMarket = 123456789;
constexpr const char* kMarketId = "1.123456789";

// Every test starts logged in, with one market loaded at version 1 and a poller that the fixture
// and the client both hold. Book versions act as markers: a test moves the version on the
// exchange, polls, and reads from the current book which reply was published.
class MarketPoller : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        ASSERT_EQ(login(), 0);
        loadMarket(1);
        poller = client->bookPoller(kMarket, 1, true);
        ASSERT_TRUE(poller);
    }

    // The market with one runner; its book's version as given.
    void loadMarket(int version)
    {
        exchange.markets(
            std::string(R"({"load":[{"marketId":")") + kMarketId + R"(","book":{"version":)"
            + std::to_string(version)
            + R"(,"runners":[{"selectionId":11,"ex":{"availableToBack":[{"price":2.0,"size":10}],)"
              R"("availableToLay":[{"price":2.02,"size":5}]}}]}}]})");
    }

    // Changes the exchange's side only; the poller keeps showing its old version until a later
    // poll publishes.
    void moveVersion(int version)
    {
        exchange.markets(std::string(R"({"move":[{"marketId":")") + kMarketId
                         + R"(","book":{"version":)" + std::to_string(version) + "}}]}");
    }

    int poll(bool virtualise = true)
    {
        // Each call has a PooledRequest of its own, so several threads may run poll() at once.
        pelkBetfairNg::PooledRequest request(*client, 1);
        return poller->pollMarket(request.get(), virtualise);
    }

    // Requests of listMarketBook the exchange holds now.
    int held()
    {
        // The empty text is posted for its answer alone: the JSON that comes back carries the
        // count of held requests for each operation.
        const std::string json = exchange.faults("");
        pelkXMLDoc doc;
        doc.parseJSONFromCString(json.c_str(), static_cast<long>(json.size()));
        int count = 0;
        doc.find("//held/listMarketBook")->getValue(count);
        return count;
    }

    // Returns as soon as enough requests are held, and gives up after 300 tries with 10 ms between
    // them, about 3 s plus the queries. The sleep is real time and leaves the virtual clock, and
    // so the age of any claim, alone.
    bool awaitHeld(int count)
    {
        for (int i = 0; i < 300; ++i) {
            if (held() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Must come before the polls it is meant to stop, since it applies to the next `times`
    // requests.
    void holdNext(int times)
    {
        exchange.faults(R"({"op":"listMarketBook","kind":"hold","times":)" + std::to_string(times)
                        + "}");
    }

    int64_t currentVersion()
    {
        // Slot -1 asks for the newest book. The result -1 means there is none, which no version
        // loaded by these tests can equal.
        int slot = -1;
        const auto book = poller->getCurrentMarketBook(slot);
        return book ? book->version : -1;
    }

    std::shared_ptr<ngMarket> poller;
};

}  // namespace

TEST_F(MarketPoller, SendsTheExactBodyToThePathPacedUnderTheMarketNumber)
{
    for (const bool virtualise : {true, false}) {
        SCOPED_TRACE(virtualise);
        const int before = requests();
        ASSERT_EQ(poll(virtualise), 0);
        // One poll sends exactly one request, so before + 1 is also the number under which its
        // head and body are read back.
        ASSERT_EQ(requests(), before + 1);
        std::string body;
        const std::vector<std::string> head = headLines(before + 1, &body);
        ASSERT_FALSE(head.empty());
        EXPECT_EQ(head[0], "POST /exchange/betting/rest/v1.0/listMarketBook/ HTTP/1.1");
        EXPECT_EQ(body, std::string(
                            R"({"marketIds": ["1.123456789"], "priceProjection": { "priceData":[ )"
                            R"("EX_ALL_OFFERS","EX_TRADED" ], "virtualise": )")
                            + (virtualise ? "true" : "false")
                            + R"( }, "orderProjection": "ALL", "matchProjection": "NO_ROLLUP" })");
    }
    const auto pacer = client->throttle()->findPacer(kMarket, "listMarketBook");
    ASSERT_NE(pacer, nullptr);
    EXPECT_EQ(pacer->snapshot().totalCalls, 2u);
    // 1 is the exchange id given to bookPoller(); a pacer found under it would mean that the poll
    // was paced under the wrong number.
    EXPECT_EQ(client->throttle()->findPacer(1, "listMarketBook"), nullptr);
    EXPECT_EQ(poller->marketNumber(), kMarket);
    EXPECT_EQ(poller->exchangeMarketId(), kMarketId);
}

TEST_F(MarketPoller, NewPollerHasNoBookThenSlotOneHoldsTheFirst)
{
    int slot = -1;
    EXPECT_EQ(poller->getCurrentMarketBook(slot), nullptr);
    // Without a book the caller's slot number is left as it was.
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(poller->lastBookTime(), 0u);

    ASSERT_EQ(poll(), 0);
    slot = -1;
    const auto book = poller->getCurrentMarketBook(slot);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(book->marketId, kMarketId);
    ASSERT_EQ(book->runners.size(), 1u);
    EXPECT_DOUBLE_EQ(book->runners[0].ex.bestBackPrice, 2.0);
    EXPECT_NE(poller->lastBookTime(), 0u);

    // Slot numbers name slots; out of range names none.
    int named = 1;
    // Compares pointers: naming slot 1 gives the very book that asking for the newest gave, not a
    // copy.
    EXPECT_EQ(poller->getCurrentMarketBook(named), book);
    // Four polls in flight and the current book take five slots, 0 to 4, so 5 is the first number
    // out of range.
    named = 5;
    EXPECT_EQ(poller->getCurrentMarketBook(named), nullptr);

    // The next poll never takes the current slot.
    moveVersion(7);
    ASSERT_EQ(poll(), 0);
    slot = -1;
    EXPECT_EQ(poller->getCurrentMarketBook(slot)->version, 7);
    EXPECT_EQ(slot, 0);
}

TEST_F(MarketPoller, FourPollsInFlightLeaveNoSlotForAFifth)
{
    holdNext(4);
    std::vector<std::future<int>> polls;
    for (int i = 0; i < 4; ++i)
        polls.push_back(std::async(std::launch::async, [this] { return poll(); }));
    // All four polls must have reached the exchange, and so hold their claims, before the fifth
    // starts; otherwise it could still find a free slot.
    ASSERT_TRUE(awaitHeld(4));
    const int before = requests();
    EXPECT_EQ(poll(), pelkBetfairNg::kNoBookSlot);
    // The slot is claimed before anything is sent, so a poll without a slot costs no request.
    EXPECT_EQ(requests(), before);
    exchange.release();
    for (auto& result : polls)
        EXPECT_EQ(result.get(), 0);
    int slot = -1;
    EXPECT_NE(poller->getCurrentMarketBook(slot), nullptr);
}

TEST_F(MarketPoller, APollOverFifteenSecondsOldLosesItsSlotAndItsReply)
{
    holdNext(1);
    auto slow = std::async(std::launch::async, [this] { return poll(); });
    ASSERT_TRUE(awaitHeld(1));
    // The clock moves only once the poll is held, so its claim bears the earlier time and is now
    // 16 s old, past the 15 s limit.
    virtualClock->advance(16'000);
    moveVersion(20);
    ASSERT_EQ(poll(), 0);  // reclaims the slow poll's slot
    int slot = -1;
    const auto taken = poller->getCurrentMarketBook(slot);
    // A new poller's first claim gets slot 1, which the slow poll had. Finding the new book there
    // shows that its slot was taken over, although other slots were free.
    EXPECT_EQ(slot, 1);
    // Version 30 differs from the published 20, so a late reply carrying it would show if it got
    // through.
    moveVersion(30);
    exchange.release();  // well within the slow poll's 3 s time-out
    EXPECT_EQ(slow.get(), pelkBetfairNg::kBookSlotTaken);
    slot = -1;
    EXPECT_EQ(poller->getCurrentMarketBook(slot), taken);
    EXPECT_EQ(currentVersion(), 20);
}

TEST_F(MarketPoller, FailuresKeepTheNewestBook)
{
    ASSERT_EQ(poll(), 0);
    int slot = -1;
    const auto first = poller->getCurrentMarketBook(slot);
    ASSERT_EQ(slot, 1);

    // No request: nothing claimed, nothing sent.
    const int before = requests();
    EXPECT_EQ(poller->pollMarket(nullptr, true), pelkBetfairNg::kNoRequest);
    EXPECT_EQ(requests(), before);

    // A connection reset: -3, and its slot is free again.
    exchange.faults(R"({"op":"listMarketBook","kind":"reset"})");
    EXPECT_EQ(poll(), pelkBetfairNg::kNetworkError);
    // Slot 1 is current, which leaves four to claim. If the failed poll had kept its slot, the
    // fourth claim would fail.
    std::vector<ngMarket::Claim> claims(4);
    for (ngMarket::Claim& claim : claims)
        EXPECT_EQ(poller->claimSlot(claim), 0);
    EXPECT_EQ(claims[0].slot, 0);
    // The claims must go back before the next polls, which would otherwise return kNoBookSlot
    // instead of the errors expected below.
    for (const ngMarket::Claim& claim : claims)
        poller->releaseClaim(claim);

    // An HTTP error and a malformed reply: -4.
    exchange.faults(R"({"op":"listMarketBook","kind":"status","status":503})");
    EXPECT_EQ(poll(), pelkBetfairNg::kBadReply);
    exchange.faults(R"({"op":"listMarketBook","kind":"malformed_json"})");
    EXPECT_EQ(poll(), pelkBetfairNg::kBadReply);

    // The market gone: the exchange answers "[]".
    exchange.markets(std::string(R"({"remove":[")") + kMarketId + "\"]}");
    EXPECT_EQ(poll(), pelkBetfairNg::kBadReply);

    slot = -1;
    // The same pointer as after the first poll: none of the failures replaced the book or moved
    // the current slot.
    EXPECT_EQ(poller->getCurrentMarketBook(slot), first);
    EXPECT_EQ(slot, 1);
    // Every failure gave its slot back.
    for (ngMarket::Claim& claim : claims)
        EXPECT_EQ(poller->claimSlot(claim), 0);
}

TEST(MarketPollerReplies, PublishedWithoutTheNetwork)
{
    TempHome home;
    VirtualNgClock clock;
    auto client = pelkBetfairNg::instance();
    ngMarket poller(*client);
    poller.setMarketId("42", 2);
    // The text joins the exchange id and the market number with a dot: 2 and "42" give "2.42".
    EXPECT_EQ(poller.exchangeMarketId(), "2.42");
    EXPECT_EQ(poller.exchangeId(), 2);
    EXPECT_EQ(poller.marketNumber(), 42);

    struct Case {
        const char* reply;
        int result;
    } cases[] = {
        {R"([{"marketId":"2.42","version":3,"runners":[{"selectionId":1}]}])", 0},
        {"[]", pelkBetfairNg::kBadReply},
        {"[{}]", pelkBetfairNg::kBadReply},
        {R"({"error":"x"})", pelkBetfairNg::kBadReply},
    };
    // The good reply comes first, so the three bad ones run against a published book, and version
    // 3 must still be current after them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        ngMarket::Claim claim;
        ASSERT_EQ(poller.claimSlot(claim), 0);
        pelkXMLDoc reply;
        reply.parseJSONFromCString(c.reply, static_cast<long>(std::strlen(c.reply)));
        EXPECT_EQ(poller.publishReply(claim, reply), c.result);
    }
    int slot = -1;
    const auto book = poller.getCurrentMarketBook(slot);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->version, 3);

    // A claim another poll took over publishes nothing.
    ngMarket::Claim stale;
    ASSERT_EQ(poller.claimSlot(stale), 0);
    // One millisecond past the limit makes the first claim old enough to be taken over.
    clock.advance(ngMarket::kReclaimAfterMs + 1);
    ngMarket::Claim fresh;
    ASSERT_EQ(poller.claimSlot(fresh), 0);
    // Both claims name the same slot, so the slot number alone cannot tell publishReply() which of
    // them still owns it.
    ASSERT_EQ(fresh.slot, stale.slot);
    pelkXMLDoc reply;
    reply.parseJSONFromCString(R"([{"version":9}])", 14);
    EXPECT_EQ(poller.publishReply(stale, reply), pelkBetfairNg::kBookSlotTaken);

    // Clearing drops the exchange id along with the books, so the id text becomes empty rather
    // than "2.".
    poller.clear();
    slot = -1;
    EXPECT_EQ(poller.getCurrentMarketBook(slot), nullptr);
    EXPECT_EQ(poller.exchangeMarketId(), "");
    client.reset();
    pelkBetfairNg::terminate();
}

TEST_F(MarketPoller, FinishedWithMarketDropsThePollerAndItsPacers)
{
    ASSERT_EQ(poll(), 0);
    ASSERT_NE(client->throttle()->findPacer(kMarket, "listMarketBook"), nullptr);
    pelkMarket* market = client->marketFind("test", kMarket, 1, true);
    ASSERT_NE(market, nullptr);
    market->unlock();

    // A market without a poller changes nothing.
    pelkMarket* other = client->marketFind("test", 77, 1, true);
    ASSERT_NE(other, nullptr);
    other->unlock();
    client->finishedWithMarket(other);
    client->finishedWithMarket(nullptr);
    EXPECT_EQ(client->bookPoller(kMarket, 1, false), poller);
    EXPECT_NE(client->throttle()->findPacer(kMarket, "listMarketBook"), nullptr);

    // The client gives up its own reference and the pacer here; the fixture's pointer is what
    // keeps the poller alive for the checks that follow.
    client->finishedWithMarket(market);
    EXPECT_EQ(client->bookPoller(kMarket, 1, false), nullptr);
    EXPECT_EQ(client->throttle()->findPacer(kMarket, "listMarketBook"), nullptr);
    // The poller goes with its last user; it still works meanwhile.
    int slot = -1;
    EXPECT_NE(poller->getCurrentMarketBook(slot), nullptr);
    // A weak pointer watches the poller without keeping it alive, so it expires once the fixture's
    // reference goes.
    std::weak_ptr<ngMarket> gone = poller;
    poller.reset();
    EXPECT_TRUE(gone.expired());
}
