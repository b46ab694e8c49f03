// A small stake's auxiliary bet (a lay at 1.01, a back at 1000) matched at
// once, as it may be in play: the cut and the full cancel find nothing left
// to take, and the instruction ends with the exchange's bet and the size it
// really matched, shown as the user's bet before any book poll.
#include <optional>
#include <ostream>
#include <string>

#include "foundation/json_string.h"
#include "tests/exchange/order_batches_fixture.h"

namespace {

struct Case {
    const char* name;
    int side;        // 0 back, 1 lay
    double offered;  // what the ladder offers at the auxiliary price
    double matched;  // what the auxiliary bet matches
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"lay_matched_whole", 1, 50, 2.0},
    {"back_matched_whole", 0, 50, 2.0},
    {"lay_matched_in_part", 1, 1.2, 1.2},
};

class SmallStakeMatched : public OrderBatchTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SmallStakeMatched, EndsWithTheMatchedBetAsTheUsers)
{
    const Case& c = GetParam();
    const bool lay = c.side == 1;
    pelkMarket* market = follow();
    pelkBetTools* bet = tool(12, c.side, 0.5, 4.0);
    bet->mSmallStake = true;
    exchange.reset();
    // In play, runner 12 offers the auxiliary price itself.
    exchange.markets(std::string(R"({"move":[{"marketId":"1.500","book":{"inplay":true,)")
                     + R"("runners":[{"selectionId":12,"ex":{")"
                     + (lay ? "availableToLay" : "availableToBack") + R"(":[{"price":)"
                     + (lay ? "1.01" : "1000") + ",\"size\":" + std::to_string(c.offered)
                     + "}]}}]}}]}");
    client->placeBetsNewSmall({bet});

