// Placement replies that lie: reports out of step with the instructions on
// one runner, one bet id given to two instructions, bet ids that are no
// exact number, a "FAILURE" that names a bet. None of them settles its
// owner: it stays queued and marked, and no bet record names it.
#include "foundation/json_string.h"

#include "tests/exchange/order_fixture.h"

namespace {

class PlaceOrdersLyingReports : public OrderTest {
protected:
    // The next placeOrders reply; the exchange makes no bet for it.
    void scriptReply(const std::string& reply)
    {
        exchange.script("/exchange/betting/rest/v1.0/placeOrders/",
                        "\"times\":1,\"body\":" + AsJSONString(reply));
    }

    // A "SUCCESS" report of a bet id for the instruction of `owner`, as the
    // exchange echoes it.
    static std::string success(const std::string& betId, const pelkBetTools& owner)
    {
        return R"({"status":"SUCCESS","betId":")" + betId
               + R"(","sizeMatched":0,"averagePriceMatched":0,"instruction":)" + placement(owner)
               + "}";
    }

    static std::string reply(const std::string& status, const std::vector<std::string>& reports)
    {
        std::string text = R"({"status":")" + status + R"(","instructionReports":[)";
        for (size_t i = 0; i < reports.size(); ++i)
            text += (i ? "," : "") + reports[i];
        return text + "]}";
    }

    void expectUnsettled(const pelkBetTools& owner, pelkMarket& market)
    {
        EXPECT_EQ(owner.mPlaceStatus, pelkOrderStatus::queued);
        EXPECT_TRUE(owner.mPlaceOutcomeUnknown);
        EXPECT_EQ(owner.mPlacedBetId, 0);
        EXPECT_EQ(owner.mInProgress.betId, 0);
        market.lock();
        for (const auto& [id, bet] : market.bets->betsById)
            EXPECT_NE(bet->toolLink, owner.mInProgress.inProgressId) << id;
        market.unlock();
    }
};

