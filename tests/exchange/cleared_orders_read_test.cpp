// The user's settled orders of a closed market read into its bet store:
// the reply records, the bet fields, paging and its failures, replies that
// must apply nothing, and the simulator's fill in training mode.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "exchange/cleared_orders.h"
#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"
#include "market/market.h"
#include "market/market_services.h"
#include "tests/exchange/client_fixture.h"
#include "tests/exchange/exchange_api_fixture.h"

namespace {

// Checks how settled orders get from the exchange's pages into report records and from there into
// a market's bet store. Replies are either scripted from settled and page or produced by the test
// exchange through settleBets. The one-argument getBetHistory reads pages until no more are
// announced and applies them only when all have arrived; the form that takes a report reads a
// single page and applies nothing. The simulator switch, the installed fill and gFillSeen are
// shared by the whole program, so TearDown resets the first two and the training test clears the
// third before use.
constexpr const char* kClearedPath = "/exchange/betting/rest/v1.0/listClearedOrders/";
constexpr const char* kMarketId = "1.500";
constexpr time_t kPlacedAt = 1797242400;  // 2026-12-14T10:00:00Z

// Escapes the JSON so it can travel as a string value. "times":1 has to stay at the very end,
// because one test changes the repeat count by cutting off the last character.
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

// One settled order of `size` at `price`; `extra` adds members.
std::string settled(const std::string& betId, const std::string& side, double price, double size,
                    double profit, long selection = 11, const std::string& marketId = kMarketId,
                    const std::string& extra = "")
{
    // std::to_string writes a double with six decimals, so 3.0 goes out as 3.000000, which is
    // still a valid JSON number.
    return R"({"eventTypeId":"7","eventId":"30","marketId":")" + marketId + R"(","selectionId":)"
           + std::to_string(selection) + R"(,"handicap":0,"betId":")" + betId
           + R"(","placedDate":"2026-12-14T10:00:00.000Z","persistenceType":"LAPSE",)"
           + R"("orderType":"LIMIT","side":")" + side + R"(","priceRequested":)"
           + std::to_string(price) + R"(,"settledDate":"2026-12-14T11:00:00.000Z","betCount":1,)"
           + R"("commission":0,"priceMatched":)" + std::to_string(price)
           + R"(,"priceReduced":false,"sizeSettled":)" + std::to_string(size) + R"(,"profit":)"
           + std::to_string(profit) + R"(,"sizeCancelled":0)" + extra + "}";
}

// Wraps the orders as one reply; `more` tells the reader whether another page follows.
std::string page(const std::vector<std::string>& orders, bool more)
{
    std::string text = R"({"clearedOrders":[)";
    for (size_t i = 0; i < orders.size(); ++i)
        text += (i ? "," : "") + orders[i];
    return text + R"(],"moreAvailable":)" + (more ? "true" : "false") + "}";
}

// Serves for later pages too, since only fromRecord differs: with pages of two, firstPageBody(4)
// is the body of the third request.
std::string firstPageBody(int fromRecord)
{
    return R"({"betStatus": "SETTLED", "marketIds": [ "1.500" ], "includeItemDescription": false, )"
           R"("fromRecord": )"
           + std::to_string(fromRecord) + R"(, "recordCount": 0 })";
}

// Lock depths the simulator's fill saw, and the bet it wrote.
struct FillSeen {
    int calls = 0;
    // -1 is a depth no lock reports, so a fill that never ran cannot pass for one that found the
    // lock free.
    int marketLock = -1;
    int betsLock = -1;
    int progressLock = -1;
    int positionsLock = -1;
};
// recordingFill is handed nothing but the market, so it can only leave its findings in a global.
FillSeen gFillSeen;

// Takes the locks in the simulator's order (market, then store) and writes
// one settled bet, as the simulator does.
void recordingFill(pelkMarket& market)
{
    ++gFillSeen.calls;
    // The depths are read before the function takes its own locks, which would otherwise be
    // counted as the caller's.
    gFillSeen.marketLock = market.marketLock.heldDepth();
    gFillSeen.betsLock = market.bets->betsLock.heldDepth();
    gFillSeen.progressLock = market.bets->progressLock.heldDepth();
    gFillSeen.positionsLock = market.bets->positionsLock.heldDepth();
    market.lock();
    market.bets->lock();
    // With true, betFind creates the bet if the store has none under that id.
    pelkBet* bet = market.betFind(42, true);
    bet->status = 7;
    market.bets->matchesByTime.emplace(kPlacedAt, 42);
    market.bets->unlock();
    market.unlock();
}

