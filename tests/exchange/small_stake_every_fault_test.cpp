// Small-stake placement: every fault kind of the test exchange,
// before and after the request takes effect, at each step in turn. Whatever
// the outcome, each request goes once, the minimum never stands at the
// wanted price, "failed" means nothing stands, "placed" names the moved
// bet, and the store then agrees with the exchange.
#include <ostream>
#include <string>
#include <vector>

#include "tests/exchange/order_batches_fixture.h"

namespace {

struct Strike {
    std::string step;  // place, cut, reprice, cancel
    std::string kind;
    std::string when;
};

void PrintTo(const Strike& s, std::ostream* out)
{
    *out << s.step << "_" << s.kind << "_" << s.when;
}

std::vector<Strike> strikes()
{
    std::vector<Strike> all;
    for (const char* step : {"place", "cut", "reprice", "cancel"})
        for (const char* kind : {"reset", "close", "status", "status_json", "truncated_gzip",
                                 "malformed_json", "drip", "delay", "timeout"})
            for (const char* when : {"before", "after"})
                all.push_back({step, kind, when});
    return all;
}

std::string fault(const Strike& s)
{
    const std::string op = s.step == "place"     ? "placeOrders"
                           : s.step == "reprice" ? "replaceOrders"
                                                 : "cancelOrders";
    std::string kind = s.kind == "status_json" ? "status" : s.kind;
    std::string spec =
        "{\"op\":\"" + op + "\",\"kind\":\"" + kind + "\",\"when\":\"" + s.when + "\"";
    if (s.kind == "status_json")
        spec += ",\"status\":400,\"body\":\"json\"";
    // A drip sends the reply a byte at a time: 2 ms apart, a few hundred
    // reads a reply, yet a second or so rather than twenty.
    if (s.kind == "delay")
        spec += ",\"seconds\":0.05";
    if (s.kind == "drip")
        spec += ",\"seconds\":0.002";
    if (s.step == "cancel")  // the full cancel: the move fails first, the cut goes through
        return "[{\"op\":\"replaceOrders\",\"kind\":\"reset\"}," + spec + ",\"skip\":1}]";
    return "[" + spec + "}]";
}

class SmallStakeEveryFault : public OrderBatchTest, public ::testing::WithParamInterface<Strike> {};

TEST_P(SmallStakeEveryFault, NeverTwiceNeverLost)
{
    pelkMarket* market = follow();
    pelkBetTools* bet = tool(12, 0, 0.5, 4.0);
    bet->mSmallStake = true;
    exchange.reset();
    exchange.faults("{\"faults\":" + fault(GetParam()) + "}");
    client->placeBetsNewSmall({bet});
    EXPECT_EQ(count("placeOrders"), 1);
    EXPECT_LE(count("cancelOrders"), 2);
    EXPECT_LE(count("replaceOrders"), 1);
    EXPECT_FALSE(bet->mSmallStake);
    EXPECT_EQ(bet->mInProgress.deadline, 0);

    double standing = 0;
    for (const std::string& id : heldBets()) {
        const double left = AsDouble(heldMember(id, "sizeRemaining"));
        standing += left;
        if (AsDouble(heldMember(id, "price")) == 4.0) {
            EXPECT_LT(left, 2.0) << id;
        }
    }
    if (bet->mPlaceStatus == pelkOrderStatus::failed) {
        EXPECT_EQ(standing, 0) << "failed while a bet stands";
        EXPECT_EQ(bet->mPlacedBetId, 0);
    } else if (bet->mPlaceStatus == pelkOrderStatus::done) {
        EXPECT_EQ(AsDouble(heldMember(std::to_string(bet->mPlacedBetId), "sizeRemaining")), 0.5);
        EXPECT_EQ(AsDouble(heldMember(std::to_string(bet->mPlacedBetId), "price")), 4.0);
    } else {
        EXPECT_EQ(bet->mPlaceStatus, pelkOrderStatus::queued);
        EXPECT_EQ(bet->mPlacedBetId, 0);
        if (standing > 0) {
            EXPECT_TRUE(bet->mPlaceOutcomeUnknown) << "a bet stands, the sender would place again";
        }
    }
    expectReconciled(market);
}

INSTANTIATE_TEST_SUITE_P(EveryFault, SmallStakeEveryFault, ::testing::ValuesIn(strikes()),
                         [](const auto& info) {
                             return info.param.step + "_" + info.param.kind + "_" + info.param.when;
                         });

}  // namespace