TEST_F(PlaceOrdersLyingReports, ReportsOutOfStepOnOneRunnerSettleNothing)
{
    pelkMarket* market = follow();
    ASSERT_NE(market, nullptr);
    struct Case {
        const char* name;
        // Two instructions on runner 11: selection, side, stake, price, persistence.
        int firstSide, secondSide;
        double firstStake, secondStake, firstPrice, secondPrice;
        int firstPersistence, secondPersistence;
    };
    const Case cases[] = {
        {"sides swapped", 0, 1, 2, 2, 3.0, 3.0, 0, 0},
        {"prices swapped", 0, 0, 2, 2, 4.0, 5.0, 0, 0},
        {"stakes swapped", 0, 0, 2, 3, 4.0, 4.0, 0, 0},
        {"persistence swapped", 0, 0, 2, 2, 4.0, 4.0, 0, 1},
    };
    int nextId = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pelkBetTools* first = tool(11, c.firstSide, c.firstStake, c.firstPrice, c.firstPersistence);
        pelkBetTools* second =
            tool(11, c.secondSide, c.secondStake, c.secondPrice, c.secondPersistence);
        // The second's report first, the first's second.
        scriptReply(reply("SUCCESS", {success(std::to_string(nextId), *second),
                                      success(std::to_string(nextId + 1), *first)}));
        nextId += 2;
        EXPECT_EQ(place({first, second}), 0);
        expectUnsettled(*first, *market);
        expectUnsettled(*second, *market);
    }

    // Reports in step, each echoing its instruction: both settled.
    pelkBetTools* first = tool(11, 0, 2, 4.0);
    pelkBetTools* second = tool(11, 1, 3, 2.5, 1);
    scriptReply(reply("SUCCESS", {success("650", *first), success("651", *second)}));
    EXPECT_EQ(place({first, second}), 0);
    EXPECT_EQ(first->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(first->mPlacedBetId, 650);
    EXPECT_EQ(second->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(second->mPlacedBetId, 651);
}

TEST_F(PlaceOrdersLyingReports, OneBetIdForTwoInstructionsSettlesNeither)
{
    pelkMarket* market = follow();
    ASSERT_NE(market, nullptr);
    pelkBetTools* first = tool(11, 0, 2, 4.0);
    pelkBetTools* second = tool(12, 1, 2, 5.0);
    pelkBetTools* third = tool(12, 0, 2, 6.0);
    scriptReply(reply("SUCCESS",
                      {success("700", *first), success("700", *second), success("701", *third)}));
    EXPECT_EQ(place({first, second, third}), 0);
    expectUnsettled(*first, *market);
    expectUnsettled(*second, *market);
    EXPECT_EQ(third->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(third->mPlacedBetId, 701);
    EXPECT_EQ(market->betFind(700, false), nullptr);
}

TEST_F(PlaceOrdersLyingReports, ABetIdThatIsNoExactNumberSettlesNothing)
{
    pelkMarket* market = follow();
    ASSERT_NE(market, nullptr);
    for (const char* id : {"99999999999999999999", "9223372036854775808", "701abc", "1e3", " 702",
                           "+703", "-704", "0", ""}) {
        SCOPED_TRACE(id);
        pelkBetTools* owner = tool(11, 0, 2, 4.0);
        scriptReply(reply("SUCCESS", {success(id, *owner)}));
        EXPECT_EQ(place({owner}), 0);
        expectUnsettled(*owner, *market);
    }
    // The largest id there is still reads.
    pelkBetTools* owner = tool(11, 0, 2, 4.0);
    scriptReply(reply("SUCCESS", {success("9223372036854775807", *owner)}));
    EXPECT_EQ(place({owner}), 0);
    EXPECT_EQ(owner->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(owner->mPlacedBetId, 9223372036854775807LL);
}

TEST_F(PlaceOrdersLyingReports, AFailureThatNamesABetLeavesThatOwnerMarked)
{
    pelkMarket* market = follow();
    ASSERT_NE(market, nullptr);
    struct Case {
        const char* name;
        const char* whole;              // the request's status
        const char* status;             // the claimed owner's report, naming a bet
        pelkOrderStatus refusedStatus;  // the other owner: a plain "FAILURE" report
    };
    const Case cases[] = {
        {"whole failure, report success", "FAILURE", "SUCCESS", pelkOrderStatus::failed},
        {"whole failure, report failure", "FAILURE", "FAILURE", pelkOrderStatus::failed},
        {"report failure", "PROCESSED_WITH_ERRORS", "FAILURE", pelkOrderStatus::queued},
    };
    int nextId = 800;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pelkBetTools* claimed = tool(11, 0, 2, 4.0);
        pelkBetTools* refused = tool(12, 0, 2, 4.0);
        std::string named = success(std::to_string(nextId++), *claimed);
        named.replace(named.find("SUCCESS"), 7, c.status);
        scriptReply(
            reply(c.whole, {named, R"({"status":"FAILURE","errorCode":"ERROR_IN_ORDER"})"}));
        EXPECT_EQ(place({claimed, refused}), 0);
        expectUnsettled(*claimed, *market);
        EXPECT_EQ(refused->mPlaceStatus, c.refusedStatus);
        EXPECT_FALSE(refused->mPlaceOutcomeUnknown);
    }

    // An update's extra stake: the claimed one stays queued, the other fails.
    pelkBetTools* more = tool(11, 0, 2, 4.0);
    pelkBetTools* less = tool(12, 0, 2, 4.0);
    more->mUpdateStatus = less->mUpdateStatus = pelkOrderStatus::queued;
    scriptReply(reply("FAILURE", {success("900", *more), R"({"status":"FAILURE"})"}));
    BetOrdersLists lists = placements({more, less});
    BetOrdersStruct batch = lists.batch("placeUpdate");
    run(batch);
    EXPECT_EQ(more->mUpdateStatus, pelkOrderStatus::queued);
    EXPECT_EQ(more->mUpdateResultBetId, 0);
    EXPECT_EQ(less->mUpdateStatus, pelkOrderStatus::failed);
}

TEST_F(PlaceOrdersLyingReports, AnUpdatesExtraStakeOutOfStepStaysQueued)
{
    follow();
    pelkBetTools* first = tool(11, 0, 2, 4.0);
    pelkBetTools* second = tool(11, 0, 2, 5.0);
    first->mUpdateStatus = second->mUpdateStatus = pelkOrderStatus::queued;
    scriptReply(reply("SUCCESS", {success("910", *second), success("911", *first)}));
    BetOrdersLists lists = placements({first, second});
    BetOrdersStruct batch = lists.batch("placeUpdate");
    run(batch);
    for (const pelkBetTools* owner : {first, second}) {
        EXPECT_EQ(owner->mUpdateStatus, pelkOrderStatus::queued);
        EXPECT_EQ(owner->mUpdateResultBetId, 0);
    }
}

}  // namespace
