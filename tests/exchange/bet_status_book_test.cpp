// The user's orders and fills of the newest book into the market's bet
// store: sizes, prices and statuses per listing, the clean-up of bets no
// longer listed or with a batch in flight, closed books and stores, and
// the training-mode hand-off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/betfair_ng.h"
#include "market/bet_in_progress.h"
#include "tests/exchange/prices_book_fixture.h"

namespace {

using BetStatus = PricesBookTest;

// The id is placed as text, so a test can pass one that is not a number. The side is fixed to
// BACK, which is why the tests expect betType 0.
std::string order(const std::string& id, const std::string& status, double price, double size,
                  double matched, double remaining, const std::string& persistence = "LAPSE")
{
    return R"({"betId":")" + id + R"(","status":")" + status
           + R"(","side":"BACK","persistenceType":")" + persistence
           + R"(","placedDate":"2023-11-14T22:00:00.000Z","price":)" + std::to_string(price)
           + R"(,"size":)" + std::to_string(size) + R"(,"sizeMatched":)" + std::to_string(matched)
           + R"(,"sizeRemaining":)" + std::to_string(remaining) + "}";
}

// Each fill carries the same match date, so fills of one bet differ only in price and size.
std::string fill(const std::string& id, double price, double size, const std::string& side = "BACK")
{
    return R"({"betId":")" + id + R"(","side":")" + side + R"(","price":)" + std::to_string(price)
           + R"(,"size":)" + std::to_string(size) + R"(,"matchDate":"2023-11-14T22:13:20.000Z"})";
}

