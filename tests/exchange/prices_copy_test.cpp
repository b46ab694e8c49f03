// The newest book into a followed market: status and winners, in-play state,
// ladders and totals, traded volume, the horse-racing poll with cross
// prices, training amounts, and a placement at the exchange end to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/betfair_ng.h"
#include "market/ladder_prices.h"
#include "tests/exchange/prices_book_fixture.h"

namespace {

using Prices = PricesBookTest;

// A book of three runners with ladders and one fill on runner 11.
std::string book(const std::string& status, int betDelay = 0,
                 const std::string& runnerStatus = "ACTIVE")
{
    return R"({"marketId":"1.777001","status":")" + status + R"(","betDelay":)"
           + std::to_string(betDelay)
           + R"(,"numberOfWinners":1,"totalMatched":500,"runners":[)"
             R"({"selectionId":11,"status":")"
           + runnerStatus
           + R"(","totalMatched":40,"lastPriceTraded":2.1,)"
             R"("sp":{"nearPrice":2.2,"farPrice":2.4,"backStakeTaken":[{"price":2,"size":3},{"price":2.2,"size":4}],)"
             R"("layLiabilityTaken":[{"price":2,"size":6}]},)"
             R"("ex":{"availableToBack":[{"price":2.0,"size":10},{"price":1.99,"size":20}],)"
             R"("availableToLay":[{"price":2.02,"size":5}]},)"
             R"("matches":[{"betId":"900","side":"BACK","price":2.0,"size":1,"matchDate":"2023-11-14T22:13:20.000Z"}]},)"
             R"({"selectionId":12,"status":"LOSER","ex":{"availableToBack":[{"price":3.0,"size":7}]}},)"
             R"({"selectionId":13,"status":"REMOVED"},)"
             R"({"selectionId":99,"ex":{"availableToBack":[{"price":5.0,"size":1}]}}]})";
}

