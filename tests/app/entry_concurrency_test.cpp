// Stop signals taken by the signal thread, and the base thread's hand-offs.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/app_globals.h"
#include "app/app_log.h"
#include "app/base_handoff.h"
#include "app/entry.h"
#include "foundation/trace.h"
#include "net/run_flag.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/temp_home.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Polls every millisecond and returns as soon as the test holds, so the long default bound costs
// time only when something fails. The steady clock keeps the bound unaffected by changes of the
// system time.
template <class Test>
bool waitFor(Test test, std::chrono::milliseconds bound = 30s)
{
    for (const auto deadline = Clock::now() + bound; Clock::now() < deadline;) {
        if (test())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    // One last try after the deadline: the condition may have come true during the final sleep.
    return test();
}

// A file that can't be opened gives an empty string, so a missing trace fails in the caller's
// search.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(EntrySignals, ASecondStopIsOnlyNoted)
{
    gVerboseInd.store(true);
    CaptureStdout capture;
    // The handler is called as a plain function, so both calls finish in order on this thread
    // before the output is read.
    mainhandler(SIGINT);
    mainhandler(SIGTERM);
    const std::string out = capture.finish();
    EXPECT_EQ(gIsRunningInd.load(), 0);
    const std::string first = "\nReceived termination signal at ";
    // The text after this prefix holds the time of the stop, so the output is checked by its start
    // and its end.
    ASSERT_EQ(out.rfind(first, 0), 0u) << out;
    const std::string rest = "\nRequesting graceful shutdown of all Orvello threads.\n"
                             "This may take up to 3 minutes. Please wait.\n"
                             "\nStop doing that! I heard you the first time.\n";
    // Guards the subtraction below: with a shorter output the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GT(out.size(), rest.size());
    EXPECT_EQ(out.substr(out.size() - rest.size()), rest) << out;
}

TEST(EntrySignals, ThreadsBusyInMallocStdioTimeAndTraceSurviveManyStops)
{
    TempHome home;
    const std::string trace = home.path() + "/trace.txt";
    gTrace.init(0, trace.c_str());
    // New threads inherit the signal mask of their creator. Blocked here, SIGINT and SIGTERM stay
    // blocked in the busy threads and are left for the signal thread to take.
    ovBlockStopSignals();  // before any thread, as main does
    ASSERT_TRUE(ovStartSignalThread());

    std::atomic<bool> stop{false};
    std::array<std::atomic<long>, 8> passes{};
    std::vector<std::thread> busy;
    for (int t = 0; t < 8; ++t) {
        busy.emplace_back([&, t] {
            FILE* sink = std::tmpfile();
            while (!stop.load()) {
                // A different block size for each thread, from 64 to 764 bytes.
                const std::size_t size = 64 + static_cast<std::size_t>(t) * 100;
                std::unique_ptr<char[]> block(new char[size]);
                block[0] = 'x';
                block[1] = 'y';
                block[2] = '\0';
                const time_t now = std::time(nullptr);
                tm local{};
                localtime_r(&now, &local);
                std::fprintf(sink, "%d %s\n", local.tm_hour, block.get() + 1);
                if (gTrace.beginLine(0))
                    gTrace << "busy " << t << std::endl;
                // Counted at the end of a pass, so a count above zero means the thread has been
                // through allocation, time, stdio and trace once.
                ++passes[static_cast<std::size_t>(t)];
            }
            std::fclose(sink);
        });
    }
    // Every thread is inside its work before the first signal.
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(passes.begin(), passes.end(),
                           [](const auto& n) { return n.load() > 0; });
    }));
    for (int i = 0; i < 500; ++i) {
        ::kill(::getpid(), i % 2 ? SIGINT : SIGTERM);
        // Each stop has to be seen before the next one is sent, since equal signals that are still
        // pending merge into one. Setting the flag back to 1 then makes the next stop visible.
        ASSERT_TRUE(waitFor([] { return gIsRunningInd.load() == 0; })) << "signal " << i;
        gIsRunningInd.store(1);
    }
    // The busy threads have a stop flag of their own because the run flag drops to 0 with each
    // signal.
    stop.store(true);
    for (auto& thread : busy)
        thread.join();
    EXPECT_NE(readFile(trace).find("busy 7"), std::string::npos);
}

// ---- base thread -------------------------------------------------------

// The base-thread loop on a thread of its own, ended by the run flag.
class BaseThread {
public:
    // The loop starts at once and ends when the run flag is 0, so a test sets the flag to 1 before
    // it creates this object.
    BaseThread()
        : mThread([] { gApp.APIBaseThreadLoop(0); })
    {
    }
    ~BaseThread() { stop(); }
    // May be called twice, by the test and again by the destructor: the second call finds nothing
    // to join. A gate that a command waits at must be open by then, or the join would not return.
    void stop()
    {
        gIsRunningInd.store(0);
        if (mThread.joinable())
            mThread.join();
    }

private:
    std::thread mThread;
};

