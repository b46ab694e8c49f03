// End to end: bets placed and matched at the test exchange (through its API
// and its control port), the market settled, one bet-history call: the
// store's settled bets are the exchange's cleared orders.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/timetext.h"
#include "market/market.h"
#include "tests/exchange/client_fixture.h"
#include "tests/exchange/exchange_api_fixture.h"

namespace {

class BetHistorySettlement : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        ASSERT_EQ(login(), 0);
        // Runner 11 offers 5 at 3.0 to backers and 7 at 3.1 to layers;
        // runner 12 has an empty ladder.
        exchange.markets(
            R"({"load":[{"marketId":"1.500","book":{"runners":[{"selectionId":11,"ex":{)"
            R"("availableToBack":[{"price":3.0,"size":5}],"availableToLay":[{"price":3.1,"size":7}]}},)"
            R"({"selectionId":12}]}}]})");
        market = std::make_shared<pelkMarket>(500, 1);
        for (const char* key : {"11-0", "12-0"})
            market->runners[key].selectionId.store(key);
    }

    void TearDown() override
    {
        market.reset();
        ClientTest::TearDown();
    }

    static std::string instruction(long selection, const char* side, double size, double price)
    {
        return R"({"orderType":"LIMIT","selectionId":)" + std::to_string(selection) + R"(,"side":")"
               + side + R"(","limitOrder":{"size":)" + std::to_string(size) + R"(,"price":)"
               + std::to_string(price) + R"(,"persistenceType":"LAPSE"}})";
    }

    // A placement through the exchange's API, in the client's session.
    void placeThroughApi(long selection, const char* side, double size, double price)
    {
        pelkBetfairNg::Call call;
        call.operation = "placeOrders";
        call.timeoutSeconds = pelkBetfairNg::kOrdersTimeout;
        call.paced = false;
        call.checkAlive = false;
        int errorCode = 0;
        std::string errorText;
        const std::string body = R"({"marketId":"1.500","instructions":[)"
                                 + instruction(selection, side, size, price) + "]}";
        ASSERT_EQ(client->callExchange(
                      call, body, [](pelkXMLDoc&) { return pelkBetfairNg::kSuccess; }, errorCode,
                      errorText),
                  0);
    }

    void placeThroughControl(long selection, const char* side, double size, double price)
    {
        exchange.orders(R"({"place":{"marketId":"1.500","instructions":[)"
                        + instruction(selection, side, size, price) + "]}}");
    }

    std::shared_ptr<pelkMarket> market;
};

TEST_F(BetHistorySettlement, StoreHoldsTheExchangesClearedOrders)
{
    placeThroughApi(11, "BACK", 4, 3.0);     // matched 4 at 3.0 at once
    placeThroughApi(11, "LAY", 6, 3.1);      // matched 6 at 3.1 at once
    placeThroughControl(12, "BACK", 10, 5);  // rests, then 6 of it filled
    placeThroughControl(12, "LAY", 3, 1.5);  // never matched: lapses
    Json held(exchange.orders(""));
    const std::string partly = held("orders[3]/betId");
    exchange.fill(R"({"betId":")" + partly + R"(","size":6,"price":5.0})");

    // The book's fills count what a complete history holds.
    ASSERT_EQ(client->getCompleteMarketPricesCompressed(market.get()), 0);
    EXPECT_EQ(market->matchCount, 3);
    exchange.settle(R"({"marketId":"1.500","winners":[11]})");

    ASSERT_EQ(client->getBetHistory(market.get()), 0);
    EXPECT_TRUE(market->betHistoryComplete);
    EXPECT_EQ(market->bets->marketStatus, 2);

    Json orders(exchange.orders(""));
    size_t settled = 0;
    for (int n = 1; orders.has("orders[" + std::to_string(n) + "]"); ++n) {
        const std::string at = "orders[" + std::to_string(n) + "]/";
        SCOPED_TRACE(orders(at + "betId"));
        const pelkBet* bet = market->bets->betFind(std::stoll(orders(at + "betId")), false);
        const std::string outcome = orders(at + "outcome");
        if (outcome != "WON" && outcome != "LOST") {
            // The lapsed lay came in with the book's orders, unsettled.
            EXPECT_TRUE(!bet || bet->status != 7);
            continue;
        }
        ++settled;
        ASSERT_NE(bet, nullptr);
        EXPECT_EQ(bet->status, 7);
        EXPECT_DOUBLE_EQ(bet->matchedSize, std::stod(orders(at + "sizeMatched")));
        EXPECT_DOUBLE_EQ(bet->size, bet->matchedSize);
        EXPECT_DOUBLE_EQ(bet->unmatchedSize, 0);
        EXPECT_DOUBLE_EQ(bet->averagePriceMatched, std::stod(orders(at + "avgPriceMatched")));
        EXPECT_DOUBLE_EQ(bet->settledProfit, std::stod(orders(at + "profit")));
        EXPECT_DOUBLE_EQ(bet->settledResult, bet->settledProfit);
        EXPECT_DOUBLE_EQ(bet->profitIfWin, bet->settledProfit);
        EXPECT_EQ(bet->betType, orders(at + "side") == "BACK" ? 0 : 1);
        EXPECT_EQ(bet->selectionId, orders(at + "selectionId") + "-0");
        EXPECT_EQ(bet->matchedDate, AsTime_tFromRaceDate(orders(at + "placedDate")));
        EXPECT_NE(bet->matchedDate, 0);
    }
    EXPECT_EQ(settled, 3u);
    size_t settledInStore = 0;
    for (const auto& [id, bet] : market->bets->betsById)
        settledInStore += bet->status == 7;
    EXPECT_EQ(settledInStore, settled);
    EXPECT_EQ(market->bets->matchesByTime.size(), settled);
    // Back 4 at 3.0 won 8; lay 6 at 3.1 on the winner lost 12.6; back 6 at
    // 5.0 on the loser lost 6.
    EXPECT_DOUBLE_EQ(market->bets->betFind(std::stoll(partly), false)->settledProfit, -6);
}

}  // namespace
