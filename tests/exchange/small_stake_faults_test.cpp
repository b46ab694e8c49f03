// No order twice, none lost, through the small-stake steps: a reply lost
// before or after its request took effect, at each step in turn. Each
// step's request arrives once, a full cancel only where the outcome calls
// for one, the exchange never holds the minimum stake at the wanted price,
// the instruction ends as the outcome table says, and a book poll with the
// bet-status update and the current orders then show the exchange's bets.
#include "tests/exchange/order_batches_fixture.h"

namespace {

struct Case {
    const char* name;
    const char* faults;  // JSON list of the faults set before the call
    int places, cancels, replaces;
    pelkOrderStatus status;  // the instruction's end
    bool marked;             // mPlaceOutcomeUnknown
    double standing;         // what the exchange offers in the end
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// "reset" strikes once the request is read: before it took effect, or
// after (its reply is lost).
const Case kCases[] = {
    {"placement_before", R"([{"op":"placeOrders","kind":"reset"}])", 1, 0, 0,
     pelkOrderStatus::queued, true, 0},
    {"placement_after", R"([{"op":"placeOrders","kind":"reset","when":"after"}])", 1, 0, 0,
     pelkOrderStatus::queued, true, 2},
    // A cut not known done: the whole auxiliary bet is cancelled.
    {"cut_before", R"([{"op":"cancelOrders","kind":"reset"}])", 1, 2, 0, pelkOrderStatus::failed,
     false, 0},
    {"cut_after", R"([{"op":"cancelOrders","kind":"reset","when":"after"}])", 1, 2, 0,
     pelkOrderStatus::failed, false, 0},
    {"reprice_before", R"([{"op":"replaceOrders","kind":"reset"}])", 1, 2, 1,
     pelkOrderStatus::failed, false, 0},
    // The move went through unseen: the cancel finds nothing left, and the
    // moved bet stands at the wanted price with the wanted stake.
    {"reprice_after", R"([{"op":"replaceOrders","kind":"reset","when":"after"}])", 1, 2, 1,
     pelkOrderStatus::queued, true, 0.5},
    {"full_cancel_before",
     R"([{"op":"replaceOrders","kind":"reset"},{"op":"cancelOrders","kind":"reset","skip":1}])", 1,
     2, 1, pelkOrderStatus::queued, true, 0.5},
    {"full_cancel_after",
     R"([{"op":"replaceOrders","kind":"reset"},)"
     R"({"op":"cancelOrders","kind":"reset","skip":1,"when":"after"}])",
     1, 2, 1, pelkOrderStatus::queued, true, 0},
};

class SmallStakeFaults : public OrderBatchTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SmallStakeFaults, EachStepOnceAndTheEndAsTheTableSays)
{
    const Case& c = GetParam();
    pelkMarket* market = follow();
    pelkBetTools* bet = tool(12, 0, 0.5, 4.0);
    bet->mSmallStake = true;
    exchange.reset();
    exchange.faults(std::string("{\"faults\":") + c.faults + "}");
    client->placeBetsNewSmall({bet});
    EXPECT_EQ(count("placeOrders"), c.places);
    EXPECT_EQ(count("cancelOrders"), c.cancels);
    EXPECT_EQ(count("replaceOrders"), c.replaces);
    EXPECT_EQ(bet->mPlaceStatus, c.status);
    EXPECT_EQ(bet->mPlaceOutcomeUnknown, c.marked);
    EXPECT_FALSE(bet->mSmallStake);
    EXPECT_EQ(bet->mInProgress.deadline, 0);
    if (c.status != pelkOrderStatus::done) {
        EXPECT_EQ(bet->mPlacedBetId, 0);
    }
    double standing = 0;
    for (const std::string& id : heldBets()) {
        const double left = AsDouble(heldMember(id, "sizeRemaining"));
        standing += left;
        // Never the minimum at the wanted price.
        if (AsDouble(heldMember(id, "price")) == 4.0) {
            EXPECT_LT(left, 2.0) << id;
        }
    }
    EXPECT_DOUBLE_EQ(standing, c.standing);
    expectReconciled(market);
}

INSTANTIATE_TEST_SUITE_P(Steps, SmallStakeFaults, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