class BetHistory : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        ASSERT_EQ(login(), 0);
        // Built directly and not followed through the client, so it starts unlocked; 500 on
        // exchange 1 is the "1.500" of the replies.
        market = std::make_shared<pelkMarket>(500, 1);
        for (const char* key : {"11-0", "12-0"})
            market->runners[key].selectionId.store(key);
    }

    void TearDown() override
    {
        // Both settings outlive the fixture, and left in place they would send the next test's
        // reads to the simulator.
        gBetSimulator = false;
        pelkMarketServices::installSimulatedBetHistory(nullptr);
        market.reset();
        ClientTest::TearDown();
    }

    // `n` backs of 10 on runner 11 (winner), each filled at 3.0, and the
    // market settled: n settled orders at the exchange, whose bet ids come
    // back in placement order.
    std::vector<std::string> settleBets(int n)
    {
        // With matching off the orders rest until the explicit fills below, so what gets filled
        // does not depend on the exchange's prices.
        exchange.options(R"({"matching":false})");
        exchange.markets(
            R"({"load":[{"marketId":"1.500","book":{"runners":[{"selectionId":11},{"selectionId":12}]}}]})");
        for (int i = 0; i < n; ++i)
            exchange.orders(
                R"({"place":{"marketId":"1.500","instructions":[{"orderType":"LIMIT","selectionId":11,)"
                R"("side":"BACK","limitOrder":{"size":10,"price":3.0,"persistenceType":"LAPSE"}}]}})");
        Json held(exchange.orders(""));
        std::vector<std::string> ids;
        // The paths count array elements from 1.
        for (int i = 1; i <= n; ++i)
            ids.push_back(held("orders[" + std::to_string(i) + "]/betId"));
        for (const std::string& id : ids)
            exchange.fill(R"({"betId":")" + id + R"("})");
        // Selection 11 wins, so each back of 10 at 3.0 settles with a profit of 10 × (3.0 − 1) =
        // 20.
        exchange.settle(R"({"marketId":"1.500","winners":[11]})");
        return ids;
    }

    // The bodies of the recorded requests to listClearedOrders, in order.
    std::vector<std::string> bodies()
    {
        std::vector<std::string> found;
        for (int n = 1; n <= requests(); ++n) {
            std::string body;
            const std::vector<std::string> head = headLines(n, &body);
            // The record also holds requests to other operations, so only those whose request line
            // names this one are kept.
            if (!head.empty() && head[0].find("/listClearedOrders/") != std::string::npos)
                found.push_back(body);
        }
        return found;
    }

    // Whether the store and the runners are as a call that applied nothing
    // leaves them.
    void expectNothingApplied()
    {
        EXPECT_TRUE(market->bets->betsById.empty());
        EXPECT_TRUE(market->bets->matchesByTime.empty());
        EXPECT_FALSE(market->bets->hasBets);
        // The two runners SetUp added; a third would mean that an order of an unknown selection
        // had been applied.
        EXPECT_EQ(market->runners.size(), 2u);
        EXPECT_FALSE(market->betHistoryComplete);
    }

    // With false nothing is created, so a missing bet comes back as null and looking it up does
    // not change the store.
    pelkBet* bet(long long id) { return market->bets->betFind(id, false); }

    std::shared_ptr<pelkMarket> market;
};

