// Slot 5: the tools entry over every cached market.
#include <set>
#include <stdexcept>

#include "tests/app/worker_loops_fixture.h"

using namespace workers_test;

namespace {

// One tick as the hook saw it: the market's number and how many times the ticking thread held its
// lock.
struct Visit {
    long long market;
    int depth;
};

std::mutex gVisitsLock;
std::vector<Visit> gVisits;

void recordTick(pelkMarket* market)
{
    std::lock_guard hold(gVisitsLock);
    // The depth is read here, on the loop's own thread, because that is the thread whose hold is
    // being checked.
    gVisits.push_back({market->marketId, market->marketLock.heldDepth()});
}

std::atomic<int> gThrows{0};

void throwingTick(pelkMarket*)
{
    // Counted before the throw, so the test can wait for ticks that never return normally.
    gThrows.fetch_add(1);
    throw std::runtime_error("tick failed");
}

std::vector<Visit> visits()
{
    std::lock_guard hold(gVisitsLock);
    return gVisits;
}

}  // namespace

class ToolsLoopTest : public LoopsTest {};

TEST_F(ToolsLoopTest, EveryCachedMarketIsTickedOncePerPassUnderOneLock)
{
    std::vector<std::shared_ptr<pelkMarket>> markets;
    for (int number : {1101, 1102, 1103})
        markets.push_back(cacheMarket(number));
    ovWorkerServices::installToolsTick(recordTick);
    runWatched(&OVApp::ToolsLoop, 5);
    // Nine visits are three passes over three markets.
    ASSERT_TRUE(waitFor([] { return visits().size() >= 9; }, 5));
    // The loop is ended first, so the list no longer grows while it is checked.
    stopAll();
    const std::vector<Visit> seen = visits();
    // Walks whole passes only. With 11 visits it checks those starting at 0, 3 and 6 and leaves
    // the last two, which may belong to a pass cut short.
    for (size_t pass = 0; pass + 3 <= seen.size(); pass += 3) {
        std::set<int> ids;
        for (size_t i = pass; i < pass + 3; ++i) {
            ids.insert(seen[i].market);
            EXPECT_EQ(seen[i].depth, 1);
        }
        // A market ticked twice in one pass would leave the set one number short.
        EXPECT_EQ(ids, (std::set<int>{1101, 1102, 1103})) << "pass at " << pass;
    }
    // Each released: another thread takes every lock at once.
    std::thread other([&] {
        for (const auto& m : markets) {
            // Tried from another thread, since a re-entrant lock would let its own holder in again
            // and prove nothing.
            ASSERT_TRUE(m->marketLock.tryLock());
            m->marketLock.unlock();
        }
    });
    other.join();
}

TEST_F(ToolsLoopTest, WithoutAnInstalledTickNoMarketIsLocked)
{
    market = cacheMarket(1104);
    market->lock();  // the loop would wait here if it walked the cache
    runWatched(&OVApp::ToolsLoop, 5);
    const long before = heartbeat(5);
    // An EXPECT, not an ASSERT, so that a failure still reaches the unlock below; the test must
    // not end with the market locked.
    EXPECT_TRUE(waitFor([&] { return heartbeat(5) >= before + 3; }, 3));
    market->unlock();
}

TEST_F(ToolsLoopTest, ThrowingTickIsTracedAndTheSlotRunsAgain)
{
    traceToFile(3);
    market = cacheMarket(1105);
    ovWorkerServices::installToolsTick(throwingTick);
    startWorkerSet();
    // Three throws mean the slot was run again after each of the first two.
    ASSERT_TRUE(waitFor([] { return gThrows.load() >= 3; }, 5));
    EXPECT_NE(traceText().find("startToolsLoop tick failed"), std::string::npos) << traceText();
    // The market was released by each failed tick (the slot holds it only
    // for a moment).
    std::thread other([&] {
        EXPECT_TRUE(waitFor(
            [&] {
                // A single try could meet the still running slot inside a tick, so it is repeated
                // for up to 2 s. A lock left behind by a throw would fail every try.
                if (!market->marketLock.tryLock())
                    return false;
                market->marketLock.unlock();
                return true;
            },
            2));
    });
    other.join();
}
