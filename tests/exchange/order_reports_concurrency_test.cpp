// The entry points hand an instruction its reports once, after their
// batches: while a small-stake move or a cancel is held at the exchange,
// the instruction still holds what it held before the call.
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "exchange/order_write_back.h"
#include "tests/exchange/order_batches_fixture.h"

namespace {

using OrderReportsConcurrency = OrderBatchTest;

// Holds `operation`'s next request; true once the exchange holds it.
bool held(TestExchange& exchange, const std::string& operation)
{
    for (int i = 0; i < 1500; ++i) {
        if (exchange.faults("").find("\"" + operation + "\": 1") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct Reports {
    pelkOrderStatus cancel;
    pelkOrderStatus update;
    double sizeCancelled;
};

Reports reportsOf(const pelkBetTools& tool)
{
    std::lock_guard outcome(ngOrderOutcomeLock());
    return {tool.mCancelStatus, tool.mUpdateStatus, tool.mLastSizeCancelled};
}

TEST_F(OrderReportsConcurrency, ASmallStakeGetsItsCutAndMoveReportedAtTheEnd)
{
    ASSERT_NE(follow(), nullptr);
    pelkBetTools* bet = tool(12, 0, 0.5, 4.0);
    bet->mSmallStake = true;
    bet->mLastSizeCancelled = 7;  // an earlier cancel's
    exchange.faults(R"({"op":"replaceOrders","kind":"hold"})");
    auto placing = std::async(std::launch::async, [&] { return client->placeBetsNewSmall({bet}); });

    const bool moving = held(exchange, "replaceOrders");
    const Reports during = reportsOf(*bet);
    exchange.release(R"({"op":"replaceOrders"})");
    EXPECT_EQ(placing.get(), 0);
    ASSERT_TRUE(moving);
    EXPECT_EQ(during.cancel, pelkOrderStatus::none);  // the cut was done by now
    EXPECT_EQ(during.update, pelkOrderStatus::none);
    EXPECT_EQ(during.sizeCancelled, 7);

    const Reports after = reportsOf(*bet);
    EXPECT_EQ(after.cancel, pelkOrderStatus::done);
    EXPECT_EQ(after.update, pelkOrderStatus::done);
    EXPECT_EQ(after.sizeCancelled, 0);  // a small stake's cut counts no size
    EXPECT_EQ(bet->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_FALSE(bet->mSmallStake);
}

TEST_F(OrderReportsConcurrency, ACancelIsReportedOnceTheBatchIsOver)
{
    ASSERT_NE(follow(), nullptr);
    const long long betId = AsLong(standing(12, "BACK", 2, 4.0));
    pelkBetTools* owner = tool(12, 0, 2, 4.0);
    owner->mCancelStatus = pelkOrderStatus::queued;
    owner->mLastSizeCancelled = 5;  // an earlier cancel's
    exchange.faults(R"({"op":"cancelOrders","kind":"hold"})");
    auto cancelling =
        std::async(std::launch::async, [&] { return client->cancelBetsNew(0, {betId}, {owner}); });

    const bool sent = held(exchange, "cancelOrders");
    const Reports during = reportsOf(*owner);
    exchange.release(R"({"op":"cancelOrders"})");
    EXPECT_EQ(cancelling.get(), 0);
    ASSERT_TRUE(sent);
    EXPECT_EQ(during.cancel, pelkOrderStatus::queued);
    EXPECT_EQ(during.sizeCancelled, 5);

    const Reports after = reportsOf(*owner);
    EXPECT_EQ(after.cancel, pelkOrderStatus::done);
    EXPECT_EQ(after.sizeCancelled, 2);
}

}  // namespace
