// The account's current orders read into the active-bets map: status
// translation, paging and its failures, the names of the orders' markets,
// and replies that must store nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/market_book.h"
#include "market/market.h"
#include "tests/exchange/client_fixture.h"

namespace {

// Drives `getCurrentBets` against the local test exchange and checks both the requests it sends
// and what ends up in the active-bets map. Orders come either from bets really placed, with a
// small `page_size` to force paging, or from scripted replies and faults. The full read collects
// the pages first, then asks once for the market names, and stores the bets last, so a read that
// breaks off while paging leaves no names request and an unchanged map. Tests touch that map
// between `lockActiveBets` and `unlockActiveBets`.
constexpr const char* kOrdersPath = "/exchange/betting/rest/v1.0/listCurrentOrders/";
constexpr const char* kCataloguePath = "/exchange/betting/rest/v1.0/listMarketCatalogue/";

// Returns the members of a script argument without the outer braces: the reply escaped into a JSON
// string, then a `times` of 1. A reply of {"a":1} gives "body":"{\"a\":1}","times":1. Raw line
// feeds or other control characters are not escaped, so `json` must not hold them. The count has
// to stay the last character, because the repeated-page test cuts it off.
std::string scripted(const std::string& json)
{
    std::string escaped;
    for (char c : json) {
        // Backslashes need it as much as quotes: the odd market id of bet 8 already carries
        // escaped quotes, and these must still be escaped once the exchange has unpacked the body.
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return "\"body\":\"" + escaped + "\",\"times\":1";
}

// One entry for a `currentOrders` array. The ids and the status are pasted in as they are, so a
// caller with quotes in an id must pass them already escaped. The average matched price repeats
// `price` even when `matched` is 0.
std::string order(const std::string& betId, const std::string& marketId, double price,
                  const std::string& status, double matched)
{
    return R"({"betId":")" + betId + R"(","marketId":")" + marketId
           + R"(","selectionId":11,"handicap":0,"priceSize":{"price":)" + std::to_string(price)
           + R"(,"size":2},"side":"BACK","status":")" + status + R"(","averagePriceMatched":)"
           + std::to_string(price) + R"(,"sizeMatched":)" + std::to_string(matched) + "}";
}

class CurrentOrders : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test here runs
        // without a session.
        ASSERT_EQ(login(), 0);
    }

    // Places `n` resting bets on market 1.500 (runners 11 and 12, no offers).
    void placeResting(int n)
    {
        exchange.markets(
            R"({"load":[{"marketId":"1.500","book":{"runners":[{"selectionId":11},{"selectionId":12}]}}]})");
        // One placement per bet, at prices 20, 21, 22 and so on, so that a bet can be recognised
        // by its price; the paging test expects 22 on the third.
        for (int i = 0; i < n; ++i)
            exchange.orders(
                R"({"place":{"marketId":"1.500","instructions":[{"orderType":"LIMIT","selectionId":11,)"
                R"("side":"BACK","limitOrder":{"size":2,"price":)"
                + std::to_string(20 + i) + R"(,"persistenceType":"LAPSE"}}]}})");
    }

    // The bodies of the recorded requests to `operation`, in order.
    std::vector<std::string> bodies(const std::string& operation)
    {
        std::vector<std::string> found;
        // Request numbers start at 1 and run over all recorded requests, the login and the
        // placements included, hence the filter on the first head line.
        for (int n = 1; n <= requests(); ++n) {
            std::string body;
            const std::vector<std::string> head = headLines(n, &body);
            // The emptiness test guards `head[0]`. The slashes on both sides keep an operation
            // from matching inside a longer name.
            if (!head.empty() && head[0].find("/" + operation + "/") != std::string::npos)
                found.push_back(body);
        }
        return found;
    }

    // Takes and releases the active-bets lock itself, so the tests call it only while they do not
    // hold that lock.
    size_t storedBets()
    {
        client->lockActiveBets();
        const size_t size = client->activeBets().size();
        client->unlockActiveBets();
        return size;
    }
};

