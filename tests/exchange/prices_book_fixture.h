#pragma once
// A logged-in client and a market with runners 11-0, 12-0 and 13-0 that
// the exchange does not know, so the price copy's own poll reads "[]" and
// the book a test publishes through the poller stays the newest.
#include <memory>
#include <string>

#include "exchange/market_book.h"
#include "exchange/market_poller.h"
#include "foundation/doc/doc_document.h"
#include "market/market.h"
#include "market/market_services.h"
#include "tests/exchange/client_fixture.h"
#include "tests/support/frozen_clock.h"

class PricesBookTest : public ClientTest {
protected:
    static constexpr int kMarket = 777001;
    static constexpr time_t kNow = 1'700'000'000;

    void SetUp() override
    {
        ClientTest::SetUp();
        ASSERT_EQ(login(), 0);
        market = std::make_shared<pelkMarket>(kMarket, 1);
        for (const char* key : {"11-0", "12-0", "13-0"})
            market->runners[key].set_selectionId(key);
    }

    void TearDown() override
    {
        gBetSimulator = false;
        pelkMarketServices::installSimulator(nullptr, nullptr);
        market.reset();
        ClientTest::TearDown();
    }

    // Publishes `[book]` as the poller's newest book.
    void publish(const std::string& book)
    {
        const auto poller = client->bookPoller(kMarket, 1, true);
        ASSERT_TRUE(poller);
        ngMarket::Claim claim;
        ASSERT_EQ(poller->claimSlot(claim), 0);
        const std::string reply = "[" + book + "]";
        pelkXMLDoc doc;
        doc.parseJSONFromCString(reply.c_str(), static_cast<long>(reply.size()));
        ASSERT_EQ(poller->publishReply(claim, doc), 0);
    }

    int copy() { return client->getCompleteMarketPricesCompressed(market.get()); }

    pelkRunners& runner(const char* key) { return market->runners.at(key); }

    FrozenClock clock{kNow};
    std::shared_ptr<pelkMarket> market;
};
