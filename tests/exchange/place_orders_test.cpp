// Placement against the test exchange: the request, the write-back into
// the bet instructions and the market's bet store, and what each answer
// settles (a definite one) or leaves marked as unknown.
#include <atomic>
#include <chrono>

#include "market/order_status.h"
#include "foundation/json_string.h"

#include "tests/exchange/order_fixture.h"

namespace {

class PlaceOrders : public OrderTest {};

TEST_F(PlaceOrders, SendsOneBodyAndRecordsThePlacedBets)
{
    pelkMarket* market = follow();
    ASSERT_NE(market, nullptr);
    pelkBetTools* full = tool(11, 0, 2, 3.0);       // 2 of the 5 at 3.0
    pelkBetTools* part = tool(11, 0, 6, 3.0, 1);    // the 3 left at 3.0
    pelkBetTools* none = tool(12, 1, 2.5, 5.5, 2);  // an empty ladder
    EXPECT_EQ(place({full, part, none}), 0);

    EXPECT_EQ(count("placeOrders"), 1);
    EXPECT_EQ(exchange.count("placeOrders", "refused"), 0);
    EXPECT_EQ(
        lastBody(),
        R"({"marketId": "1.500", "instructions": [ )"
        R"({ "orderType": "LIMIT", "selectionId": 11, "side": "BACK", "limitOrder": { "size": 2.00, "price": 3.00, "persistenceType": "LAPSE" }}, )"
        R"({ "orderType": "LIMIT", "selectionId": 11, "side": "BACK", "limitOrder": { "size": 6.00, "price": 3.00, "persistenceType": "PERSIST" }}, )"
        R"({ "orderType": "LIMIT", "selectionId": 12, "side": "LAY", "limitOrder": { "size": 2.50, "price": 5.50, "persistenceType": "MARKET_ON_CLOSE" }}]})");
    const std::vector<std::string> held = heldBets();
    ASSERT_EQ(held.size(), 3u);

    struct Expected {
        pelkBetTools* owner;
        double matched;
        int status;
    };
    const Expected expected[] = {{full, 2, 3}, {part, 3, 5}, {none, 0, 4}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const pelkBetTools& owner = *expected[i].owner;
        EXPECT_EQ(owner.mPlaceStatus, pelkOrderStatus::done);
        EXPECT_FALSE(owner.mPlaceOutcomeUnknown);
        EXPECT_EQ(std::to_string(owner.mPlacedBetId), held[i]);
        EXPECT_EQ(owner.mPlacedSizeMatched, expected[i].matched);
        EXPECT_EQ(owner.mPlacedAvgPrice, expected[i].matched > 0 ? 3.0 : 0.0);
        EXPECT_EQ(owner.mInProgress.betId, owner.mPlacedBetId);
        EXPECT_TRUE(owner.mInProgress.active);
        const pelkBet* bet = market->betFind(owner.mPlacedBetId, false);
        ASSERT_NE(bet, nullptr);
        EXPECT_EQ(bet->toolLink, owner.mInProgress.inProgressId);
        EXPECT_EQ(bet->status, expected[i].status);
        EXPECT_EQ(bet->matchedSize, expected[i].matched);
        EXPECT_EQ(bet->unmatchedSize, owner.mStake - expected[i].matched);
        EXPECT_EQ(bet->price, owner.mPrice);
        EXPECT_EQ(bet->placedPrice, owner.mPrice);
        EXPECT_EQ(bet->apiCalls, 100);
        EXPECT_EQ(bet->selectionId, owner.mSelectionId);
        EXPECT_EQ(bet->betType, owner.mSide);
        EXPECT_EQ(bet->locked, owner.mPersistence);
    }
}

TEST_F(PlaceOrders, NothingToSend)
{
    pelkBetTools* owner = tool(11, 0, 2, 3.0);
    EXPECT_EQ(client->placeOrders(nullptr, false), 0);

    std::vector<pelkBetTools*> list{owner};
    std::vector<std::string> none;
    BetOrdersStruct empty;
    empty.tools = &list;
    empty.instructions = &none;
    empty.operation = "place";
    empty.result = 7;
    run(empty);
    EXPECT_EQ(empty.result, 0);

    // Empty texts are not sent, nor a batch made of them.
    std::vector<std::string> blank{""};
    BetOrdersStruct blanks = empty;
    blanks.instructions = &blank;
    blanks.result = 7;
    run(blanks);
    EXPECT_EQ(blanks.result, 0);

    BetOrdersLists lists = placements({owner});
    BetOrdersStruct foo = lists.batch("foo");
    run(foo);
    EXPECT_EQ(count("placeOrders"), 0);
    EXPECT_EQ(owner->mPlaceStatus, pelkOrderStatus::queued);
    EXPECT_FALSE(owner->mPlaceOutcomeUnknown);
}

TEST_F(PlaceOrders, ANullInTheListShiftsNoOutcome)
{
    follow();
    pelkBetTools* first = tool(11, 0, 2, 3.0);
    pelkBetTools* second = tool(12, 0, 2, 6.0);
    std::vector<pelkBetTools*> list{first, nullptr, second};
    std::vector<pelkBetTools*> owners{first, second};
    std::vector<std::string> texts{placement(*first), placement(*second)};
    BetOrdersStruct batch;
    batch.tools = &list;
    batch.owners = &owners;
    batch.instructions = &texts;
    batch.operation = "place";
    run(batch);
    const std::vector<std::string> held = heldBets();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(std::to_string(first->mPlacedBetId), held[0]);
    EXPECT_EQ(std::to_string(second->mPlacedBetId), held[1]);
    EXPECT_EQ(heldMember(held[1], "selectionId"), "12");
}

TEST_F(PlaceOrders, AWholeFailureFailsEveryOwner)
{
    // A market the exchange does not know: "FAILURE" for the request.
    pelkBetTools* a = tool(11, 0, 2, 3.0, 0, 501);
    pelkBetTools* b = tool(11, 0, 2, 3.0, 0, 501);
    pelkBetTools* c = tool(11, 0, 2, 3.0, 0, 501);
    EXPECT_EQ(place({a, b, c}), 0);
    for (const pelkBetTools* owner : {a, b, c}) {
        EXPECT_EQ(owner->mPlaceStatus, pelkOrderStatus::failed);
        EXPECT_FALSE(owner->mPlaceOutcomeUnknown);
        EXPECT_EQ(owner->mPlacedBetId, 0);
    }
    EXPECT_TRUE(heldBets().empty());
}

TEST_F(PlaceOrders, AFailedReportLeavesItsOwnerQueuedAndTheOthersPlaced)
{
    follow();
    pelkBetTools* a = tool(11, 0, 2, 3.0);
    pelkBetTools* refused = tool(99, 0, 2, 3.0);  // no such runner
    pelkBetTools* c = tool(12, 0, 2, 3.0);
    EXPECT_EQ(place({a, refused, c}), 0);
    EXPECT_EQ(a->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(c->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(refused->mPlaceStatus, pelkOrderStatus::queued);
    EXPECT_FALSE(refused->mPlaceOutcomeUnknown);  // certainly not placed
    EXPECT_EQ(refused->mPlacedBetId, 0);
    EXPECT_EQ(heldBets().size(), 2u);
}

// A scripted placeOrders reply: the bets of the reports are not made.
void scriptPlacement(TestExchange& exchange, const std::string& reply)
{
    exchange.script("/exchange/betting/rest/v1.0/placeOrders/",
                    "\"times\":1,\"body\":" + AsJSONString(reply));
}

TEST_F(PlaceOrders, AnswersThatSettleNothingLeaveTheOwnersMarked)
{
    follow();
    const std::string report11 =
        R"({"status":"SUCCESS","betId":"501","sizeMatched":0,"averagePriceMatched":0,"instruction":{"selectionId":11,"side":"BACK","limitOrder":{"size":2,"price":3}}})";
    struct Case {
        const char* name;
        std::string reply;
        pelkOrderStatus placedFirst;  // status of the first owner
    };
    const Case cases[] = {
        {"fewer reports", R"({"status":"SUCCESS","instructionReports":[)" + report11 + "]}",
         pelkOrderStatus::done},
        {"request TIMEOUT", R"({"status":"TIMEOUT","instructionReports":[)" + report11 + "]}",
         pelkOrderStatus::queued},
        {"no bet id",
         R"({"status":"SUCCESS","instructionReports":[{"status":"SUCCESS","betId":"null"},{"status":"SUCCESS"}]})",
         pelkOrderStatus::queued},
        {"instruction TIMEOUT",
         R"({"status":"PROCESSED_WITH_ERRORS","instructionReports":[{"status":"TIMEOUT"},{"status":"TIMEOUT"}]})",
         pelkOrderStatus::queued},
        {"another runner's report",
         R"({"status":"SUCCESS","instructionReports":[{"status":"SUCCESS","betId":"502","instruction":{"selectionId":12}}]})",
         pelkOrderStatus::queued},
        {"unknown status",
         R"({"status":"SUCCESS","instructionReports":[{"status":"PENDING","betId":"503"}]})",
         pelkOrderStatus::queued},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pelkBetTools* first = tool(11, 0, 2, 3.0);
        pelkBetTools* second = tool(11, 0, 2, 3.0);
        scriptPlacement(exchange, c.reply);
        EXPECT_EQ(place({first, second}), 0);
        EXPECT_EQ(first->mPlaceStatus, c.placedFirst);
        EXPECT_EQ(first->mPlaceOutcomeUnknown, c.placedFirst == pelkOrderStatus::queued);
        EXPECT_EQ(second->mPlaceStatus, pelkOrderStatus::queued);
        EXPECT_TRUE(second->mPlaceOutcomeUnknown);
        EXPECT_EQ(second->mInProgress.betId, 0);
    }
}

TEST_F(PlaceOrders, HttpErrorsAndUnreadableRepliesLeaveTheOwnersMarked)
{
    pelkBetTools* owner = tool(11, 0, 2, 3.0);
    for (const char* script :
         {R"("status":503,"body":"<html>busy</html>")",
          R"("status":400,"body":"{\"status\":\"FAILURE\"}")", R"("body":"")"}) {
        SCOPED_TRACE(script);
        exchange.script("/exchange/betting/rest/v1.0/placeOrders/",
                        std::string("\"times\":1,") + script);
        BetOrdersLists lists = placements({owner});
        BetOrdersStruct batch = lists.batch("place");
        EXPECT_EQ(client->placeOrders(&batch, false), pelkBetfairNg::kBadReply);
        EXPECT_EQ(batch.result, 0);
        EXPECT_EQ(owner->mPlaceStatus, pelkOrderStatus::queued);
        EXPECT_TRUE(owner->mPlaceOutcomeUnknown);
    }
}

TEST_F(PlaceOrders, SmallStakesAndEarlierBets)
{
    pelkMarket* market = follow();
    pelkBetTools* small = tool(11, 0, 2, 3.0);
    small->mSmallStake = true;
    pelkBetTools* moved = tool(12, 0, 2, 8.0);
    pelkBet* earlier = market->betFind(42, true);
    earlier->toolLink = moved->mInProgress.inProgressId;
    moved->mInProgress.betId = 42;
    EXPECT_EQ(place({small, moved}), 0);

    // The small stake gets its results; its entry and the store are the stages'.
    EXPECT_EQ(small->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_GT(small->mPlacedBetId, 0);
    EXPECT_EQ(small->mPlacedSizeMatched, 2);
    EXPECT_EQ(small->mInProgress.betId, 0);
    EXPECT_FALSE(small->mInProgress.active);
    EXPECT_EQ(market->betFind(small->mPlacedBetId, false), nullptr);

    // The entry named bet 42 before: that bet's link is released.
    EXPECT_EQ(earlier->toolLink, 0);
    EXPECT_EQ(moved->mInProgress.betId, moved->mPlacedBetId);
    EXPECT_EQ(market->betFind(moved->mPlacedBetId, false)->toolLink,
              moved->mInProgress.inProgressId);
}

TEST_F(PlaceOrders, AMarketTheClientDoesNotHoldGetsNoRecord)
{
    pelkBetTools* owner = tool(11, 0, 2, 3.0);
    EXPECT_EQ(place({owner}), 0);
    EXPECT_EQ(owner->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_GT(owner->mPlacedBetId, 0);
    EXPECT_EQ(owner->mInProgress.betId, 0);
    EXPECT_FALSE(owner->mInProgress.active);
    pelkMarket* market = follow();
    EXPECT_TRUE(market->bets->betsById.empty());
}

TEST_F(PlaceOrders, LoggedOutOrNoFreeRequestSendsNothing)
{
    pelkBetTools* owner = tool(11, 0, 2, 3.0);
    // Every pooled request taken.
    std::vector<pelkHTTPRequest*> taken;
    while (pelkHTTPRequest* request = client->getConnection(1))
        taken.push_back(request);
    BetOrdersLists lists = placements({owner});
    BetOrdersStruct batch = lists.batch("place");
    batch.result = 7;
    EXPECT_EQ(client->placeOrders(&batch, false), -1);
    EXPECT_EQ(batch.result, -1);  // reported: nothing was sent
    EXPECT_FALSE(owner->mPlaceOutcomeUnknown);
    for (pelkHTTPRequest* request : taken)
        client->releaseConnection(1, request);

    ASSERT_EQ(client->logout(), 0);
    EXPECT_EQ(client->placeOrders(&batch, false), -1);
    EXPECT_EQ(batch.result, -1);
    EXPECT_FALSE(owner->mPlaceOutcomeUnknown);
    EXPECT_EQ(owner->mPlaceStatus, pelkOrderStatus::notSent);
    EXPECT_EQ(count("placeOrders"), 0);
}

TEST_F(PlaceOrders, DisplayAllowancesOfPlacementsAtTheEnds)
{
    follow();
    const int atMax = gBetAtMax.load();
    const int atMin = gBetAtMin.load();
    pelkBetTools* top = tool(12, 0, 2, 1000);
    pelkBetTools* bottom = tool(12, 1, 2, 1.01);
    // A small stake's first stage at 1000: its entry holds the wanted price.
    pelkBetTools* stage = tool(12, 0, 2, 1000);
    stage->mSmallStake = true;
    stage->mInProgress.price = 3.5;
    EXPECT_EQ(place({top, bottom, stage}), 0);
    EXPECT_EQ(stage->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(gBetAtMax.load(), atMax + 1);
    EXPECT_EQ(gBetAtMin.load(), atMin + 1);
}

TEST_F(PlaceOrders, AnUpdatesExtraStakePairsByPosition)
{
    follow();
    pelkBetTools* a = tool(11, 0, 2, 4.0);
    pelkBetTools* refused = tool(99, 0, 2, 4.0);
    pelkBetTools* c = tool(12, 1, 3, 5.0);
    for (pelkBetTools* owner : {a, refused, c}) {
        owner->mUpdateStatus = pelkOrderStatus::queued;
        owner->mUpdateBetId = 77;  // the bet being updated: never the report's
    }
    BetOrdersLists lists = placements({a, refused, c});
    BetOrdersStruct batch = lists.batch("placeUpdate");
    run(batch);
    const std::vector<std::string> held = heldBets();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(a->mUpdateStatus, pelkOrderStatus::done);
    EXPECT_EQ(std::to_string(a->mUpdateResultBetId), held[0]);
    EXPECT_EQ(a->mUpdateResultSize, 2);
    EXPECT_EQ(a->mUpdateResultPrice, 4);
    EXPECT_EQ(refused->mUpdateStatus, pelkOrderStatus::failed);
    EXPECT_EQ(c->mUpdateStatus, pelkOrderStatus::done);
    EXPECT_EQ(std::to_string(c->mUpdateResultBetId), held[1]);
    EXPECT_EQ(c->mUpdateResultSize, 3);
    EXPECT_EQ(c->mUpdateResultPrice, 5);
    for (const pelkBetTools* owner : {a, refused, c}) {
        EXPECT_EQ(owner->mPlaceStatus, pelkOrderStatus::queued);  // placement fields untouched
        EXPECT_FALSE(owner->mPlaceOutcomeUnknown);
        EXPECT_EQ(owner->mPlacedBetId, 0);
    }

    // The whole request failed: every owner's update failed.
    pelkBetTools* elsewhere = tool(11, 0, 2, 4.0, 0, 501);
    elsewhere->mUpdateStatus = pelkOrderStatus::queued;
    BetOrdersLists failing = placements({elsewhere});
    BetOrdersStruct failed = failing.batch("placeUpdate");
    run(failed);
    EXPECT_EQ(elsewhere->mUpdateStatus, pelkOrderStatus::failed);
}

TEST_F(PlaceOrders, AnIdleConnectionTheExchangeClosedIsReplacedBeforeSending)
{
    follow();
    // One request left in the pool; its connection is closed while idle.
    std::vector<pelkHTTPRequest*> taken;
    while (pelkHTTPRequest* request = client->getConnection(1))
        taken.push_back(request);
    ASSERT_GT(taken.size(), 1u);
    client->releaseConnection(1, taken.back());
    taken.pop_back();
    exchange.script("/exchange/betting/rest/v1.0/listCurrentOrders/",
                    R"("times":1,"after":"close_idle","idle_delay":0.05,)"
                    R"("body":"{\"currentOrders\":[],\"moreAvailable\":false}")");
    ASSERT_EQ(client->getCurrentBets(1), 0);
    int before = 0;
    exchange.request(requests(), &before);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    pelkBetTools* a = tool(11, 0, 2, 3.0);
    pelkBetTools* b = tool(12, 0, 2, 3.0);
    pelkBetTools* c = tool(12, 1, 2, 3.0);
    EXPECT_EQ(place({a, b, c}), 0);
    for (pelkHTTPRequest* request : taken)
        client->releaseConnection(1, request);
    EXPECT_EQ(count("placeOrders"), 1);
    int connection = 0;
    exchange.request(requests(), &connection);
    EXPECT_NE(connection, before);
    for (const pelkBetTools* owner : {a, b, c}) {
        EXPECT_EQ(owner->mPlaceStatus, pelkOrderStatus::done);
        EXPECT_FALSE(owner->mPlaceOutcomeUnknown);
    }
    EXPECT_EQ(heldBets().size(), 3u);
}

}  // namespace