// Both forms, the current order and the book's order, follow one rule.
TEST(CurrentOrderStatus, TranslatesStatusAndMatchedSize)
{
    // For an executable order just a matched size of exactly 0 gives 4; anything else, even -1,
    // gives 5. For a complete order the size must be above 0 to give 3, so 0 and -1 both give 2.
    // The two tests differ on negative sizes, which is why both have a -1 row.
    struct Case {
        const char* status;
        double matched;
        int expected;
    } cases[] = {
        {"EXECUTABLE", 0, 4},
        {"EXECUTABLE", 2.5, 5},
        {"EXECUTABLE", -1, 5},
        {"EXECUTION_COMPLETE", 2.5, 3},
        {"EXECUTION_COMPLETE", 0, 2},
        {"EXECUTION_COMPLETE", -1, 2},
        {"", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + std::to_string(c.matched));
        ngCurrentOrderSummary summary;
        summary.status = c.status;
        summary.sizeMatched = c.matched;
        EXPECT_EQ(pelkBetfairNg::translateOrderStatus(&summary), c.expected);
        ngOrder bookOrder;
        bookOrder.status = c.status;
        bookOrder.sizeMatched = c.matched;
        EXPECT_EQ(pelkBetfairNg::translateOrderStatus(&bookOrder), c.expected);
    }
}

TEST_F(CurrentOrders, FiveOrdersInPagesOfTwo)
{
    // Five orders in pages of two arrive as 2, 2 and 1, which takes three requests.
    exchange.options(R"({"page_size":2})");
    placeResting(5);
    ASSERT_EQ(client->getCurrentBets(1), 0);

    // `fromRecord` is the number of orders read so far: 0, 2, 4. `recordCount` stays 0, leaving
    // the page length to the exchange.
    const std::vector<std::string> expected{R"({"fromRecord": 0, "recordCount": 0 })",
                                            R"({"fromRecord": 2, "recordCount": 0 })",
                                            R"({"fromRecord": 4, "recordCount": 0 })"};
    EXPECT_EQ(bodies("listCurrentOrders"), expected);
    const std::vector<std::string> names = bodies("listMarketCatalogue");
    // One names call serves all pages. It carries one id per order, so five bets on the same
    // market repeat its id five times.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0],
              R"({ "filter": { "marketIds": ["1.500","1.500","1.500","1.500","1.500"] }, )"
              R"("marketProjection":["EVENT"], "maxResults": 200, "locale": "en" })");

    client->lockActiveBets();
    ASSERT_EQ(client->activeBets().size(), 5u);
    for (const auto& [id, bet] : client->activeBets()) {
        EXPECT_EQ(bet.betId, id);
        // The id "1.500" is split at the dot: 1 becomes the exchange and 500 the market.
        EXPECT_EQ(bet.marketId, 500);
        EXPECT_EQ(bet.exchangeId, 1);
        EXPECT_EQ(bet.status, 4);
        EXPECT_EQ(bet.marketName, "Market 500 Event 500");
        EXPECT_GE(bet.price, 20);
        EXPECT_TRUE(bet.active);
    }
    client->unlockActiveBets();
}

// The first page is read, the second fails: the read ends there with that
// page's code and nothing is stored.
TEST_F(CurrentOrders, FailedSecondPageStoresNothing)
{
    exchange.options(R"({"page_size":2})");
    placeResting(5);
    eachSecondPageFault(
        "listCurrentOrders", [&] { return client->getCurrentBets(1); },
        [&] { EXPECT_EQ(storedBets(), 0u); }, {"listMarketCatalogue"});
}

TEST_F(CurrentOrders, EmptyPageWhileMoreAreAnnouncedEndsTheRead)
{
    // The first page brings two orders, the second none while still announcing more. Asking again
    // would repeat `fromRecord` 2 without progress, so the read gives up with -4 and drops the two
    // orders it had.
    exchange.script(kOrdersPath,
                    scripted(R"({"currentOrders":[)" + order("1", "1.500", 3, "EXECUTABLE", 0) + ","
                             + order("2", "1.500", 3, "EXECUTABLE", 0)
                             + R"(],"moreAvailable":true})"));
    exchange.script(kOrdersPath, scripted(R"({"currentOrders":[],"moreAvailable":true})"));
    EXPECT_EQ(client->getCurrentBets(1), -4);
    EXPECT_EQ(bodies("listCurrentOrders").size(), 2u);
    EXPECT_EQ(bodies("listMarketCatalogue").size(), 0u);
    EXPECT_EQ(storedBets(), 0u);
}

