// No order twice, none lost, through the entry points: a reply lost after
// its request took effect leaves that operation's owners queued (2), no
// request is sent again, and the book poll with the bet-status update and
// the current orders then show what the exchange holds.
#include "tests/exchange/order_batches_fixture.h"

namespace {

using BatchFaults = OrderBatchTest;

struct Struck {
    const char* api;
    bool extraStake;  // the struck operation carries the first instruction
};

// The first instruction adds stake and changes persistence; the second
// reduces and reprices. A lost reply of one operation leaves only the
// owner it carried at 2.
TEST_F(BatchFaults, UpdateReplyLostAfterEffectOnEachOperation)
{
    const Struck cases[] = {{"placeOrders", true},
                            {"updateOrders", true},
                            {"cancelOrders", false},
                            {"replaceOrders", false}};
    pelkMarket* market = follow();
    for (const Struck& struck : cases) {
        SCOPED_TRACE(struck.api);
        pelkBetTools* grow = change(10, 3.0, 12, 3.0, 0, 1);
        pelkBetTools* shrink = change(10, 3.0, 8, 3.5);
        exchange.reset();
        exchange.faults(std::string("{\"op\":\"") + struck.api
                        + "\",\"kind\":\"reset\",\"when\":\"after\"}");
        EXPECT_EQ(client->updateBetsNew({grow, shrink}), 0);
        for (const char* api : {"placeOrders", "updateOrders", "cancelOrders", "replaceOrders"})
            EXPECT_EQ(count(api), 1) << api;
        EXPECT_EQ(grow->mUpdateStatus,
                  struck.extraStake ? pelkOrderStatus::queued : pelkOrderStatus::done);
        EXPECT_EQ(shrink->mUpdateStatus,
                  struck.extraStake ? pelkOrderStatus::done : pelkOrderStatus::queued);
        expectReconciled(market);
    }
}

TEST_F(BatchFaults, CancelChunkLosingItsReplyIsNotSentAgain)
{
    pelkMarket* market = follow();
    std::vector<long long> ids;
    std::vector<pelkBetTools*> owners;
    for (int i = 0; i < 90; ++i) {
        ids.push_back(AsLong(standing(12, "BACK", 2, 6.0)));
        owners.push_back(tool(12, 0, 2, 6.0));
        owners.back()->mCancelStatus = pelkOrderStatus::queued;
    }
    exchange.reset();
    exchange.faults(R"({"op":"cancelOrders","kind":"reset","when":"after","skip":1})");
    // The trading engine's loop: on while the result is 0 and ids remain.
    for (int start = 0; start < 90; start += 40)
        ASSERT_EQ(client->cancelBetsNew(start, ids, owners), 0);
    EXPECT_EQ(count("cancelOrders"), 3);
    EXPECT_EQ(exchange.count("cancelOrders", "instructions"), 90);
    const std::map<std::string, std::string> remaining = heldMembers("sizeRemaining");
    const std::map<std::string, std::string> cancelled = heldMembers("sizeCancelled");
    for (int i = 0; i < 90; ++i) {
        const std::string id = std::to_string(ids[i]);
        ASSERT_TRUE(remaining.contains(id) && cancelled.contains(id)) << i;
        EXPECT_EQ(AsDouble(remaining.at(id)), 0) << i;
        EXPECT_EQ(AsDouble(cancelled.at(id)), 2) << i;
        EXPECT_EQ(owners[i]->mCancelStatus,
                  i >= 40 && i < 80 ? pelkOrderStatus::queued : pelkOrderStatus::done)
            << i;
    }
    expectReconciled(market);
}

}  // namespace