// Reads replies straight into the report, without client or market. Unknown members are skipped,
// an order with no members is dropped, and reading another reply into the same report adds to its
// orders.
TEST(ClearedOrderRecords, ReadEveryFieldSkipOthersAndDropEmptyOrders)
{
    // The selection id is 2^32 + 1, which would turn into 1 if it were cut to 32 bits.
    const std::string json =
        R"({"clearedOrders":[{"eventTypeId":"7","eventId":"30","marketId":"1.500","selectionId":)"
        R"(4294967297,"handicap":-1.5,"betId":"77","placedDate":"2026-12-14T10:00:00.000Z",)"
        R"("persistenceType":"PERSIST","orderType":"LIMIT","side":"LAY","itemDescription":)"
        R"({"eventTypeDesc":"Horse Racing","eventDesc":"Ascot","marketDesc":"1m Hcap",)"
        R"("marketStartTime":"2026-12-14T12:00:00.000Z","runnerDesc":"Dobbin","numberOfWinners":2,)"
        R"("unknown":1},"priceRequested":4.5,"settledDate":"2026-12-14T13:00:00.000Z","betCount":3,)"
        R"("commission":0.25,"priceMatched":4.2,"priceReduced":true,"sizeSettled":12.5,"profit":-12.5,)"
        R"("sizeCancelled":1.5,"lastMatchedDate":"x","betOutcome":"LOST"},{},)"
        R"({"betId":"78","profit":"NaN"}],"other":{"a":1}})";
    pelkXMLDoc document;
    ASSERT_TRUE(document.parseJSONFromCString(json.c_str(), static_cast<long>(json.size())));
    ngClearedOrderSummaryReport report;
    report.moreAvailable = true;  // a reply without the key leaves the flag
    pelkXMLNodeIterator members(document);
    ASSERT_TRUE(report.fromJson(members));
    EXPECT_TRUE(report.moreAvailable);
    // The array has three elements; the empty one in the middle leaves no record.
    ASSERT_EQ(report.orders().size(), 2u);

    const ngClearedOrderSummary& order = *report.orders()[0];
    EXPECT_EQ(order.eventTypeId, "7");
    EXPECT_EQ(order.eventId, "30");
    EXPECT_EQ(order.marketId, "1.500");
    EXPECT_EQ(order.selectionId, 4294967297);
    EXPECT_DOUBLE_EQ(order.handicap, -1.5);
    EXPECT_EQ(order.betId, "77");
    EXPECT_EQ(order.placedDate, "2026-12-14T10:00:00.000Z");
    EXPECT_EQ(order.persistenceType, "PERSIST");
    EXPECT_EQ(order.orderType, "LIMIT");
    EXPECT_EQ(order.side, "LAY");
    EXPECT_EQ(order.itemDescription.eventTypeDesc, "Horse Racing");
    EXPECT_EQ(order.itemDescription.eventDesc, "Ascot");
    EXPECT_EQ(order.itemDescription.marketDesc, "1m Hcap");
    EXPECT_EQ(order.itemDescription.marketStartTime, "2026-12-14T12:00:00.000Z");
    EXPECT_EQ(order.itemDescription.runnerDesc, "Dobbin");
    EXPECT_EQ(order.itemDescription.numberOfWinners, 2);
    EXPECT_DOUBLE_EQ(order.priceRequested, 4.5);
    EXPECT_EQ(order.settledDate, "2026-12-14T13:00:00.000Z");
    EXPECT_EQ(order.betCount, 3);
    EXPECT_DOUBLE_EQ(order.commission, 0.25);
    EXPECT_DOUBLE_EQ(order.priceMatched, 4.2);
    EXPECT_TRUE(order.priceReduced);
    EXPECT_DOUBLE_EQ(order.sizeSettled, 12.5);
    EXPECT_DOUBLE_EQ(order.profit, -12.5);
    EXPECT_DOUBLE_EQ(order.sizeCancelled, 1.5);
    EXPECT_EQ(report.orders()[1]->betId, "78");
    EXPECT_EQ(report.orders()[1]->profit, 0);  // not a number: 0

    // This reply does have the flag, so it overwrites the true set by hand, while its empty list
    // leaves the two orders already read.
    const std::string last = R"({"clearedOrders":[],"moreAvailable":false})";
    pelkXMLDoc second;
    ASSERT_TRUE(second.parseJSONFromCString(last.c_str(), static_cast<long>(last.size())));
    pelkXMLNodeIterator lastMembers(second);
    ASSERT_TRUE(report.fromJson(lastMembers));
    EXPECT_FALSE(report.moreAvailable);
    EXPECT_EQ(report.orders().size(), 2u);

    pelkXMLDoc empty;
    ASSERT_TRUE(empty.parseJSONFromCString("{}", 2));
    pelkXMLNodeIterator none(empty);
    // An object without any known member is reported as a failure, so that it cannot be taken for
    // an empty list of orders.
    EXPECT_FALSE(report.fromJson(none));

    report.addClearedOrderSummary(nullptr);
    // The null above added nothing. An empty record passed in directly is kept, unlike an empty
    // order in a reply, so the count goes from 2 to 3.
    report.addClearedOrderSummary(new ngClearedOrderSummary);
    EXPECT_EQ(report.orders().size(), 3u);
    report.moreAvailable = true;
    report.clear();
    EXPECT_TRUE(report.orders().empty());
    EXPECT_FALSE(report.moreAvailable);
}

