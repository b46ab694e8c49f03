// A queued request's terms as the sender sees them: the look at a slot
// reads the terms written when the request was queued, never the
// instruction's own fields, which the tools tick rewrites under the market's
// locks (a drip feed's next slice) while the request waits.
#include <atomic>
#include <mutex>
#include <thread>

#include "trading/order_senders_support.h"
#include "tests/trading/senders_fixture.h"

namespace {

TEST_F(SendersTest, LookAtAQueuedRequestReadsTheTermsItWasQueuedWith)
{
    auto tool = cancel(*marketA, {700});
    {
        OVQueuedRequest seen;
        std::lock_guard send(ovtrading::state().mCancelRingMutex);
        ASSERT_TRUE(ovPeekRequest(ovtrading::state().mCancelRing, seen));
        EXPECT_EQ(seen.selectionId, "11-0");
        EXPECT_EQ(seen.price, 3.0);
        EXPECT_EQ(seen.stake, 10);
    }
    std::atomic<bool> done{false};
    // The tick's side: the next slice's terms, under the market's locks.
    std::thread tick([&] {
        for (int i = 0; i < 2000; ++i)
            underLocks(*marketA, [&] {
                tool->mSelectionId = i % 2 == 0 ? "12-0-with-a-longer-key" : "11-0";
                tool->mSide = i % 2;
                tool->mPrice = 3.0 + (i % 10) * 0.1;
                tool->mStake = 10 + i;
            });
        done = true;
    });
    // The cancel sender's side: looks under its send lock only.
    while (!done.load()) {
        OVQueuedRequest seen;
        std::lock_guard send(ovtrading::state().mCancelRingMutex);
        ASSERT_TRUE(ovPeekRequest(ovtrading::state().mCancelRing, seen));
        EXPECT_EQ(seen.selectionId, "11-0");
        EXPECT_EQ(seen.stake, 10);
    }
    tick.join();
}

}  // namespace