// A gate a command waits at until the test opens it.
struct Gate {
    std::atomic<bool> open{false};
    // Tells the test that the base thread is now held inside the command, so whatever is handed
    // over next stays queued.
    std::atomic<bool> reached{false};
    void pass()
    {
        reached.store(true);
        while (!open.load())
            std::this_thread::sleep_for(1ms);
    }
};

// Notes the order in which commands ran and how many were ever inside at the same time. Its
// commands keep a pointer to it, so it has to outlive them.
struct Recorder {
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::function<void()> command(int n)
    {
        return [this, n] {
            const int now = ++inside;
            int seen = most.load();
            // Raises the maximum without a lock. A failed exchange reloads seen: with now = 2, if
            // another thread has just stored 3, seen becomes 3 and the loop ends.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // Stretches the command so that two running at once would be likely to overlap and
            // show in most.
            std::this_thread::sleep_for(100us);
            {
                std::lock_guard hold(mutex);
                order.push_back(n);
            }
            --inside;
        };
    }
};

std::vector<int> upTo(int count)
{
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i)
        numbers.push_back(i);
    return numbers;
}

TEST(BaseThread, RunsHandOffsInOrderOneAtATime)
{
    gIsRunningInd.store(1);
    BaseThread base;
    Recorder recorder;
    // The ring is given bare pointers; held through unique_ptr, the hand-offs keep their addresses
    // while the vector grows.
    std::vector<std::unique_ptr<OVBaseHandOff>> handOffs;
    for (int i = 0; i < 120; ++i) {
        handOffs.push_back(std::make_unique<OVBaseHandOff>());
        handOffs.back()->command = recorder.command(i);
        ASSERT_TRUE(gApp.handToBaseThread(handOffs.back().get()));
    }
    // The vector is destroyed before base, so each hand-off must be finished before the test ends.
    for (auto& handOff : handOffs) {
        handOff->waitDone();
        EXPECT_TRUE(handOff->ran.load());
    }
    EXPECT_EQ(recorder.order, upTo(120));
    EXPECT_EQ(recorder.most.load(), 1);
    base.stop();
    // Read without the watchdog lock, since the loop's thread has been joined.
    EXPECT_GT(gThreadArgs[0].heartbeat, 0);
}

// The monitor (detached) ends with the base thread once the run flag is
// cleared: wait until the heartbeat stays still.
void waitForBaseThreadEnd()
{
    long last = -1;
    for (int still = 0; still < 5;) {
        std::this_thread::sleep_for(100ms);
        std::lock_guard hold(gWatchdogMutex);
        // Five equal readings in a row, 100 ms apart, count as the end; a single change starts the
        // count again.
        still = gThreadArgs[0].heartbeat == last ? still + 1 : 0;
        last = gThreadArgs[0].heartbeat;
    }
}

TEST(BaseThread, AThrowingCommandIsMarkedDoneAndANewBaseThreadServesTheNext)
{
    TempHome home;
    const std::string trace = home.path() + "/trace.txt";
    gTrace.init(3, trace.c_str());
    gIsRunningInd.store(1);
    pthread_t monitor;
    ASSERT_EQ(pthread_create(&monitor, nullptr, startAndMonitorBaseThread, nullptr), 0);

    OVBaseHandOff throwing;
    throwing.command = [] { throw std::runtime_error("command failed"); };
    OVBaseHandOff next;
    std::atomic<bool> nextRan{false};
    next.command = [&] { nextRan.store(true); };
    ASSERT_TRUE(gApp.handToBaseThread(&throwing));
    ASSERT_TRUE(gApp.handToBaseThread(&next));
    // A bounded wait on the flag and not waitDone(), so a lost hand-off fails the test and doesn't
    // hang it.
    ASSERT_TRUE(waitFor([&] { return throwing.done.load(); }));
    ASSERT_TRUE(waitFor([&] { return next.done.load(); }));
    EXPECT_TRUE(nextRan.load());
    EXPECT_NE(readFile(trace).find("startAPIBaseThread EXCEPTION!!!!! command failed"),
              std::string::npos);

    gIsRunningInd.store(0);
    waitForBaseThreadEnd();
}

// The stop comes while the base thread that threw is still on its way out
// (its exception's text is read by the trace): no new base thread comes, and
// the hand-off queued behind the throwing one must still end done.
struct StopWhileTraced : std::exception {
    const char* what() const noexcept override
    {
        // Clearing the flag here puts the stop after the throw and before a replacement thread
        // could start, a moment that a sleep in the test could not hit reliably.
        gIsRunningInd.store(0);
        return "stopped while traced";
    }
};