// Five orders arrive and three are applied: a back, a lay, and one on a selection the market
// lacked. The order of market 1.501 and the one with bet id 0 are passed over.
TEST_F(BetHistory, SettledBetsRunnersAndSkippedOrders)
{
    exchange.script(
        kClearedPath,
        scripted(
            page({settled("101", "BACK", 3.0, 10, 20), settled("102", "LAY", 2.0, 5, -5, 12),
                  settled("103", "BACK", 4.0, 2, 6, 555, kMarketId,
                          R"(,"itemDescription":{"runnerDesc":"Late Entry"})"),
                  settled("104", "BACK", 4.0, 2, 6, 11, "1.501"), settled("0", "BACK", 4.0, 2, 6)},
                 false)));
    // Equal to the number of orders that will be applied, which is what makes the history complete
    // below.
    market->matchCount = 3;
    ASSERT_EQ(client->getBetHistory(market.get()), 0);
    EXPECT_EQ(bodies(), std::vector<std::string>{firstPageBody(0)});

    marketBets& store = *market->bets;
    EXPECT_EQ(store.marketStatus, 2);
    EXPECT_TRUE(store.hasBets);
    ASSERT_EQ(store.betsById.size(), 3u);  // neither the other market's order nor id 0

    const pelkBet* back = bet(101);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->status, 7);
    EXPECT_DOUBLE_EQ(back->averagePriceMatched, 3.0);
    EXPECT_DOUBLE_EQ(back->size, 10);
    EXPECT_DOUBLE_EQ(back->matchedSize, 10);
    EXPECT_DOUBLE_EQ(back->unmatchedSize, 0);
    // A back is stored as 0 and a lay, checked further down, as 1.
    EXPECT_EQ(back->betType, 0);
    EXPECT_EQ(back->selectionId, "11-0");
    EXPECT_EQ(back->marketId, 500);
    EXPECT_DOUBLE_EQ(back->settledProfit, 20);
    EXPECT_DOUBLE_EQ(back->settledResult, 20);
    EXPECT_DOUBLE_EQ(back->profitIfWin, 20);
    EXPECT_EQ(back->matchedDate, kPlacedAt);

    const pelkBet* lay = bet(102);
    ASSERT_NE(lay, nullptr);
    EXPECT_EQ(lay->betType, 1);
    EXPECT_EQ(lay->selectionId, "12-0");
    EXPECT_DOUBLE_EQ(lay->settledProfit, -5);

    // A selection the market lacked: a runner under its key, named.
    ASSERT_EQ(market->runners.size(), 3u);
    const pelkRunners& late = market->runners.at("555-0");
    EXPECT_EQ(late.selectionId.peek(), "555-0");
    EXPECT_EQ(late.name.peek(), "Late Entry");
    // Its order had no runner description, so the name stays empty.
    EXPECT_EQ(market->runners.at("11-0").name.peek(), "");

    // All three share one time. A multimap keeps equal keys in the order they were inserted, so
    // the comparison also checks that the bets were indexed in reply order.
    std::multimap<time_t, long long> expected{{kPlacedAt, 101}, {kPlacedAt, 102}, {kPlacedAt, 103}};
    EXPECT_EQ(store.matchesByTime, expected);
    EXPECT_TRUE(market->betHistoryComplete);  // 3 applied, 3 fills
    EXPECT_EQ(market->marketLock.heldDepth(), 0);
    EXPECT_EQ(store.betsLock.heldDepth(), 0);
}