// An exchange that ignores "fromRecord" sends the same orders on every page
// while announcing more: a page without a new bet id ends the read.
TEST_F(CurrentOrders, RepeatedPageWhileMoreAreAnnouncedEndsTheRead)
{
    const std::string page =
        scripted(R"({"currentOrders":[)" + order("1", "1.500", 3, "EXECUTABLE", 0) + ","
                 + order("2", "1.500", 3, "EXECUTABLE", 0) + R"(],"moreAvailable":true})");
    // Replaces the final 1 of `times` by 50, so the same page stays available well past the two
    // requests expected below; a read that failed to stop would show in that count.
    exchange.script(kOrdersPath, page.substr(0, page.size() - 1) + "50");
    EXPECT_EQ(client->getCurrentBets(1), -4);
    EXPECT_EQ(bodies("listCurrentOrders").size(), 2u);
    EXPECT_EQ(bodies("listMarketCatalogue").size(), 0u);
    EXPECT_EQ(storedBets(), 0u);
}

// An exchange error leaves what the view had, however it looks.
TEST_F(CurrentOrders, ErrorRepliesStoreNothing)
{
    // Puts a bet in the map beforehand, so that a read which cleared the map before failing would
    // be noticed.
    client->lockActiveBets();
    client->activeBets()[77] = bfActiveBets{77, 4, 500, 1, "kept", 0, 0, 3, true};
    client->unlockActiveBets();

    exchange.faults(R"({"op":"listCurrentOrders","kind":"status","status":503,"body":"json"})");
    EXPECT_EQ(client->getCurrentBets(1), -4);
    // An object without `currentOrders` counts as a failure, not as an account without orders,
    // which answers 0.
    exchange.script(kOrdersPath, scripted("{}"));
    EXPECT_EQ(client->getCurrentBets(1), -4);
    EXPECT_EQ(count("listMarketCatalogue"), 0);
    client->lockActiveBets();
    // The size is checked first because the lookup by key on the next line would insert a missing
    // bet.
    ASSERT_EQ(client->activeBets().size(), 1u);
    EXPECT_EQ(client->activeBets()[77].marketName, "kept");
    client->unlockActiveBets();

    // The renewed client has no session, which is told apart from a failing exchange: -1 instead
    // of -4.
    renewClient();
    EXPECT_EQ(client->getCurrentBets(1), -1);
}

TEST_F(CurrentOrders, NoOrdersMakesNoNamesCall)
{
    // With no market ids to ask about, the names call is left out and the read still succeeds.
    EXPECT_EQ(client->getCurrentBets(1), 0);
    EXPECT_EQ(count("listCurrentOrders"), 1);
    EXPECT_EQ(count("listMarketCatalogue"), 0);
    EXPECT_EQ(storedBets(), 0u);
}

