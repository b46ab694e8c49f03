// Settled orders that a lying or shifting exchange lists: an order listed on
// two pages (the list moved between requests) or an order of another market
// is no settled order of this market, so it cannot make the history count
// as complete while a fill of the market has no bet.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "market/market.h"
#include "tests/exchange/client_fixture.h"
#include "tests/exchange/exchange_api_fixture.h"

namespace {

constexpr const char* kClearedPath = "/exchange/betting/rest/v1.0/listClearedOrders/";

std::string scripted(const std::string& json)
{
    std::string escaped;
    for (char c : json) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return "\"body\":\"" + escaped + "\",\"times\":1";
}

std::string settled(const std::string& betId, const std::string& marketId = "1.500")
{
    return R"({"marketId":")" + marketId + R"(","selectionId":11,"betId":")" + betId
           + R"(","placedDate":"2026-12-14T10:00:00.000Z","side":"BACK","priceMatched":3.0,)"
             R"("sizeSettled":10,"profit":20})";
}

std::string page(const std::vector<std::string>& orders, bool more)
{
    std::string text = R"({"clearedOrders":[)";
    for (size_t i = 0; i < orders.size(); ++i)
        text += (i ? "," : "") + orders[i];
    return text + R"(],"moreAvailable":)" + (more ? "true" : "false") + "}";
}

class ClearedOrdersShiftingPages : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        ASSERT_EQ(login(), 0);
        market = std::make_shared<pelkMarket>(500, 1);
        market->runners["11-0"].selectionId.store("11-0");
    }

    void TearDown() override
    {
        market.reset();
        ClientTest::TearDown();
    }

    std::shared_ptr<pelkMarket> market;
};

TEST_F(ClearedOrdersShiftingPages, CompleteCountsEachBetOfTheMarketOnce)
{
    struct Case {
        const char* name;
        std::vector<std::string> pages;
        int matchCount;
        size_t bets;
        bool complete;
    } cases[] = {
        // The list moved by one between the pages: 102 comes twice.
        {"overlapping pages",
         {page({settled("101"), settled("102")}, true),
          page({settled("102"), settled("103")}, false)},
         4,
         3,
         false},
        {"overlapping pages, all fills read",
         {page({settled("101"), settled("102")}, true),
          page({settled("102"), settled("103")}, false)},
         3,
         3,
         true},
        {"another market's order",
         {page({settled("101"), settled("104", "1.501")}, false)},
         2,
         1,
         false},
        {"bet id 0", {page({settled("101"), settled("0")}, false)}, 2, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        market = std::make_shared<pelkMarket>(500, 1);
        for (const std::string& reply : c.pages)
            exchange.script(kClearedPath, scripted(reply));
        market->matchCount = c.matchCount;
        ASSERT_EQ(client->getBetHistory(market.get()), 0);
        EXPECT_EQ(market->bets->betsById.size(), c.bets);
        EXPECT_EQ(market->betHistoryComplete, c.complete);
    }
}

}  // namespace