// Read again (the worker repeats until complete), or first indexed by its
// first fill: one time-ordered entry per bet, at its settled time.
TEST_F(BetHistory, ReadAgainKeepsOneTimeEntryPerBet)
{
    // A bet known from its first fill, with a time entry one minute after the time its settled
    // order will give.
    pelkBet* filled = market->betFind(101, true);
    filled->matchedDate = kPlacedAt + 60;
    market->bets->matchesByTime.emplace(kPlacedAt + 60, 101);
    market->bets->matchesByTime.emplace(kPlacedAt + 90, 900);  // another bet's entry stays

    const std::string reply = scripted(
        page({settled("101", "BACK", 3.0, 10, 20), settled("102", "BACK", 3.0, 10, 20)}, false));
    market->matchCount = 3;
    // The same reply twice: the second pass must neither add a second time entry nor drop the
    // first.
    for (int pass = 0; pass < 2; ++pass) {
        exchange.script(kClearedPath, reply);
        ASSERT_EQ(client->getBetHistory(market.get()), 0);
        EXPECT_FALSE(market->betHistoryComplete);  // two orders read, three fills
    }
    // The entry of bet 101 has moved from 60 seconds after the placing time to the placing time
    // itself.
    std::multimap<time_t, long long> expected{
        {kPlacedAt, 101}, {kPlacedAt, 102}, {kPlacedAt + 90, 900}};
    EXPECT_EQ(market->bets->matchesByTime, expected);
    // The record is updated in place, so a pointer taken before the read still leads to the bet.
    EXPECT_EQ(filled, bet(101));  // the same record, rewritten
}

// The history is complete when at least as many orders were read as the market counts fills: 2
// against 3 is not enough, 3 against 2 is. No orders and no fills also count as complete.
TEST_F(BetHistory, CompleteWhenTheOrdersReadCoverTheMarketsFills)
{
    struct Case {
        int orders;
        int matchCount;
        bool complete;
    } cases[] = {{0, 0, true}, {0, 1, false}, {2, 3, false}, {2, 2, true}, {3, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.orders) + " orders, " + std::to_string(c.matchCount));
        std::vector<std::string> orders;
        for (int i = 0; i < c.orders; ++i)
            orders.push_back(settled(std::to_string(200 + i), "BACK", 2.0, 2, 2));
        exchange.script(kClearedPath, scripted(page(orders, false)));
        market->matchCount = c.matchCount;
        // Starts at the opposite of the expected value, so the call has to write the flag in
        // either case.
        market->betHistoryComplete = !c.complete;
        ASSERT_EQ(client->getBetHistory(market.get()), 0);
        EXPECT_EQ(market->betHistoryComplete, c.complete);
    }
}

// Five orders in pages of two need three requests, and each starts at the number of orders read so
// far: 0, 2, 4.
TEST_F(BetHistory, PagesAskFromTheOrdersRead)
{
    exchange.options(R"({"page_size":2})");
    const std::vector<std::string> ids = settleBets(5);
    market->matchCount = 5;
    ASSERT_EQ(client->getBetHistory(market.get()), 0);
    EXPECT_EQ(bodies(),
              (std::vector<std::string>{firstPageBody(0), firstPageBody(2), firstPageBody(4)}));
    EXPECT_EQ(market->bets->betsById.size(), 5u);
    EXPECT_EQ(market->bets->matchesByTime.size(), 5u);
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        ASSERT_NE(bet(std::stoll(id)), nullptr);
        EXPECT_DOUBLE_EQ(bet(std::stoll(id))->settledProfit, 20);
    }
    EXPECT_TRUE(market->betHistoryComplete);
}

// The first page is read, the second fails: the call ends with that page's
// code, applies nothing and leaves the flag for a later pass.
TEST_F(BetHistory, FailedSecondPageAppliesNothing)
{
    // With pages of two the first reply brings two valid orders, so there is something to discard
    // when the second page fails.
    exchange.options(R"({"page_size":2})");
    settleBets(5);
    eachSecondPageFault(
        "listClearedOrders", [&] { return client->getBetHistory(market.get()); },
        [&] { expectNothingApplied(); });
}