TEST_F(Prices, StatusAndLaddersFollowTheBook)
{
    // No poller yet, then a poller without a book: -6 from all three, and
    // the copy made its poller and one poll.
    EXPECT_EQ(client->getMarketStatus(market.get()), pelkBetfairNg::kNoMarketData);
    EXPECT_EQ(client->getMarketTradedVolumeCompressed(market.get()), pelkBetfairNg::kNoMarketData);
    const int before = count("listMarketBook");
    EXPECT_EQ(copy(), pelkBetfairNg::kNoMarketData);
    EXPECT_EQ(count("listMarketBook"), before + 1);
    EXPECT_TRUE(client->bookPoller(kMarket, 1, false));
    EXPECT_EQ(client->getMarketStatus(market.get()), pelkBetfairNg::kNoMarketData);
    EXPECT_EQ(client->getMarketTradedVolumeCompressed(market.get()), pelkBetfairNg::kNoMarketData);
    EXPECT_EQ(client->getCompleteMarketPricesCompressed(nullptr), pelkBetfairNg::kNoMarketData);

    // "OPEN" copies everything; the unknown runner 99 is skipped.
    market->statusCode = 3;
    publish(book("OPEN"));
    ASSERT_EQ(copy(), 0);
    EXPECT_EQ(client->lastActivity(), kNow);
    EXPECT_EQ(market->statusCode, 0);
    EXPECT_EQ(market->mMarketStatusString.peek(), "open");
    EXPECT_EQ(market->statusChangedAt, kNow);
    EXPECT_EQ(market->lastBookAt, kNow);
    EXPECT_DOUBLE_EQ(market->totalMatched, 500);
    EXPECT_DOUBLE_EQ(market->backAmountTotal, 10 + 20 + 7);
    EXPECT_DOUBLE_EQ(market->layAmountTotal, 5);
    EXPECT_EQ(market->matchCount, 1);
    EXPECT_EQ(market->numberOfWinners, 1);
    EXPECT_EQ(market->catalogueOrder, (OVRunnerOrder{{0, "11-0"}, {1, "12-0"}, {2, "13-0"}}));
    EXPECT_EQ(market->bookOrder, market->catalogueOrder);
    pelkRunners& first = runner("11-0");
    EXPECT_EQ(first.backPrices, (pelkRunners::PriceMap{{1.99, 20}, {2.0, 10}}));
    EXPECT_EQ(first.backPriceList, (std::vector<double>{2.0, 1.99}));
    EXPECT_EQ(first.layPrices, (pelkRunners::PriceMap{{2.02, 5}}));
    EXPECT_DOUBLE_EQ(first.bestBackPrice, 2.0);
    EXPECT_DOUBLE_EQ(first.bestLayPrice, 2.02);
    EXPECT_DOUBLE_EQ(first.backAmountTop10, 30);
    EXPECT_DOUBLE_EQ(first.spBackStakeTaken, 7);
    EXPECT_DOUBLE_EQ(first.spLayLiabilityTaken, 6);
    EXPECT_DOUBLE_EQ(first.mNearSPPrice.peek(), 2.2);
    EXPECT_DOUBLE_EQ(first.mFarSPPrice.peek(), 2.4);
    EXPECT_DOUBLE_EQ(first.mLastPriceMatched.peek(), 2.1);
    EXPECT_DOUBLE_EQ(first.mTotalAmountMatched.peek(), 40);
    EXPECT_DOUBLE_EQ(runner("12-0").bestLayPrice,
                     ngExchangePrices::kNoLayPrice);   // "ex" without lay offers
    EXPECT_DOUBLE_EQ(runner("13-0").bestLayPrice, 0);  // no "ex"
    EXPECT_TRUE(runner("13-0").removed);
    EXPECT_FALSE(first.removed);

    // "OPEN" again on an open market keeps its change time.
    clock.set(kNow + 10);
    publish(book("OPEN"));
    ASSERT_EQ(copy(), 0);
    EXPECT_EQ(market->statusChangedAt, kNow);

    // "SUSPENDED": code 3, ladders kept, totals 0 but the matched total, no fills.
    publish(book("SUSPENDED"));
    market->runners.at("11-0").backPrices[1.5] = 1;  // a ladder the copy must leave alone
    ASSERT_EQ(copy(), 0);
    EXPECT_EQ(market->statusCode, 3);
    EXPECT_EQ(market->mMarketStatusString.peek(), "suspended");
    EXPECT_EQ(market->statusChangedAt, kNow + 10);
    EXPECT_EQ(first.backPrices.size(), 3u);
    EXPECT_DOUBLE_EQ(market->totalMatched, 500);
    EXPECT_DOUBLE_EQ(market->backAmountTotal, 0);
    EXPECT_DOUBLE_EQ(market->layAmountTotal, 0);
    EXPECT_EQ(market->matchCount, 0);
    EXPECT_TRUE(market->catalogueOrder.empty());
    EXPECT_FALSE(market->bookOrder.empty());  // the last order stays

    // "INACTIVE", then an unknown status changes nothing.
    publish(book("INACTIVE"));
    ASSERT_EQ(copy(), 0);
    EXPECT_EQ(market->statusCode, 1);
    EXPECT_EQ(market->mMarketStatusString.peek(), "inactive");
    publish(book("ODD"));
    ASSERT_EQ(copy(), 0);
    EXPECT_EQ(market->statusCode, 1);
}

// A reply naming another market is not this market's book: none of its
// prices, status or fills reach the market or its bet store.
TEST_F(Prices, BookOfAnotherMarketIsNotCopied)
{
    std::string other = book("CLOSED");
    other.replace(other.find("1.777001"), 8, "1.777002");
    publish(other);
    EXPECT_EQ(copy(), pelkBetfairNg::kNoMarketData);
    EXPECT_EQ(client->getMarketStatus(market.get()), pelkBetfairNg::kNoMarketData);
    EXPECT_EQ(client->getMarketTradedVolumeCompressed(market.get()), pelkBetfairNg::kNoMarketData);
    EXPECT_EQ(client->getBetStatus(market->bets.get()), pelkBetfairNg::kNoMarketData);
    EXPECT_TRUE(runner("11-0").backPrices.empty());
    EXPECT_NE(market->statusCode, 2);
    EXPECT_TRUE(market->bets->betsById.empty());
}

