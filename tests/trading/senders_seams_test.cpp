// The seams the senders' tests stand on: the order-call table reaches the
// installed fake and goes back to the client's operations, and the count of
// runs in flight tells when every counted run is over.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "trading/order_calls.h"
#include "trading/sender_runs.h"
#include "tests/trading/order_fake.h"

using order_fake::Call;
using order_fake::OrderFake;

// Scripts a recording fake behind the order-call table and checks what callers get back:
// placements settle tool by tool, cancels return a code chosen per batch, and held calls block
// their thread. Both order tests install the fake first and uninstall it last, because the table
// is shared state. The last test drives the shared run counter through paired begin and end calls,
// checking the idle wait and the peak.
TEST(OrderCalls, InstalledFakeRecordsEachCallAndAnswersAsScripted)
{
    OrderFake& fake = OrderFake::install();
    auto a = std::make_shared<pelkBetTools>();
    auto b = std::make_shared<pelkBetTools>();
    a->mMarketId = b->mMarketId = 987654;
    a->mPlaceStatus = b->mPlaceStatus = pelkOrderStatus::queued;
    // Stake 10 is over 5 and settles as done, stake 1 as failed, yet the call returns 0: a tool's
    // outcome and the call's code are separate.
    fake.answerPlace([](pelkBetTools& tool) {
        tool.mPlaceStatus = tool.mStake > 5 ? pelkOrderStatus::done : pelkOrderStatus::failed;
    });
    a->mStake = 10;
    b->mStake = 1;
    // The null must be skipped: the first recorded batch lists just the two real tools.
    EXPECT_EQ(OVOrderCalls::placeNew({a.get(), nullptr, b.get()}), 0);
    EXPECT_EQ(a->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(b->mPlaceStatus, pelkOrderStatus::failed);

    a->mCancelBetIds = {11, 12};
    fake.result(Call::cancel,
                [](const order_fake::Batch& batch) { return batch.start == 0 ? 0 : -3; });
    EXPECT_EQ(OVOrderCalls::cancelNew(0, {11, 12}, {a.get(), a.get()}), 0);
    EXPECT_EQ(a->mCancelStatus, pelkOrderStatus::done);
    EXPECT_DOUBLE_EQ(a->mLastSizeCancelled, 2.0);  // summed per owner
    // Start 40 lies past the two ids, so the batch is recorded with no bet ids and still counts as
    // sent for the tool.
    EXPECT_EQ(OVOrderCalls::cancelNew(40, {11, 12}, {a.get(), a.get()}), -3);

    const auto batches = fake.batches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].toolIds, (std::vector<int>{a->mToolId, b->mToolId}));
    EXPECT_EQ(batches[1].betIds, (std::vector<long long>{11, 12}));
    EXPECT_TRUE(batches[2].betIds.empty());
    EXPECT_EQ(fake.timesSent(Call::cancel, a->mToolId), 2);

    OrderFake::uninstall();
    // install hands back the table it replaces, so a null entry here shows the fake is gone.
    EXPECT_EQ(OVOrderCalls::install(OVOrderCalls{}).placeBetsNew, nullptr);
}

TEST(OrderCalls, HeldCallsWaitUntilReleased)
{
    OrderFake& fake = OrderFake::install();
    fake.hold();
    auto tool = std::make_shared<pelkBetTools>();
    std::thread caller([&] { OVOrderCalls::updateNew({tool.get()}); });
    // Without this wait the in-flight check could run before the thread has entered the call.
    ASSERT_TRUE(fake.waitHeld(1));
    EXPECT_EQ(fake.callsInFlight(), 1);
    fake.release();
    caller.join();
    EXPECT_EQ(tool->mUpdateStatus, pelkOrderStatus::done);
    EXPECT_EQ(fake.callsInFlight(), 0);
    OrderFake::uninstall();
}

TEST(SenderRuns, WaitIdleReturnsOnceEveryRunEnded)
{
    // The counter outlives a single test, so counting has to start from zero.
    ASSERT_TRUE(OVSenderRuns::waitIdle(std::chrono::milliseconds(0)));
    OVSenderRuns::begin();
    OVSenderRuns::begin();
    EXPECT_EQ(OVSenderRuns::inFlight(), 2);
    EXPECT_FALSE(OVSenderRuns::waitIdle(std::chrono::milliseconds(5)));
    std::thread ender([] {
        OVSenderRuns::end();
        OVSenderRuns::end();
    });
    EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
    ender.join();
    EXPECT_GE(OVSenderRuns::peak(), 2);
    OVSenderRuns::resetPeak();
    EXPECT_EQ(OVSenderRuns::peak(), 0);
}
