// Closed markets with their bet history read, and the wallets when no
// market is named.
#include <gtest/gtest.h>

#include <string>

#include "exchange/closed_markets.h"
#include "tests/views/views_fixture.h"
#include "views/market_views.h"

namespace {

const std::string kClosed = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>"
                            "<isClosed>true</isClosed></OVR>";
const std::string kOpen = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>"
                          "<isClosed>false</isClosed></OVR>";

class Closed : public ViewsTest {
protected:
    // Market `number` moved to the closed list, its history read or not.
    void close(int number, bool read)
    {
        pelkMarket* market = follow(number);
        ASSERT_NE(market, nullptr);
        market->statusCode = pelkMarket::kStatusClosed;
        market->betHistoryComplete = read;
        market->unlock();
        client->closedMarketList().marketAppend(client->marketRemove(market));
    }

    bool closed(const std::string& market, const std::string& exchange, const std::string& list,
                std::string& reply)
    {
        return ovviews::isMarketClosed(market, exchange, list, reply);
    }
};

TEST_F(Closed, NoMarketAnswersTheWallets)
{
    std::string reply;
    const std::string zero = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><isClosed>false"
                             "</isClosed><ukWallet><![CDATA[0.00]]></ukWallet><ausWallet><![CDATA["
                             "0.00]]></ausWallet></OVR>";
    for (const char* exchangeId : {"1", "7", "0", ""}) {
        EXPECT_FALSE(closed("0", exchangeId, "", reply));
        EXPECT_EQ(reply, zero) << exchangeId;
    }
    EXPECT_FALSE(closed("111", "0", "", reply));
    EXPECT_EQ(reply, zero);

    exchange.account(R"({"funds":{"UK":{"availableToBetBalance":1234.5}}})");
    int result = 0, code = 0;
    std::string text;
    client->getWallet(1, result, code, text);
    EXPECT_FALSE(closed("0", "1", "", reply));
    EXPECT_NE(reply.find("<ukWallet><![CDATA[1,234.50]]></ukWallet>"), std::string::npos) << reply;
}

TEST_F(Closed, ListedMarketsClosedAndRead)
{
    close(111, true);
    close(333, false);
    std::string reply;
    const struct {
        const char* market;
        const char* list;
        bool closed;
    } cases[] = {
        {"0", "111", true},       // the list, not the market
        {"111", "", true},        // no list: the market
        {"222", ",111", false},   // empty first element: the market
        {"111", ",", false},      // "111" then an empty element
        {"0", "111,222", false},  // 222 is open
        {"0", "111,333", false},  // 333's history is not read
        {"0", "111,111", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(closed(c.market, "1", c.list, reply), c.closed) << c.market << " " << c.list;
        EXPECT_EQ(reply, c.closed ? kClosed : kOpen) << c.market << " " << c.list;
    }
    EXPECT_FALSE(closed("111", "2", "", reply));  // another exchange
}

}  // namespace