TEST_F(Prices, ClosedBookSetsWinnersOnce)
{
    runner("13-0").winner = true;
    publish(book("CLOSED", 0, "WINNER"));
    ASSERT_EQ(copy(), 0);
    EXPECT_EQ(market->statusCode, 2);
    EXPECT_EQ(market->mMarketStatusString.peek(), "closed");
    EXPECT_EQ(market->statusChangedAt, kNow);
    EXPECT_EQ(market->closedAt, kNow);
    EXPECT_TRUE(runner("11-0").winner);
    EXPECT_FALSE(runner("12-0").winner);
    EXPECT_TRUE(runner("13-0").winner);  // "REMOVED" leaves it

    // A second "CLOSED", through the status read, changes nothing.
    clock.set(kNow + 60);
    publish(book("CLOSED", 0, "LOSER"));
    ASSERT_EQ(client->getMarketStatus(market.get()), 0);
    EXPECT_EQ(market->statusChangedAt, kNow);
    EXPECT_EQ(market->closedAt, kNow);
    EXPECT_TRUE(runner("11-0").winner);

    // The status read is re-entrant on the market lock.
    market->lock();
    publish(book("OPEN"));
    EXPECT_EQ(client->getMarketStatus(market.get()), 0);
    market->unlock();
    EXPECT_EQ(market->statusCode, 0);
}

TEST_F(Prices, InPlayStartFollowsTheBetDelay)
{
    // The login measured the test exchange's real clock against this test's
    // frozen one; here the two clocks agree (the offset has its own tests).
    client->mServerClockOffset.store(0);
    market->set_mMarketTime(kNow - 300);
    struct Step {
        int delay;
        time_t now;
        time_t inPlaySince;
    };
    const Step steps[] = {
        {5, kNow, kNow - 300},      // in play at the first book: the start time
        {5, kNow + 5, kNow - 300},  // set once per in-play period
        {0, kNow + 10, 0},
        {5, kNow + 20, kNow + 20},  // in play on a later book: now
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.now - kNow);
        clock.set(step.now);
        publish(book("OPEN", step.delay));
        ASSERT_EQ(copy(), 0);
        EXPECT_EQ(market->mInPlayDelay.peek(), step.delay);
        EXPECT_EQ(market->inPlaySince, step.inPlaySince);
        EXPECT_FALSE(market->firstBook);
    }
    EXPECT_EQ(market->inPlayText, "true");
}

TEST_F(Prices, TradedVolumeKeepsPricesMissingFromTheBook)
{
    const auto traded = [](const std::string& levels) {
        return R"({"marketId":"1.777001","status":"OPEN","runners":[{"selectionId":11,"ex":{"tradedVolume":)"
               + levels + "}}]}";
    };
    publish(traded(R"([{"price":2.0,"size":100}])"));
    ASSERT_EQ(client->getMarketTradedVolumeCompressed(market.get()), 0);
    EXPECT_DOUBLE_EQ(runner("11-0").maxTradedVolume, 100);
    publish(traded(R"([{"price":2.02,"size":50}])"));
    ASSERT_EQ(client->getMarketTradedVolumeCompressed(market.get()), 0);
    EXPECT_EQ(runner("11-0").tradedVolume, (pelkRunners::PriceMap{{2.0, 100}, {2.02, 50}}));
    EXPECT_DOUBLE_EQ(runner("11-0").maxTradedVolume, 50);
}

TEST_F(Prices, HorseRacingAsksWithoutVirtualPricesAndAddsCrossPrices)
{
    const std::string twoRunners =
        R"({"marketId":"1.777001","status":"OPEN","numberOfWinners":1,"runners":[)"
        R"({"selectionId":11,"ex":{"availableToBack":[{"price":1.5,"size":100}],"availableToLay":[{"price":1.52,"size":100}]}},)"
        R"({"selectionId":12,"ex":{"availableToBack":[{"price":2.9,"size":100}],"availableToLay":[{"price":3.2,"size":100}]}}]})";
    market->runners.erase("13-0");  // a runner without prices leaves no cross price
    std::map<int, pelkRunners::PriceMap> backOf11;
    for (const int eventType : {1, 7}) {
        SCOPED_TRACE(eventType);
        market->eventTypeId = eventType;
        publish(twoRunners);
        const int before = requests();
        ASSERT_EQ(copy(), 0);
        std::string body;
        headLines(before + 1, &body);
        EXPECT_NE(body.find(eventType == 7 ? R"("virtualise": false)" : R"("virtualise": true)"),
                  std::string::npos)
            << body;
        backOf11[eventType] = runner("11-0").backPrices;
    }
    EXPECT_EQ(backOf11[1], (pelkRunners::PriceMap{{1.5, 100}}));
    // Runner 12's lay offers at 3.2 cross into back offers of 11 below its best.
    ASSERT_EQ(backOf11[7].size(), 2u);
    EXPECT_DOUBLE_EQ(backOf11[7].at(1.5), 100);
    EXPECT_LT(backOf11[7].begin()->first, 1.5);
}

