// The senders' thread entries and the rings at logout: a run started during
// a logout touches nothing, the emptying never falls between a run's look
// at a slot and its take, and an exception leaves every instruction of its
// batch answered, its trace at the entry and every lock free.
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "foundation/trace.h"
#include "tests/trading/senders_fixture.h"
#include "tests/support/temp_home.h"

using senders_test::Call;

namespace {

// Waits until another thread holds `lock` (a try fails while it is held).
bool heldElsewhere(PELKBaseMutex& lock)
{
    for (int i = 0; i < 10000; ++i) {
        if (!lock.tryLock())
            return true;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST_F(SendersTest, RunStartedDuringALogoutTouchesNothing)
{
    ovInstallOrderSenders();
    setSenderStarter(nullptr);  // real sender threads
    trading_test::setLoggingOut(true);
    auto placement = place(*marketA);
    auto change = update(*marketA, 42);
    auto cancellation = cancel(*marketA, {43});
    ASSERT_TRUE(OVSenderRuns::waitIdle());
    EXPECT_EQ(fake->batches().size(), 0u);
    EXPECT_EQ(ovtrading::state().mPlaceRing.size(), 1u);
    EXPECT_EQ(ovtrading::state().mUpdateRing.size(), 1u);
    EXPECT_EQ(ovtrading::state().mCancelRing.size(), 1u);

    ovtrading::emptyOrderRings();  // as the logout does once the session ended
    trading_test::setLoggingOut(false);
    for (OVOrderRing ring : {OVOrderRing::place, OVOrderRing::update, OVOrderRing::cancel})
        runOnce(ring);
    EXPECT_EQ(fake->batches().size(), 0u);  // no request of that session is sent
    EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty());
}

TEST_F(SendersTest, EmptyingWaitsForARunBetweenItsLookAndItsTake)
{
    auto placement = place(*marketA);
    trading_test::setLoggingOut(true);
    marketA->lock();  // the run's look-up of the market waits here, its send lock held
    std::thread run([] { ovtrading::APIPlaceBetsImmediate(); });
    ASSERT_TRUE(heldElsewhere(ovtrading::state().mPlaceSendMutex));
    std::atomic<bool> emptied{false};
    std::thread logout([&] {
        ovtrading::emptyOrderRings();
        emptied.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(emptied.load());  // it waits for the send lock
    marketA->unlock();
    run.join();
    logout.join();
    trading_test::setLoggingOut(false);
    EXPECT_EQ(fake->batches().size(), 0u);  // taken during the logout: not sent
    EXPECT_EQ(placement->mPlaceStatus, pelkOrderStatus::failed);
    EXPECT_FALSE(placement->mPlacePending);  // answered, once
    EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty());
}

TEST_F(SendersTest, ExceptionAnswersItsBatchAndFreesEveryLock)
{
    TempHome home;
    const std::string tracePath = home.file("trace.txt");
    gTrace.init(3, tracePath.c_str());
    ovInstallOrderSenders();
    fake->result(Call::place, [](const order_fake::Batch&) -> int {
        throw std::runtime_error("exchange gone");
    });
    fake->result(Call::cancel,
                 [](const order_fake::Batch&) -> int { throw std::runtime_error("cancel gone"); });
    fake->answerPlace([](pelkBetTools& tool) { tool.mPlaceStatus = pelkOrderStatus::done; });
    auto first = place(*marketA);  // runs held: one batch of both
    auto second = place(*marketA);
    auto cancellation = cancel(*marketA, {1, 2});
    setSenderStarter(nullptr);
    ASSERT_EQ(startSenderThread(OVOrderRing::place), 0);
    ASSERT_EQ(startSenderThread(OVOrderRing::cancel), 0);
    ASSERT_TRUE(OVSenderRuns::waitIdle());
    EXPECT_EQ(fake->calls(Call::place), 1);
    for (const auto& tool : {first, second}) {
        EXPECT_FALSE(tool->mPlacePending);
        EXPECT_EQ(tool->mPlaceStatus, pelkOrderStatus::failed);  // never placed, never queued again
    }
    EXPECT_FALSE(cancellation->mCancelPending);  // both ids answered
    EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty());
    gTrace.close();
    const std::string trace = fileText(tracePath);
    EXPECT_NE(trace.find("startPlaceBetsImmediate exchange gone"), std::string::npos) << trace;
    EXPECT_NE(trace.find("startCancelBetsImmediate cancel gone"), std::string::npos) << trace;

    // Every lock was let go: the next runs go through.
    EXPECT_TRUE(ovtrading::state().mPlaceSendMutex.tryLock());
    ovtrading::state().mPlaceSendMutex.unlock();
    EXPECT_TRUE(ovtrading::state().mCancelRingMutex.tryLock());
    ovtrading::state().mCancelRingMutex.unlock();
    fake->result(Call::place, nullptr);
    auto next = place(*marketA);
    ASSERT_TRUE(OVSenderRuns::waitIdle());
    EXPECT_EQ(next->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_FALSE(next->mPlacePending);
}
