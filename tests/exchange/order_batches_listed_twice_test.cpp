// Cases of the order entry points: an instruction listed twice is
// one order, also in cancellation and in training mode.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tests/exchange/order_batches_fixture.h"

namespace {

using BatchesListedTwice = OrderBatchTest;

// A cancel chunk naming one bet twice for one instruction: the reduction
// reaches the exchange once (twice would take the stake away twice).
TEST_F(BatchesListedTwice, CancelListedTwiceReducesOnce)
{
    follow();
    const std::string id = standing(12, "BACK", 5, 6.0);
    pelkBetTools* bet = tool(12, 0, 5, 6.0);
    bet->mUpdateSize = 5;
    bet->mUpdateNewSize = 4;
    bet->mCancelStatus = pelkOrderStatus::queued;
    exchange.reset();
    EXPECT_EQ(client->cancelBetsNew(0, {AsLong(id), AsLong(id)}, {bet, bet}), 0);
    EXPECT_EQ(exchange.count("cancelOrders", "instructions"), 1);
    EXPECT_EQ(AsDouble(heldMember(id, "sizeRemaining")), 4);
    EXPECT_EQ(bet->mCancelStatus, pelkOrderStatus::done);
    EXPECT_EQ(bet->mLastSizeCancelled, 1);
}

// Training: one simulator call per instruction, however often it is listed.
TEST_F(BatchesListedTwice, TrainingListedTwiceCallsTheSimulatorOnce)
{
    installFakeSimulator();
    gBetSimulator = true;
    follow();
    pelkBetTools* a = tool(12, 0, 2, 3.0);
    pelkBetTools* b = tool(12, 0, 2, 3.0);
    EXPECT_EQ(client->updateBetsNew({a, b, a, nullptr}), 0);
    EXPECT_EQ(simulator().calls,
              (std::vector<std::string>{"update " + std::to_string(a->mToolId),
                                        "update " + std::to_string(b->mToolId)}));

    simulator().calls.clear();
    a->mCancelStatus = pelkOrderStatus::queued;
    EXPECT_EQ(client->cancelBetsNew(0, {55, 55}, {a, a}), 0);
    EXPECT_EQ(simulator().calls, std::vector<std::string>{"cancel 55"});
    EXPECT_EQ(a->mCancelStatus, pelkOrderStatus::done);
    EXPECT_EQ(a->mLastSizeCancelled, 1.5);  // not the second call's nothing
    EXPECT_EQ(a->mCancelMatchedSize, 0.5);
}

}  // namespace

namespace {

// Every fault kind of the test exchange, before and after the request
// takes effect, on each of an update's four operations: each request goes
// once, a lost reply never reads as failed (the engine would send the
// change again), the other instruction is done, and the store then agrees
// with the exchange.
struct UpdateStrike {
    std::string api;
    std::string kind;
    std::string when;
};

void PrintTo(const UpdateStrike& s, std::ostream* out) { *out << s.api << s.kind << s.when; }

std::vector<UpdateStrike> updateStrikes()
{
    std::vector<UpdateStrike> all;
    for (const char* api : {"placeOrders", "updateOrders", "cancelOrders", "replaceOrders"})
        for (const char* kind : {"reset", "close", "status", "status_json", "truncated_gzip",
                                 "malformed_json", "drip", "delay", "timeout"})
            for (const char* when : {"before", "after"})
                all.push_back({api, kind, when});
    return all;
}

class UpdateFaultsListedTwice : public OrderBatchTest,
                                public ::testing::WithParamInterface<UpdateStrike> {};

TEST_P(UpdateFaultsListedTwice, EachOperationOnceAndNoLostReplyFails)
{
    const UpdateStrike& s = GetParam();
    pelkMarket* market = follow();
    pelkBetTools* grow = change(10, 3.0, 12, 3.0, 0, 1);  // extra stake, persistence
    pelkBetTools* shrink = change(10, 3.0, 8, 3.5);       // reduction, reprice
    exchange.reset();
    std::string spec = "{\"op\":\"" + s.api + "\",\"kind\":\""
                       + (s.kind == "status_json" ? "status" : s.kind) + "\",\"when\":\"" + s.when
                       + "\"";
    if (s.kind == "status_json")
        spec += ",\"status\":400,\"body\":\"json\"";
    // A drip sends the reply a byte at a time: 2 ms apart, a few hundred
    // reads a reply, yet a second or so rather than twenty.
    if (s.kind == "delay")
        spec += ",\"seconds\":0.05";
    if (s.kind == "drip")
        spec += ",\"seconds\":0.002";
    exchange.faults(spec + "}");
    client->updateBetsNew({grow, shrink});
    for (const char* api : {"placeOrders", "updateOrders", "cancelOrders", "replaceOrders"})
        EXPECT_EQ(count(api), 1) << api;
    const bool growStruck = s.api == "placeOrders" || s.api == "updateOrders";
    pelkBetTools* struck = growStruck ? grow : shrink;
    pelkBetTools* other = growStruck ? shrink : grow;
    EXPECT_EQ(other->mUpdateStatus, pelkOrderStatus::done);
    if (s.kind == "drip" || s.kind == "delay") {
        EXPECT_EQ(struck->mUpdateStatus, pelkOrderStatus::done);
    } else if (s.kind != "status_json") {
        EXPECT_EQ(struck->mUpdateStatus, pelkOrderStatus::queued);
    }
    expectReconciled(market);
}

INSTANTIATE_TEST_SUITE_P(EveryFault, UpdateFaultsListedTwice, ::testing::ValuesIn(updateStrikes()),
                         [](const auto& info) {
                             return info.param.api + "_" + info.param.kind + "_" + info.param.when;
                         });

}  // namespace

namespace {

// Training places what trading would send: the stake at two decimals, one
// that rounds to nothing or a price that is no number refused before the
// simulator, also through the small-stake entry.
TEST_F(BatchesListedTwice, TrainingPlacementRoundsAndRefusesAsTradingDoes)
{
    installFakeSimulator();
    gBetSimulator = true;
    follow();
    pelkBetTools* rounded = tool(12, 0, 2.004, 3.0);
    pelkBetTools* nothing = tool(12, 0, 0.004, 3.0);
    pelkBetTools* noPrice = tool(12, 0, 2, std::nan(""));
    pelkBetTools* smallNothing = tool(12, 0, 0.004, 3.0);
    smallNothing->mSmallStake = true;
    EXPECT_EQ(client->placeBetsNew({rounded, nothing, noPrice}), 0);
    EXPECT_EQ(client->placeBetsNewSmall({smallNothing}), 0);
    EXPECT_EQ(simulator().calls,
              std::vector<std::string>{"place " + std::to_string(rounded->mToolId)});
    EXPECT_EQ(rounded->mStake, 2.0);
    EXPECT_EQ(rounded->mPlaceStatus, pelkOrderStatus::done);
    for (pelkBetTools* refused : {nothing, noPrice, smallNothing})
        EXPECT_EQ(refused->mPlaceStatus, pelkOrderStatus::failed);
    EXPECT_FALSE(smallNothing->mSmallStake);
}

}  // namespace
