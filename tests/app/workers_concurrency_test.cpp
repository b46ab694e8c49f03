// The worker set as a whole: start, a worker's restart by its monitor, stop.
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/home.h"
#include "foundation/trace.h"
#include "tests/app/workers_fixture.h"

using namespace workers_test;

namespace {

// Moves on by one character after each match, so overlapping matches count too: "aa" occurs twice
// in "aaa".
int occurrences(const std::string& text, const std::string& what)
{
    int found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++found;
    return found;
}

#if defined(__SANITIZE_THREAD__)
// One extra thread is allowed under ThreadSanitizer when the thread count is compared with the one
// before the test.
constexpr size_t kSanitizerThreads = 1;
#else
constexpr size_t kSanitizerThreads = 0;
#endif

// Counts the threads whose name begins with "ov-"; rfind with position 0 looks at the start of the
// name only.
int ourThreads()
{
    int count = 0;
    for (const std::string& name : threadNames())
        count += name.rfind("ov-", 0) == 0 ? 1 : 0;
    return count;
}

// Opens the file anew on each call, so a polling test sees lines added since. A file that cannot
// be opened gives an empty text.
std::string traceText()
{
    std::ifstream in(pelkDataDirectory() + "OVEAudit.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(WorkersTest, StartGivesEverySlotOneMonitorAndOneWorker)
{
    login();
    gApp.initThreads();
    startWorkerSet();

    for (const OVWorkerSlot& row : workerSlotTable()) {
        ASSERT_TRUE(handle(row.slot)) << "slot " << row.slot;
        EXPECT_TRUE(waitFor([&] {
            return threadsNamed(slotName("ov-mon", row.slot)) == 1
                   && threadsNamed(slotName("ov-wrk", row.slot)) == 1;
        })) << "slot "
            << row.slot;
        if (row.slot != 10) {  // the background-markets loop raises no heartbeat
            EXPECT_TRUE(waitFor([&] { return heartbeat(row.slot) >= 2; })) << "slot " << row.slot;
        }
    }
    // Slot 4 stays empty, and slot 0 holds a single idle thread instead of a monitor and a worker.
    EXPECT_FALSE(handle(4));
    ASSERT_TRUE(handle(0));
    EXPECT_EQ(threadsNamed("ov-idle-00"), 1);
    EXPECT_EQ(threadsNamed("ov-mon-04") + threadsNamed("ov-wrk-04"), 0);

    std::vector<pthread_t> before;
    for (int slot = 0; slot < kWorkerSlots; ++slot)
        before.push_back(handle(slot).value_or(pthread_t{}));
    // A second start over a running set must change nothing. The handles are compared slot by
    // slot, with a default value standing for an empty slot on both sides.
    startWorkerSet();
    for (int slot = 0; slot < kWorkerSlots; ++slot)
        EXPECT_TRUE(
            pthread_equal(before[static_cast<size_t>(slot)], handle(slot).value_or(pthread_t{})))
            << "slot " << slot;
    EXPECT_TRUE(noSlotDoubled());
}

TEST_F(WorkersTest, EndedWorkerIsRestartedByItsMonitorAndPollingResumes)
{
    gTrace.init(3, nullptr);
    login();
    loadExchangeMarket(500);
    // The fault is in place before the workers start and is set for far more polls than the test
    // makes, so polling fails until it is cleared below.
    exchange.faults(R"({"op":"listMarketBook","kind":"status","times":100000})");
    market = cacheMarket(500);
    ASSERT_TRUE(market);
    makeCurrent(market, 500);
    gApp.initThreads();
    startWorkerSet();
    // Kept to show later that only the worker was replaced: the monitor in slot 1 must still be
    // the same thread.
    const pthread_t monitor = *handle(1);

    // Each failed poll ends the loop; its monitor starts it again.
    ASSERT_TRUE(waitFor([] { return occurrences(traceText(), "APICheckPricesLoop <<<") >= 4; }));
    // Each end in the trace needs a start before it, so four ends imply at least four starts.
    EXPECT_GE(occurrences(traceText(), "APICheckPricesLoop >>>"), 4);
    EXPECT_TRUE(pthread_equal(monitor, *handle(1)));
    const long beat = heartbeat(1);
    ASSERT_TRUE(waitFor([&] { return heartbeat(1) > beat + 2; }));
    EXPECT_FALSE(freshPrices(*market));
    EXPECT_TRUE(noSlotDoubled());

    // With the fault gone the next restarted run can read a book, and fresh prices show that
    // polling works again without a new monitor.
    exchange.faults(R"({"clear":true})");
    EXPECT_TRUE(waitFor([&] { return freshPrices(*market); }));
    EXPECT_TRUE(pthread_equal(monitor, *handle(1)));
}

TEST_F(WorkersTest, StopEndsAndJoinsEverythingAndANewStartWorks)
{
    login();
    gApp.initThreads();
    // Set by hand because the test calls the start function directly; the stop must put it back to
    // false.
    threads_started.store(true);
    startWorkerSet();
    ASSERT_TRUE(startWatchdogIfStale());
    // A value other than 0 shows that the watchdog has really run, so the stop is tested against a
    // live one.
    ASSERT_TRUE(waitFor([] { return gWatchdogLastRun.load() != 0; }));
    // Waits for each worker to be up, so that the stop has running threads to end and not ones
    // still starting.
    for (const OVWorkerSlot& row : workerSlotTable())
        ASSERT_TRUE(waitFor([&] { return threadsNamed(slotName("ov-wrk", row.slot)) == 1; }));

    gApp.setLoggingOut(true);
    stopWorkerSet();
    for (int slot = 0; slot < kWorkerSlots; ++slot)
        EXPECT_FALSE(handle(slot)) << "slot " << slot;
    EXPECT_FALSE(threads_started.load());
    EXPECT_TRUE(waitFor([] { return runningWatchdogs() == 0; }));
    // Back to the threads of before (ThreadSanitizer may have started its
    // background thread meanwhile).
    EXPECT_TRUE(waitFor([&] {
        // Checks both the total and the names: the total catches a leftover thread of any name,
        // and the names catch one of ours hidden by the sanitizer's allowance.
        return threadNames().size() <= threadsBefore + kSanitizerThreads && ourThreads() == 0;
    })) << threadNames().size()
        << " threads, " << threadsBefore << " before";

    // The logout flag is lowered before the new start, so the fresh workers do not come up in the
    // middle of a logout.
    gApp.setLoggingOut(false);
    startWorkerSet();
    for (const OVWorkerSlot& row : workerSlotTable())
        EXPECT_TRUE(waitFor([&] { return threadsNamed(slotName("ov-wrk", row.slot)) == 1; }))
            << "slot " << row.slot;
}