// None of these is "no settled orders": a market without fills would count
// as complete with nothing in it.
TEST_F(BetHistory, ErrorRepliesApplyNothing)
{
    exchange.faults(R"({"op":"listClearedOrders","kind":"status","status":503,"body":"json"})");
    EXPECT_EQ(client->getBetHistory(market.get()), -4);
    expectNothingApplied();
    // The fault has to go first, or it could answer the next request in place of the scripted
    // reply.
    exchange.faults(R"({"clear":true})");

    exchange.script(kClearedPath, scripted("{}"));
    EXPECT_EQ(client->getBetHistory(market.get()), -4);
    expectNothingApplied();

    // An empty page, or the same page again, while more are announced.
    exchange.script(kClearedPath, scripted(page({settled("1", "BACK", 3.0, 10, 20)}, true)));
    // The first page promised more and this one brings nothing, so the next request would start at
    // the same record again.
    exchange.script(kClearedPath, scripted(page({}, true)));
    EXPECT_EQ(client->getBetHistory(market.get()), -4);
    expectNothingApplied();
    const std::string repeated = scripted(page({settled("1", "BACK", 3.0, 10, 20)}, true));
    // Swaps the final 1 for 50, so "times":1 becomes "times":50 and the same page is there for
    // many more requests than the call may make.
    exchange.script(kClearedPath, repeated.substr(0, repeated.size() - 1) + "50");
    const size_t before = bodies().size();
    EXPECT_EQ(client->getBetHistory(market.get()), -4);
    // The repeat is noticed on the second reply and no third request follows.
    EXPECT_EQ(bodies().size(), before + 2);
    expectNothingApplied();
    EXPECT_EQ(market->bets->marketStatus, 2);  // set before any request

    EXPECT_EQ(client->getBetHistory(nullptr), pelkBetfairNg::kNoMarketData);
    // A new client that is not logged in: the call ends with -1 before anything is sent.
    renewClient();
    const size_t sent = bodies().size();
    EXPECT_EQ(client->getBetHistory(market.get()), -1);
    EXPECT_EQ(bodies().size(), sent);
    expectNothingApplied();
}

// The caller keeps the report between steps, and the next step starts at the number of orders it
// already holds: 0, then 2.
TEST_F(BetHistory, PagingStepReadsOnePageIntoTheReport)
{
    exchange.options(R"({"page_size":2})");
    const std::vector<std::string> ids = settleBets(3);
    ngClearedOrderSummaryReport report;
    ASSERT_EQ(client->getBetHistory(market.get(), &report), 0);
    EXPECT_EQ(report.orders().size(), 2u);
    EXPECT_TRUE(report.moreAvailable);
    ASSERT_EQ(client->getBetHistory(market.get(), &report), 0);
    // The second page was appended to the first, so the third order sits at index 2.
    EXPECT_EQ(report.orders().size(), 3u);
    EXPECT_FALSE(report.moreAvailable);
    EXPECT_EQ(report.orders()[2]->betId, ids[2]);
    EXPECT_EQ(report.orders()[2]->side, "BACK");
    EXPECT_DOUBLE_EQ(report.orders()[2]->profit, 20);
    EXPECT_EQ(bodies(), (std::vector<std::string>{firstPageBody(0), firstPageBody(2)}));
    // A step applies nothing and leaves the store's market state alone.
    EXPECT_EQ(market->bets->marketStatus, 0);
    expectNothingApplied();
}

// In training mode the fill comes from the simulator and no request goes out. The fill locks the
// market and then the store itself, so the client has to call it without holding any of the four
// locks it looks at.
TEST_F(BetHistory, TrainingModeAsksTheSimulatorWithNoLockHeld)
{
    gBetSimulator = true;
    EXPECT_EQ(client->getBetHistory(market.get()), 0);  // not installed: fills nothing
    EXPECT_TRUE(market->betHistoryComplete);
    EXPECT_TRUE(market->bets->betsById.empty());
    EXPECT_TRUE(bodies().empty());

    // The first call changed both values, so they are put back to show that the call with the fill
    // installed sets them again.
    market->betHistoryComplete = false;
    market->bets->marketStatus = 0;
    gFillSeen = {};
    pelkMarketServices::installSimulatedBetHistory(recordingFill);
    EXPECT_EQ(client->getBetHistory(market.get()), 0);
    EXPECT_TRUE(bodies().empty());
    EXPECT_EQ(gFillSeen.calls, 1);
    EXPECT_EQ(gFillSeen.marketLock, 0);
    EXPECT_EQ(gFillSeen.betsLock, 0);
    EXPECT_EQ(gFillSeen.progressLock, 0);
    EXPECT_EQ(gFillSeen.positionsLock, 0);
    EXPECT_EQ(market->bets->marketStatus, 2);
    EXPECT_TRUE(market->betHistoryComplete);
    ASSERT_NE(bet(42), nullptr);
    EXPECT_EQ(bet(42)->status, 7);
    EXPECT_EQ(market->marketLock.heldDepth(), 0);
    EXPECT_EQ(market->bets->betsLock.heldDepth(), 0);
}

}  // namespace