TEST_F(CurrentOrders, FirstOrderOfABetIdAndTheNamesFallbacks)
{
    // Bet 5's market is followed here; bet 9 is already in the map.
    pelkMarket* cached = client->marketFind("test", 600, 1, true);
    // `marketFind` hands the market over locked, so it is unlocked before the read needs its name.
    ASSERT_NE(cached, nullptr);
    cached->set_mName("Cached name");
    cached->unlock();
    client->lockActiveBets();
    client->activeBets()[9] = bfActiveBets{9, 2, 700, 1, "earlier", 0, 0, 0, true};
    client->unlockActiveBets();

    // Seven orders for six bets: bet 1 comes twice with different prices and states, bet 9 is
    // already stored, and bets 8 and 10 have ids that are not in the usual form.
    exchange.script(kOrdersPath,
                    scripted(R"({"currentOrders":[)" + order("1", "1.500", 3, "EXECUTABLE", 0) + ","
                             + order("1", "1.500", 4, "EXECUTION_COMPLETE", 2) + ","
                             + order("5", "1.600", 5, "EXECUTABLE", 1) + ","
                             + order("7", "1.700", 6, "EXECUTION_COMPLETE", 0) + ","
                             + order("9", "1.700", 6, "EXECUTABLE", 0) + ","
                             + order("8", R"(1.8\"] }, \"x\": [\")", 2, "EXECUTABLE", 0) + ","
                             + order("10", "1", 2, "EXECUTABLE", 0)
                             + R"(],"moreAvailable":false})"));
    // Names market 1.500 only. The second entry has no id, so its name can belong to no bet, and
    // the other bets need a fallback.
    exchange.script(kCataloguePath,
                    scripted(R"([{"marketId":"1.500","marketName":"R1","event":{"name":"Ascot"}},)"
                             R"({"marketName":"no id"}])"));
    ASSERT_EQ(client->getCurrentBets(1), 0);

    // Every id travels as a JSON string, the odd one included.
    const std::vector<std::string> names = bodies("listMarketCatalogue");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(
        names[0].find(R"(["1.500","1.500","1.600","1.700","1.700","1.8\"] }, \"x\": [\"","1"])"),
        std::string::npos)
        << names[0];

    // The fallback takes the name from the followed market and must leave its lock free. A
    // successful `tryLock` holds the lock, hence the unlock after it.
    EXPECT_EQ(cached->marketLock.heldDepth(), 0);
    EXPECT_TRUE(cached->marketLock.tryLock());
    cached->unlock();

    client->lockActiveBets();
    const auto& bets = client->activeBets();
    ASSERT_EQ(bets.size(), 6u);
    // The first order of a bet id wins: price 3 and status 4 stay, not the 4 and 3 of the second
    // one.
    EXPECT_DOUBLE_EQ(bets.at(1).price, 3);
    EXPECT_EQ(bets.at(1).status, 4);
    // The market's name and the event's name are joined by a blank.
    EXPECT_EQ(bets.at(1).marketName, "R1 Ascot");
    EXPECT_EQ(bets.at(5).marketName, "Cached name");
    EXPECT_EQ(bets.at(5).status, 5);
    EXPECT_EQ(bets.at(7).marketName, "Unmatched bet");
    EXPECT_EQ(bets.at(7).status, 2);
    // Bet 7 on the same market gets the fallback text, so this name can only come from the entry
    // stored before the read.
    EXPECT_EQ(bets.at(9).marketName, "earlier");
    EXPECT_EQ(bets.at(8).marketName, "Unmatched bet");
    EXPECT_EQ(bets.at(10).marketId, 0);  // an id too short to hold a number
    EXPECT_EQ(bets.at(10).marketName, "Unmatched bet");
    client->unlockActiveBets();
}

TEST_F(CurrentOrders, NamesCallFailureFallsBack)
{
    exchange.script(kOrdersPath,
                    scripted(R"({"currentOrders":[)" + order("1", "1.500", 3, "EXECUTABLE", 0)
                             + R"(],"moreAvailable":false})"));
    exchange.faults(R"({"op":"listMarketCatalogue","kind":"status","status":400,"body":"json"})");
    // Names are optional: a refused names call does not fail the read, and the bet is stored with
    // the fallback text.
    ASSERT_EQ(client->getCurrentBets(1), 0);
    client->lockActiveBets();
    EXPECT_EQ(client->activeBets().at(1).marketName, "Unmatched bet");
    client->unlockActiveBets();
}

TEST_F(CurrentOrders, PagingStepAppendsToTheCallersReport)
{
    exchange.options(R"({"page_size":2})");
    placeResting(3);
    ngCurrentOrderSummaryReport report;
    // With a report passed in, one call reads one page only; the caller repeats it while
    // `moreAvailable` is set.
    ASSERT_EQ(client->getCurrentBets(1, &report), 0);
    EXPECT_EQ(report.orders().size(), 2u);
    EXPECT_TRUE(report.moreAvailable);
    // Continues after the two orders already in the report, so the same report has to be passed
    // again; the third order is appended and the flag cleared.
    ASSERT_EQ(client->getCurrentBets(1, &report), 0);
    EXPECT_EQ(report.orders().size(), 3u);
    EXPECT_FALSE(report.moreAvailable);
    EXPECT_EQ(report.orders()[2]->marketId, "1.500");
    EXPECT_DOUBLE_EQ(report.orders()[2]->priceSize, 22);
    EXPECT_EQ(report.orders()[2]->status, "EXECUTABLE");
    // This form leaves the map alone and asks for no names; both belong to the full read.
    EXPECT_EQ(storedBets(), 0u);
    EXPECT_EQ(count("listMarketCatalogue"), 0);
    report.clear();
    EXPECT_TRUE(report.orders().empty());
    // A null order is ignored instead of being added as an empty slot.
    report.addCurrentOrderSummary(nullptr);
    EXPECT_TRUE(report.orders().empty());
}

}  // namespace