    ASSERT_EQ(heldBets().size(), 1u) << exchange.orders("");
    const std::string aux = heldBets().front();
    ASSERT_DOUBLE_EQ(AsDouble(heldMember(aux, "sizeMatched")), c.matched);
    EXPECT_EQ(count("placeOrders"), 1);
    EXPECT_EQ(count("replaceOrders"), c.matched < 2.0 ? 1 : 0);
    EXPECT_EQ(bet->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_FALSE(bet->mPlaceOutcomeUnknown);
    EXPECT_EQ(std::to_string(bet->mPlacedBetId), aux);
    EXPECT_DOUBLE_EQ(bet->mPlacedSizeMatched, c.matched);
    EXPECT_DOUBLE_EQ(bet->mPlacedAvgPrice, lay ? 1.01 : 1000);
    EXPECT_FALSE(bet->mSmallStake);
    EXPECT_EQ(bet->mInProgress.deadline, 0);
    EXPECT_EQ(bet->mInProgress.betId, bet->mPlacedBetId);
    EXPECT_EQ(bet->mInProgress.linkedBetId, bet->mPlacedBetId);

    // The store shows it as the user's bet now, not only after a book poll.
    const std::optional<StoredBet> stored = storedBet(market, bet->mPlacedBetId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->toolLink, bet->mInProgress.inProgressId);
    EXPECT_DOUBLE_EQ(stored->matchedSize, c.matched);
    EXPECT_DOUBLE_EQ(stored->unmatchedSize, 0);
    EXPECT_EQ(stored->status, 3);

    expectReconciled(market);
}

INSTANTIATE_TEST_SUITE_P(AtOnce, SmallStakeMatched, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

class SmallStakeReadBack : public OrderBatchTest {
protected:
    // Runner 12, in play, offers `size` at the lay auxiliary price 1.01.
    void offerAtAuxiliaryPrice(double size)
    {
        exchange.markets(std::string(R"({"move":[{"marketId":"1.500","book":{"inplay":true,)")
                         + R"("runners":[{"selectionId":12,"ex":{"availableToLay":[{"price":1.01,)"
                         + "\"size\":" + std::to_string(size) + "}]}}]}}]}");
    }
};

// The read-back fails or stalls: nothing is known, the instruction stays
// marked as may stand, and nothing more is sent (no order, no second read).
TEST_F(SmallStakeReadBack, FailedReadBackLeavesItMarked)
{
    follow();
    for (const char* fault : {R"("kind":"status","status":500,"body":"json")",
                              R"("kind":"close","when":"after")", R"("kind":"malformed_json")"}) {
        SCOPED_TRACE(fault);
        pelkBetTools* bet = tool(12, 1, 0.5, 4.0);
        bet->mSmallStake = true;
        exchange.reset();
        offerAtAuxiliaryPrice(50);
        exchange.faults(std::string(R"({"op":"listCurrentOrders",)") + fault + "}");
        client->placeBetsNewSmall({bet});
        EXPECT_EQ(count("placeOrders"), 1);
        EXPECT_EQ(count("cancelOrders"), 2);
        EXPECT_EQ(count("replaceOrders"), 0);
        EXPECT_EQ(count("listCurrentOrders"), 1);
        EXPECT_EQ(bet->mPlaceStatus, pelkOrderStatus::queued);
        EXPECT_TRUE(bet->mPlaceOutcomeUnknown);
        EXPECT_EQ(bet->mPlacedBetId, 0);
        EXPECT_FALSE(bet->mSmallStake);
        exchange.faults("{\"clear\":true}");
    }
}

// The auxiliary bet matched a little (0.30 of 2.00), so the cut (1.50) and
// the move (of the 0.20 left) succeed but take less than the minimum away:
// the instruction ends with the moved bet, and the matched 0.30 at 1.01 is
// shown as the user's, linked to it, before any book poll.
TEST_F(SmallStakeReadBack, PartlyMatchedThenMovedShowsBothParts)
{
    pelkMarket* market = follow();
    pelkBetTools* bet = tool(12, 1, 0.5, 4.0);
    bet->mSmallStake = true;
    exchange.reset();
    offerAtAuxiliaryPrice(0.3);
    client->placeBetsNewSmall({bet});
    ASSERT_EQ(heldBets().size(), 2u) << exchange.orders("");
    const std::string aux = heldBets().front();
    const std::string moved = heldBets().back();
    EXPECT_DOUBLE_EQ(AsDouble(heldMember(aux, "sizeMatched")), 0.3);
    EXPECT_DOUBLE_EQ(AsDouble(heldMember(moved, "sizeRemaining")), 0.2);
    EXPECT_EQ(count("placeOrders"), 1);
    EXPECT_EQ(count("replaceOrders"), 1);
    EXPECT_EQ(count("listCurrentOrders"), 1);
    EXPECT_EQ(bet->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_FALSE(bet->mPlaceOutcomeUnknown);
    EXPECT_EQ(std::to_string(bet->mPlacedBetId), moved);
    EXPECT_EQ(bet->mInProgress.linkedBetId, bet->mPlacedBetId);
    const std::optional<StoredBet> stored = storedBet(market, AsLong(aux), true);
    ASSERT_TRUE(stored) << "the matched part of the auxiliary bet is not the user's";
    EXPECT_EQ(stored->toolLink, bet->mInProgress.inProgressId);
    EXPECT_DOUBLE_EQ(stored->matchedSize, 0.3);
    EXPECT_DOUBLE_EQ(stored->averagePriceMatched, 1.01);
    EXPECT_DOUBLE_EQ(stored->unmatchedSize, 0);
    EXPECT_EQ(stored->status, 3);
    EXPECT_TRUE(stored->shown);

    expectReconciled(market);
}

// The same match, then the move refused: the full cancel takes the 0.20
// left. Nothing is left waiting, but 0.30 matched: the instruction ends
// with the auxiliary bet and its match as the user's, not as failed (its
// sender would place the stake again beside a position not shown).
TEST_F(SmallStakeReadBack, PartlyMatchedThenCancelledIsTheUsersBet)
{
    pelkMarket* market = follow();
    pelkBetTools* bet = tool(12, 1, 0.5, 4.0);
    bet->mSmallStake = true;
    exchange.reset();
    offerAtAuxiliaryPrice(0.3);
    exchange.script("/exchange/betting/rest/v1.0/replaceOrders/",
                    "\"times\":1,\"body\":"
                        + AsJSONString(R"({"status":"FAILURE","errorCode":"MARKET_SUSPENDED",)"
                                       R"("marketId":"1.500","instructionReports":[]})"));
    client->placeBetsNewSmall({bet});
    ASSERT_EQ(heldBets().size(), 1u) << exchange.orders("");
    const std::string aux = heldBets().front();
    EXPECT_DOUBLE_EQ(AsDouble(heldMember(aux, "sizeMatched")), 0.3);
    EXPECT_DOUBLE_EQ(AsDouble(heldMember(aux, "sizeRemaining")), 0);
    EXPECT_EQ(count("cancelOrders"), 2);
    EXPECT_EQ(count("listCurrentOrders"), 1);
    EXPECT_EQ(bet->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_FALSE(bet->mPlaceOutcomeUnknown);
    EXPECT_EQ(std::to_string(bet->mPlacedBetId), aux);
    EXPECT_DOUBLE_EQ(bet->mPlacedSizeMatched, 0.3);
    const std::optional<StoredBet> stored = storedBet(market, AsLong(aux));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->toolLink, bet->mInProgress.inProgressId);
    EXPECT_DOUBLE_EQ(stored->matchedSize, 0.3);
    EXPECT_EQ(stored->status, 3);

    expectReconciled(market);
}

// The cut refused and the full cancel reporting nothing taken while 1.70
// of the auxiliary bet still waits: the read-back's record is the truth,
// the 0.30 matched shown as the user's and the rest shown waiting.
TEST_F(SmallStakeReadBack, ReportsThatTookNothingEndWithTheRecordReadBack)
{
    pelkMarket* market = follow();
    pelkBetTools* bet = tool(12, 1, 0.5, 4.0);
    bet->mSmallStake = true;
    exchange.reset();
    offerAtAuxiliaryPrice(0.3);
    const std::string first = "300000000001";  // the exchange's first bet id
    const auto script = [&](const std::string& reply) {
        exchange.script("/exchange/betting/rest/v1.0/cancelOrders/",
                        "\"times\":1,\"body\":" + AsJSONString(reply));
    };
    script(R"({"status":"FAILURE","errorCode":"ERROR_IN_ORDER","marketId":"1.500",)"
           R"("instructionReports":[]})");
    script(R"({"status":"SUCCESS","marketId":"1.500","instructionReports":[{"status":)"
           R"("SUCCESS","instruction":{"betId":")"
           + first + R"("},"sizeCancelled":0.0}]})");
    client->placeBetsNewSmall({bet});
    ASSERT_EQ(heldBets(), std::vector<std::string>{first}) << exchange.orders("");
    EXPECT_DOUBLE_EQ(AsDouble(heldMember(first, "sizeRemaining")), 1.7);
    EXPECT_EQ(bet->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_FALSE(bet->mPlaceOutcomeUnknown);
    EXPECT_EQ(std::to_string(bet->mPlacedBetId), first);
    const std::optional<StoredBet> stored = storedBet(market, AsLong(first));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->toolLink, bet->mInProgress.inProgressId);
    EXPECT_DOUBLE_EQ(stored->matchedSize, 0.3);
    EXPECT_DOUBLE_EQ(stored->unmatchedSize, 1.7);
    EXPECT_EQ(stored->status, 5);

    expectReconciled(market);
}

}  // namespace