// A book whose runner 11 lists these orders and fills.
std::string book(const std::vector<std::string>& orders, const std::vector<std::string>& fills,
                 const std::string& status = "OPEN")
{
    // A comma goes before each item except the first, and an empty list gives an empty JSON array,
    // which stands for a runner without orders or fills.
    const auto join = [](const std::vector<std::string>& items) {
        std::string text;
        for (const std::string& item : items)
            text += (text.empty() ? "" : ",") + item;
        return text;
    };
    return R"({"marketId":"1.777001","status":")" + status
           + R"(","runners":[{"selectionId":11,"orders":[)" + join(orders) + R"(],"matches":[)"
           + join(fills) + "]}]}";
}

// The cases fill this by position, so the order of the fields matters. {20, 2.5, 0, 20, 2.0, 2, 3,
// 3, 0} reads as matched 20 at an average of 2.5, nothing unmatched, size 20, price 2.0, two
// fills, both statuses 3, locked 0.
struct Expected {
    double matchedSize, averagePriceMatched, unmatchedSize, size, price;
    int matchCount, status, orderStatus, locked;
};

TEST_F(BetStatus, EachListingRecomputesTheBet)
{
    struct Case {
        const char* name;
        std::vector<std::string> orders, fills;
        Expected bet;
    };
    // The average is weighted by size: (10 x 2.0 + 10 x 3.0) / 20 = 2.5, while price stays the
    // order's own 2.0. The size is matched plus remaining, not the size placed: 4 + 6 = 10, but 6
    // + 0 = 6 for the order placed at 10. Locked follows the persistence: 0 for LAPSE, 1 for
    // PERSIST, 2 for MARKET_ON_CLOSE.
    const Case cases[] = {
        {"two fills of a complete order",
         {order("5", "EXECUTION_COMPLETE", 2.0, 20, 20, 0)},
         {fill("5", 2.0, 10), fill("5", 3.0, 10)},
         {20, 2.5, 0, 20, 2.0, 2, 3, 3, 0}},
        {"partly matched live order",
         {order("5", "EXECUTABLE", 4.0, 10, 4, 6, "PERSIST")},
         {fill("5", 4.0, 4)},
         {4, 4.0, 6, 10, 4.0, 1, 5, 3, 1}},
        {"live order with nothing matched",
         {order("5", "EXECUTABLE", 4.0, 10, 0, 10, "MARKET_ON_CLOSE")},
         {},
         {0, 0, 10, 10, 4.0, 0, 4, 4, 2}},
        {"complete order with nothing matched",
         {order("5", "EXECUTION_COMPLETE", 4.0, 10, 0, 0)},
         {},
         {0, 0, 0, 0, 4.0, 0, 2, 2, 0}},
        {"complete order cut to its size matched",
         {order("5", "EXECUTION_COMPLETE", 2.0, 10, 6, 0)},
         {fill("5", 2.0, 6)},
         {6, 2.0, 0, 6, 2.0, 1, 3, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new market per case gives an empty store. A bet 5 left from the case before would
        // carry its apiCalls count into this one.
        market = std::make_shared<pelkMarket>(kMarket, 1);
        publish(book(c.orders, c.fills));
        ASSERT_EQ(client->getBetStatus(market->bets.get()), 0);
        marketBets& store = *market->bets;
        ASSERT_EQ(store.betsById.size(), 1u);
        const pelkBet& bet = *store.betsById.at(5);
        EXPECT_DOUBLE_EQ(bet.matchedSize, c.bet.matchedSize);
        EXPECT_DOUBLE_EQ(bet.averagePriceMatched, c.bet.averagePriceMatched);
        EXPECT_DOUBLE_EQ(bet.unmatchedSize, c.bet.unmatchedSize);
        EXPECT_DOUBLE_EQ(bet.size, c.bet.size);
        EXPECT_DOUBLE_EQ(bet.price, c.bet.price);
        EXPECT_EQ(bet.matchCount, c.bet.matchCount);
        EXPECT_EQ(bet.status, c.bet.status);
        EXPECT_EQ(bet.orderStatus, c.bet.orderStatus);
        EXPECT_EQ(bet.locked, c.bet.locked);
        EXPECT_EQ(bet.betType, 0);
        // The listing counts one and each fill one more, so the case with two fills ends at the
        // mark plus 3.
        EXPECT_EQ(bet.apiCalls, pelkBet::kOwnBetMark + c.bet.matchCount + 1);
        EXPECT_EQ(bet.selectionId, "11-0");
        EXPECT_EQ(bet.marketId, kMarket);
        EXPECT_EQ(bet.exchangeId, 1);
        EXPECT_TRUE(bet.placed);
        EXPECT_TRUE(bet.refreshed);
        EXPECT_NE(bet.placedDate, 0);
        EXPECT_TRUE(store.hasBets);
        EXPECT_EQ(store.lastStatusRefresh, kNow);
        // The time index holds one entry per matched bet, not per fill: the two fills of the first
        // case still give one.
        EXPECT_EQ(store.matchesByTime.size(), c.fills.empty() ? 0u : 1u);
    }
}

TEST_F(BetStatus, LiveBetThatEndsUnmatchedReadsComplete)
{
    publish(book({order("5", "EXECUTABLE", 4.0, 10, 0, 10)}, {}));
    ASSERT_EQ(client->getBetStatus(market->bets.get()), 0);
    EXPECT_EQ(market->bets->betsById.at(5)->status, 4);
    // The same bet is listed again with nothing matched or remaining, so its status goes from 4 to
    // 2 and its size from 10 to 0, while the call count carries on from the first update.
    publish(book({order("5", "EXECUTION_COMPLETE", 4.0, 10, 0, 0)}, {}));
    ASSERT_EQ(client->getBetStatus(market->bets.get()), 0);
    const pelkBet& bet = *market->bets->betsById.at(5);
    EXPECT_EQ(bet.status, 2);
    EXPECT_DOUBLE_EQ(bet.size, 0);
    EXPECT_EQ(bet.apiCalls, pelkBet::kOwnBetMark + 2);  // counted once per listing
}

TEST_F(BetStatus, BetsNoLongerListedLeaveTheStoreButStayReadable)
{
    marketBets& store = *market->bets;
    publish(book(
        {order("5", "EXECUTION_COMPLETE", 2.0, 4, 4, 0), order("6", "EXECUTABLE", 3.0, 2, 0, 2)},
        {fill("5", 2.0, 4)}));
    ASSERT_EQ(client->getBetStatus(&store), 0);
    ASSERT_EQ(store.betsById.size(), 2u);
    const pelkBet* held = store.betsById.at(5).get();  // as a screen would keep it
    // With true, betFind creates the bet if it is absent. This puts a bet in the store that no
    // book has listed.
    store.betFind(7, true);                            // made elsewhere, never listed

    // An "EXECUTABLE" order with nothing remaining is left out of the index.
    publish(book({order("6", "EXECUTABLE", 3.0, 2, 0, 0)}, {}));
    ASSERT_EQ(client->getBetStatus(&store), 0);
    EXPECT_TRUE(store.betsById.empty());
    EXPECT_TRUE(store.matchesByTime.empty());
    EXPECT_DOUBLE_EQ(held->matchedSize, 4);  // retired, not freed
    // Three bets retire for different reasons: 5 is gone from the book, 6 is listed with nothing
    // remaining, and 7 was never listed.
    EXPECT_EQ(store.retiredBets.size(), 3u);

    // Listed again, it comes back once, with one time entry.
    publish(book({order("5", "EXECUTION_COMPLETE", 2.0, 4, 4, 0)}, {fill("5", 2.0, 4)}));
    ASSERT_EQ(client->getBetStatus(&store), 0);
    ASSERT_EQ(store.betsById.size(), 1u);
    // The earlier time entry had to go when bet 5 was retired, or its return would leave two
    // entries for one bet.
    EXPECT_EQ(store.matchesByTime.size(), 1u);
}

TEST_F(BetStatus, ABetWithABatchInFlightIsTakenOutUntilItEnds)
{
    marketBets& store = *market->bets;
    pelkBetsInProgress progress(false);
    // The link ties this entry to bet 5, and a deadline 30 past the test's present time marks the
    // batch as still running.
    progress.linkedBetId = 5;
    progress.deadline = kNow + 30;
    store.addInProgress(&progress);
    publish(book({order("5", "EXECUTABLE", 4.0, 10, 0, 10)}, {}));
    ASSERT_EQ(client->getBetStatus(&store), 0);
    EXPECT_EQ(store.betsById.count(5), 0u);
    // A deadline of 0 ends the batch. No new book is published, so the bet comes back from the
    // same book that was read while it was held out.
    progress.deadline = 0;
    ASSERT_EQ(client->getBetStatus(&store), 0);
    EXPECT_EQ(store.betsById.count(5), 1u);
    // The store keeps a pointer to a local variable, so the entry must be taken off before the
    // test returns.
    store.removeInProgress(&progress);
}

TEST_F(BetStatus, ClosedBooksStoresAndMissingBooks)
{
    marketBets& store = *market->bets;
    // This check has to come before the first publish, which would give the market a book to read.
    EXPECT_EQ(client->getBetStatus(&store), pelkBetfairNg::kNoMarketData);  // no poller
    EXPECT_EQ(client->getBetStatus(nullptr), pelkBetfairNg::kNoMarketData);

    // A closed book counts as success, yet its order is neither stored nor noted in hasBets.
    publish(book({order("5", "EXECUTABLE", 4.0, 10, 0, 10)}, {}, "CLOSED"));
    EXPECT_EQ(client->getBetStatus(&store), 0);
    EXPECT_TRUE(store.betsById.empty());
    EXPECT_FALSE(store.hasBets);

    // A closed store notes whether the book lists bets, and nothing more.
    store.marketStatus = 2;
    publish(book({order("5", "EXECUTABLE", 4.0, 10, 0, 10)}, {}));
    EXPECT_EQ(client->getBetStatus(&store), 0);
    EXPECT_TRUE(store.hasBets);
    EXPECT_TRUE(store.betsById.empty());
    // The refresh time is still 0 after both updates, so neither the closed book nor the closed
    // store stamps it.
    EXPECT_EQ(store.lastStatusRefresh, 0);

    // A bet id that is not a number is stored under 0 and kept.
    store.marketStatus = 0;
    publish(book({order("x", "EXECUTABLE", 4.0, 10, 0, 10)}, {}));
    EXPECT_EQ(client->getBetStatus(&store), 0);
    ASSERT_EQ(store.betsById.count(0), 1u);
    // The address is kept to show that the second reading reuses the same object. Its count is
    // back at the mark plus 1 and not at plus 2, and nothing is retired.
    const pelkBet* unnamed = store.betsById.at(0).get();
    EXPECT_EQ(client->getBetStatus(&store), 0);
    EXPECT_EQ(store.betsById.at(0).get(), unnamed);  // made anew in place
    EXPECT_EQ(unnamed->apiCalls, pelkBet::kOwnBetMark + 1);
    EXPECT_TRUE(store.retiredBets.empty());

    // A fill whose date does not read is indexed once, however often listed.
    publish(R"({"marketId":"1.777001","status":"OPEN","runners":[{"selectionId":11,"orders":[)"
            + order("8", "EXECUTABLE", 2.0, 10, 3, 7)
            + R"(],"matches":[{"betId":"8","price":2.0,"size":3}]}]})");
    EXPECT_EQ(client->getBetStatus(&store), 0);
    EXPECT_EQ(client->getBetStatus(&store), 0);
    EXPECT_EQ(store.matchesByTime.count(0), 1u);
    EXPECT_EQ(store.betsById.at(8)->matchedDate, 0);
}

TEST_F(BetStatus, TrainingGoesToTheSimulator)
{
    // The lambda below captures nothing and can reach this variable only because it is static. It
    // is reset on the next line since a static keeps its value if the test runs again in the same
    // process.
    static marketBets* updated = nullptr;
    updated = nullptr;
    pelkMarketServices::installSimulator(nullptr, nullptr,
                                         [](marketBets& bets) { updated = &bets; });
    gBetSimulator = true;
    // Outside training mode a market without a poller returns kNoMarketData, so the 0 here shows
    // that the simulator took over before a book was looked for.
    EXPECT_EQ(client->getBetStatus(market->bets.get()), 0);  // no poller: no book read
    EXPECT_EQ(updated, market->bets.get());
    // A null order translates to 2, the same status as a complete order with nothing matched. The
    // cast gives the null pointer its order type.
    EXPECT_EQ(pelkBetfairNg::translateOrderStatus(static_cast<const ngOrder*>(nullptr)), 2);
}

}  // namespace
