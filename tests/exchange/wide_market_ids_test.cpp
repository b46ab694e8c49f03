// Market ids past 32 bits: the exchange's "1.4294971617" is market
// 4294971617 in the orders read back, in the bet history asked for and
// stored, and in the market cache's key, never market 4321.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "exchange/market_poller.h"
#include "market/market.h"
#include "tests/exchange/client_fixture.h"
#include "tests/exchange/exchange_api_fixture.h"

namespace {

// 2^32 + 4321; not a constant, so that a narrowing call compiles and fails.
long long kWide = 4294971617LL;
constexpr const char* kWideId = "1.4294971617";

// Logs in and loads both markets with the same runners, 11 and 12, so a bet or look-up sent to the
// wrong one finds a valid market and shows up in the test. 4294971617 - 2^32 = 4321, the number
// left when only the low 32 bits are kept.
class WideMarketIds : public ClientTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first: login() needs what it prepares.
        ClientTest::SetUp();
        ASSERT_EQ(login(), 0);
        exchange.options(R"({"matching":false})");
        for (const char* id : {kWideId, "1.4321"})
            exchange.markets(
                std::string(R"({"load":[{"marketId":")") + id
                + R"(","book":{"runners":[{"selectionId":11},{"selectionId":12}]}}]})");
    }

    // A back of 10 at 3.0 on runner 11 of `marketId`; its bet id.
    std::string place(const std::string& marketId)
    {
        exchange.orders(
            R"({"place":{"marketId":")" + marketId
            + R"(","instructions":[{"orderType":"LIMIT","selectionId":11,)"
              R"("side":"BACK","limitOrder":{"size":10,"price":3.0,"persistenceType":"LAPSE"}}]}})");
        Json held(exchange.orders(""));
        std::string last;
        // The list counts from 1 and ends at the first missing betId. The last entry is taken as
        // the order just placed; with no orders the result stays empty, which callers assert
        // against.
        for (int i = 1; !held("orders[" + std::to_string(i) + "]/betId").empty(); ++i)
            last = held("orders[" + std::to_string(i) + "]/betId");
        return last;
    }
};

TEST_F(WideMarketIds, CurrentOrderKeepsTheWholeMarketNumber)
{
    const std::string betId = place(kWideId);
    ASSERT_FALSE(betId.empty());
    ASSERT_EQ(client->getCurrentBets(1), 0);

    client->lockActiveBets();
    ASSERT_EQ(client->activeBets().size(), 1u);
    // A reference into the client's own collection, so it is read before unlockActiveBets().
    const bfActiveBets& bet = client->activeBets().begin()->second;
    EXPECT_EQ(bet.marketId, kWide);
    EXPECT_EQ(std::to_string(bet.betId), betId);
    client->unlockActiveBets();
}

TEST_F(WideMarketIds, BetHistoryAsksForAndStoresTheWideMarket)
{
    const std::string betId = place(kWideId);
    place("1.4321");  // what a truncated id would find
    // The bet is filled before its market is settled on runner 11, the one backed, and the history
    // is asked for after both.
    exchange.fill(R"({"betId":")" + betId + R"("})");
    exchange.settle(R"({"marketId":"1.4294971617","winners":[11]})");

    auto market = std::make_shared<pelkMarket>(kWide, 1);
    EXPECT_EQ(market->marketId, kWide);
    ASSERT_EQ(client->getBetHistory(market.get()), 0);
    // Exactly one bet: the one on market 4321 must not be stored here.
    ASSERT_EQ(market->bets->betsById.size(), 1u);
    const pelkBet& bet = *market->bets->betsById.begin()->second;
    EXPECT_EQ(std::to_string(bet.betId), betId);
    EXPECT_EQ(bet.marketId, kWide);
    EXPECT_EQ(bet.status, 7);
}

TEST_F(WideMarketIds, CacheAndPollerKeepTheMarketsApart)
{
    pelkMarket* wide = client->marketFind("test", kWide, 1, true);
    ASSERT_NE(wide, nullptr);
    // Each market found is unlocked before the next look-up.
    wide->unlock();
    pelkMarket* narrow = client->marketFind("test", 4321, 1, true);
    ASSERT_NE(narrow, nullptr);
    narrow->unlock();
    EXPECT_NE(wide, narrow);
    EXPECT_EQ(wide->marketId, kWide);
    EXPECT_EQ(pelkBetfairNg::exchangeMarketId(kWide, 1), kWideId);
    // The key keeps the full number and appends the second argument after a dash.
    EXPECT_EQ(pelkBetfairNg::marketKey(kWide, 1), "4294971617-1");
    EXPECT_EQ(client->bookPoller(kWide, 1, true)->exchangeMarketId(), kWideId);
}

}  // namespace
