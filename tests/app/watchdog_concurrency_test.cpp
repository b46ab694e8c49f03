// The watchdog: its liveness test, its restart of vanished monitors, its
// staleness start, and its refusal to run while logged out.
#include <atomic>

#include "exchange/ng_clock.h"
#include "tests/app/workers_fixture.h"

using namespace workers_test;

namespace {

// A joinable thread that has returned and was never joined.
pthread_t endedThread()
{
    static std::atomic<bool> ended;
    ended.store(false);
    pthread_t thread;
    EXPECT_EQ(pthread_create(
                  &thread, nullptr,
                  [](void*) -> void* {
                      ended.store(true);
                      return nullptr;
                  },
                  nullptr),
              0);
    waitFor([] { return ended.load(); });
    // Past its last store it still has to leave: pthread_kill(t, 0) answers
    // 0 for it from here on, before and after it has gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return thread;
}

}  // namespace

TEST(ThreadLivenessTest, EndedUnjoinedThreadIsEndedAndRunningOneIsNot)
{
    const pthread_t ended = endedThread();
    EXPECT_EQ(pthread_kill(ended, 0), 0);  // the test the watchdog must not use
    EXPECT_TRUE(threadHasEnded(ended));    // and now it is reaped

    std::atomic<bool> release{false};
    std::thread running([&] { waitFor([&] { return release.load(); }, 30); });
    EXPECT_FALSE(threadHasEnded(running.native_handle()));
    release.store(true);
    running.join();
}

TEST_F(WorkersTest, WatchdogStartedWhileLoggedOutEndsAtOnce)
{
    ASSERT_TRUE(startWatchdogIfStale());
    EXPECT_TRUE(waitFor([] { return runningWatchdogs() == 0; }));
    EXPECT_EQ(gWatchdogLastRun.load(), 0);
    for (int slot = 0; slot < kWorkerSlots; ++slot)
        EXPECT_FALSE(handle(slot));
}

TEST_F(WorkersTest, WatchdogGivesEverySlotWithoutMonitorANewOne)
{
    login();
    gApp.initThreads();
    {
        std::lock_guard hold(gWatchdogMutex);
        for (const OVWorkerSlot& row : workerSlotTable())
            gThreadArgs[static_cast<size_t>(row.slot)].heartbeat = 1000000;
    }
    ASSERT_TRUE(startWatchdogIfStale());
    for (const OVWorkerSlot& row : workerSlotTable()) {
        EXPECT_TRUE(waitFor([&] { return handle(row.slot).has_value(); })) << "slot " << row.slot;
        EXPECT_LT(heartbeat(row.slot), 1000000) << "slot " << row.slot;
        EXPECT_TRUE(waitFor([&] { return threadsNamed(slotName("ov-wrk", row.slot)) == 1; }));
    }
    EXPECT_NE(gWatchdogLastRun.load(), 0);
    EXPECT_FALSE(handle(0));  // slot 0 is the starter's alone
    EXPECT_FALSE(handle(4));
    EXPECT_TRUE(noSlotDoubled());
}

TEST_F(WorkersTest, WatchdogReapsAnEndedUnjoinedMonitorAndReplacesIt)
{
    login();
    gApp.initThreads();
    const int slot = workerSlotTable().front().slot;
    const pthread_t dead = endedThread();
    {
        std::lock_guard hold(gWatchdogMutex);
        gThreadIds[static_cast<size_t>(slot)] = dead;
    }
    ASSERT_TRUE(startWatchdogIfStale());
    // The new monitor may reuse the reaped thread's handle value: judge it
    // by the threads that run.
    EXPECT_TRUE(waitFor([&] { return threadsNamed(slotName("ov-wrk", slot)) == 1; }));
    EXPECT_TRUE(waitFor([&] { return threadsNamed(slotName("ov-mon", slot)) == 1; }));
    EXPECT_TRUE(handle(slot));
    EXPECT_TRUE(noSlotDoubled());
}

TEST_F(WorkersTest, StalenessStartsAWatchdogOnlyAfter4000ms)
{
    // Held still: on a running clock the boundary moves while the test runs.
    VirtualNgClock still;
    const auto now = static_cast<int64_t>(ngClock::nowMilliseconds());
    gWatchdogLastRun.store(now);
    EXPECT_FALSE(startWatchdogIfStale());
    still.advance(4000);
    EXPECT_FALSE(startWatchdogIfStale());
    still.advance(1);
    EXPECT_TRUE(startWatchdogIfStale());
    EXPECT_TRUE(waitFor([] { return runningWatchdogs() == 0; }));
    EXPECT_EQ(gWatchdogLastRun.load(), now);  // logged out: no pass
}

TEST_F(WorkersTest, ConcurrentWatchdogsNeverGiveASlotTwoMonitors)
{
    login();
    gApp.initThreads();
    for (int i = 0; i < 4; ++i)
        startWatchdogIfStale();
    gWatchdogLastRun.store(0);
    for (int i = 0; i < 4; ++i)
        startWatchdogIfStale();
    for (int round = 0; round < 50; ++round) {
        EXPECT_TRUE(noSlotDoubled());
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    for (const OVWorkerSlot& row : workerSlotTable())
        EXPECT_TRUE(waitFor([&] { return threadsNamed(slotName("ov-mon", row.slot)) == 1; }))
            << "slot " << row.slot;
}