TEST_F(Prices, TrainingAddsTheSimulatedAmounts)
{
    static int statusCalls = 0;
    statusCalls = 0;
    pelkMarketServices::installSimulator(nullptr, nullptr, [](marketBets&) { ++statusCalls; });
    gBetSimulator = true;
    pelkRunners& first = runner("11-0");
    const double price = simPriceArray::priceFromIndex(100);
    first.simBackPrices[100] = 10;
    first.simLayPrices[0] = 4;
    runner("13-0").simBackPrices[100] = 99;  // removed by the book: not added
    publish(book("OPEN"));
    ASSERT_EQ(copy(), 0);
    EXPECT_DOUBLE_EQ(first.backPrices.at(price), 10);
    EXPECT_DOUBLE_EQ(first.layPrices.at(1000), 4);
    EXPECT_DOUBLE_EQ(market->backAmountTotal, 37 + 10);
    EXPECT_DOUBLE_EQ(market->layAmountTotal, 5 + 4);
    EXPECT_EQ(first.backPriceList,
              (std::vector<double>{2.0, 1.99}));  // lists as the book gave them
    EXPECT_EQ(statusCalls, 1);                    // the bets went to the simulator
    EXPECT_TRUE(market->bets->betsById.empty());
}

// A placement crossing the ladder at the exchange, then one price copy.
TEST_F(Prices, PlacedOrderAndItsFillsReachTheMarket)
{
    exchange.markets(
        R"({"load":[{"marketId":"1.777001","book":{"runners":[{"selectionId":11,"ex":{)"
        R"("availableToBack":[{"price":3.0,"size":5},{"price":2.9,"size":10}],)"
        R"("availableToLay":[{"price":3.1,"size":7}]}},{"selectionId":12}]}}]})");
    const std::string placed = exchange.orders(
        R"({"place":{"marketId":"1.777001","instructions":[{"orderType":"LIMIT","selectionId":11,"side":"BACK",)"
        R"("limitOrder":{"size":8,"price":2.9,"persistenceType":"LAPSE"}}]}})");
    ASSERT_NE(placed.find("SUCCESS"), std::string::npos) << placed;
    ASSERT_EQ(market->getPrices(), 0);

    int slot = -1;
    const auto newest = client->bookPoller(kMarket, 1, false)->getCurrentMarketBook(slot);
    ASSERT_TRUE(newest);
    pelkRunners& first = runner("11-0");
    pelkRunners::PriceMap back;
    for (const ngPriceSize& level : newest->runners.at(0).ex.availableToBack)
        back[level.price] = level.size;
    EXPECT_EQ(first.backPrices, back);
    EXPECT_FALSE(first.layPrices.empty());

    market->bets->lock();
    ASSERT_EQ(market->bets->betsById.size(), 1u);
    const pelkBet& bet = *market->bets->betsById.begin()->second;
    EXPECT_DOUBLE_EQ(bet.matchedSize, 8);
    EXPECT_EQ(bet.matchCount, 2);
    EXPECT_NEAR(bet.averagePriceMatched, 2.9625, 1e-9);
    EXPECT_EQ(bet.status, 3);
    EXPECT_EQ(bet.selectionId, "11-0");
    EXPECT_EQ(bet.exchangeId, 1);
    EXPECT_EQ(bet.marketId, kMarket);
    EXPECT_TRUE(market->bets->hasBets);
    market->bets->unlock();
}

}  // namespace