TEST(BaseThread, AStopWhileAThrowingBaseThreadEndsLeavesNothingPending)
{
    TempHome home;
    const std::string trace = home.path() + "/trace.txt";
    gTrace.init(3, trace.c_str());
    gIsRunningInd.store(1);
    pthread_t monitor;
    ASSERT_EQ(pthread_create(&monitor, nullptr, startAndMonitorBaseThread, nullptr), 0);

    // Holds the base thread until both later hand-offs are in the ring, so that one is surely
    // behind the other when it throws.
    Gate gate;
    OVBaseHandOff busy;
    busy.command = [&] { gate.pass(); };
    OVBaseHandOff throwing;
    throwing.command = [] { throw StopWhileTraced(); };
    OVBaseHandOff behind;
    behind.command = [] { ADD_FAILURE() << "ran after the stop"; };
    ASSERT_TRUE(gApp.handToBaseThread(&busy));
    ASSERT_TRUE(waitFor([&] { return gate.reached.load(); }));
    ASSERT_TRUE(gApp.handToBaseThread(&throwing));
    ASSERT_TRUE(gApp.handToBaseThread(&behind));
    gate.open.store(true);

    EXPECT_TRUE(waitFor([&] { return behind.done.load(); }, 10s));
    // done without ran is how a hand-off ends that was dropped and not executed.
    EXPECT_FALSE(behind.ran.load());
    EXPECT_TRUE(throwing.done.load());
    waitForBaseThreadEnd();
    EXPECT_TRUE(gApp.mBaseRing.isEmpty());
}

TEST(BaseThread, AFullRingMakesTheNextHandOffWaitForAFreeSlot)
{
    gIsRunningInd.store(1);
    BaseThread base;
    Gate gate;
    OVBaseHandOff busy;
    busy.command = [&] { gate.pass(); };
    ASSERT_TRUE(gApp.handToBaseThread(&busy));
    // Once busy is running it no longer takes up a slot, so exactly kBaseRingSlots more fit
    // without waiting.
    ASSERT_TRUE(waitFor([&] { return gate.reached.load(); }));

    Recorder recorder;
    std::vector<std::unique_ptr<OVBaseHandOff>> handOffs;
    // The <= makes one hand-off more than there are slots; the last is kept for the late thread.
    for (int i = 0; i <= static_cast<int>(OVApp::kBaseRingSlots); ++i) {
        handOffs.push_back(std::make_unique<OVBaseHandOff>());
        handOffs.back()->command = recorder.command(i);
    }
    for (std::size_t i = 0; i < OVApp::kBaseRingSlots; ++i)
        ASSERT_TRUE(gApp.handToBaseThread(handOffs[i].get()));
    EXPECT_TRUE(gApp.mBaseRing.isFull());
    std::atomic<bool> handed{false};
    // Handed over from a thread of its own, because the call blocks while the ring is full and the
    // gate can be opened only from here.
    std::thread late([&] { handed.store(gApp.handToBaseThread(handOffs.back().get())); });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(handed.load());  // still waiting for a slot
    gate.open.store(true);
    late.join();
    EXPECT_TRUE(handed.load());
    for (auto& handOff : handOffs)
        handOff->waitDone();
    // The one that had to wait still runs last, after all that were queued before it.
    EXPECT_EQ(recorder.order, upTo(static_cast<int>(OVApp::kBaseRingSlots) + 1));
}

TEST(BaseThread, HandOffsPendingWhenTheLoopStopsEndDoneUnrun)
{
    gIsRunningInd.store(1);
    BaseThread base;
    Gate gate;
    OVBaseHandOff busy;
    busy.command = [&] { gate.pass(); };
    ASSERT_TRUE(gApp.handToBaseThread(&busy));
    ASSERT_TRUE(waitFor([&] { return gate.reached.load(); }));
    std::vector<std::unique_ptr<OVBaseHandOff>> pending;
    for (int i = 0; i < 5; ++i) {
        pending.push_back(std::make_unique<OVBaseHandOff>());
        pending.back()->command = [] { ADD_FAILURE() << "ran after the stop"; };
        ASSERT_TRUE(gApp.handToBaseThread(pending.back().get()));
    }
    // The flag is cleared before the gate opens. The other way round, the loop could go on to a
    // pending command while it still counts as running.
    gIsRunningInd.store(0);
    gate.open.store(true);
    base.stop();
    // The command already under way is finished; the stop drops just those still queued.
    EXPECT_TRUE(busy.done.load());
    for (auto& handOff : pending) {
        EXPECT_TRUE(handOff->done.load());
        EXPECT_FALSE(handOff->ran.load());
    }
    // Once stopped, nothing more is queued.
    OVBaseHandOff late;
    // False means that the hand-off was not queued, so no thread will mark it done.
    EXPECT_FALSE(gApp.handToBaseThread(&late));
    EXPECT_TRUE(gApp.mBaseRing.isEmpty());
}

}  // namespace
