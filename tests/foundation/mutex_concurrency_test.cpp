#include "foundation/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Another thread that takes a lock through `take`, holds it until told to
// let go, then releases it through `give`.
class Contender {
public:
    Contender(std::function<void()> take, std::function<void()> give)
        : mThread([this, take = std::move(take), give = std::move(give)] {
              take();
              mAcquired = true;
              while (!mRelease)
                  std::this_thread::yield();
              give();
          })
    {
    }
    ~Contender()
    {
        mRelease = true;
        if (mThread.joinable())
            mThread.join();
    }

    // True when the contender still has not got the lock after a pause
    // long enough for an uncontended lock to have been taken many times.
    bool stillWaiting() const
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return !mAcquired;
    }
    void awaitAcquired() const
    {
        while (!mAcquired)
            std::this_thread::yield();
    }
    // Lets go of the lock once acquired, without waiting.
    void release() { mRelease = true; }
    void finish()
    {
        release();
        mThread.join();
    }

private:
    std::atomic<bool> mAcquired{false};
    std::atomic<bool> mRelease{false};
    std::thread mThread;
};

Contender contenderOn(PELKBaseMutex& mutex)
{
    return Contender([&mutex] { mutex.lock("contender"); },
                     [&mutex] { mutex.unlock("contender"); });
}

}  // namespace

TEST(BaseMutex, NestedHoldIsReleasedByTheMatchingUnlock)
{
    PELKBaseMutex mutex;
    mutex.lock("a");
    mutex.lock(nullptr);
    mutex.lock("c");
    mutex.unlock(nullptr);
    mutex.unlock("b");
    EXPECT_EQ(mutex.heldDepth(), 1);

    int depthInOther = -1;
    Contender other(
        [&] {
            mutex.lock();
            depthInOther = mutex.heldDepth();
        },
        [&] { mutex.unlock(); });
    EXPECT_TRUE(other.stillWaiting());
    mutex.unlock();
    EXPECT_EQ(mutex.heldDepth(), 0);
    other.awaitAcquired();
    other.finish();
    EXPECT_EQ(depthInOther, 1);

    // Free again for the first thread.
    mutex.lock();
    EXPECT_EQ(mutex.heldDepth(), 1);
    mutex.unlock();
}

TEST(BaseMutex, UnlockByANonOwnerIsIgnored)
{
    PELKBaseMutex mutex;
    mutex.lock();
    std::thread stranger([&] {
        mutex.unlock("stranger");
        EXPECT_EQ(mutex.heldDepth(), 0);
    });
    stranger.join();
    EXPECT_EQ(mutex.heldDepth(), 1);

    Contender waiter = contenderOn(mutex);
    EXPECT_TRUE(waiter.stillWaiting());
    mutex.unlock();
    waiter.awaitAcquired();
    // The holder is now the waiter; this thread's unlock is the stray one.
    mutex.unlock();
    Contender third = contenderOn(mutex);
    EXPECT_TRUE(third.stillWaiting());
    waiter.finish();
    third.awaitAcquired();
    third.finish();

    mutex.lock();
    mutex.lock();
    EXPECT_EQ(mutex.heldDepth(), 2);
    mutex.unlock();
    mutex.unlock();
    EXPECT_EQ(mutex.heldDepth(), 0);
}

TEST(BaseMutex, ManyThreadsCountUnderNestedLocks)
{
    PELKBaseMutex mutex;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                mutex.lock();
                mutex.lock();
                ++counter;
                mutex.unlock();
                ++counter;
                mutex.unlock();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 8 * 2000 * 2);
}

TEST(ProcessMutex, TwoMutexObjectsShareOneLock)
{
    PELKMutex first;
    PELKMutex second;
    first.lock();
    second.lock();
    EXPECT_EQ(PELKBaseMutex::instance()->heldDepth(), 2);

    Contender viaFirst([&] { first.lock(); }, [&] { first.unlock(); });
    Contender viaRecursive([] { PELKRecursiveMutex().lock(); },
                           [] { PELKRecursiveMutex().unlock(); });
    EXPECT_TRUE(viaFirst.stillWaiting());
    second.unlock();
    EXPECT_TRUE(viaFirst.stillWaiting());
    EXPECT_TRUE(viaRecursive.stillWaiting());
    first.unlock();
    EXPECT_EQ(PELKBaseMutex::instance()->heldDepth(), 0);
    // Either contender may win; both must get through.
    viaFirst.release();
    viaRecursive.release();
    viaFirst.finish();
    viaRecursive.finish();
}

TEST(ProcessMutex, InstancesAreCreatedOnceAndDistinct)
{
    PELKBaseMutex* seen[8] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&seen, t] { seen[t] = PELKBaseMutex::instance(); });
    for (std::thread& thread : threads)
        thread.join();
    for (PELKBaseMutex* instance : seen)
        EXPECT_EQ(instance, PELKBaseMutex::instance());

    EXPECT_EQ(PELKBaseMutex::tinstance(), PELKBaseMutex::tinstance());
    const PELKBaseMutex* all[] = {PELKBaseMutex::instance(), PELKBaseMutex::tinstance(),
                                  PELKBaseMutex::coninstance(), PELKBaseMutex::uinstance()};
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i + 1; j < 4; ++j)
            EXPECT_NE(all[i], all[j]);
}

namespace {

// An owner that embeds a lock and is copied and assigned whole.
struct Owner {
    PELKBaseMutex lock;
    int value = 0;
};

}  // namespace

TEST(BaseMutex, CopiesAreNewLocksAndAssignmentKeepsTheTargetsState)
{
    Owner held;
    held.value = 7;
    held.lock.lock();

    Owner copy(held);
    EXPECT_EQ(copy.value, 7);
    EXPECT_EQ(copy.lock.heldDepth(), 0);
    Contender onCopy = contenderOn(copy.lock);
    onCopy.awaitAcquired();
    onCopy.finish();

    Owner freeTarget;
    freeTarget = held;
    EXPECT_EQ(freeTarget.value, 7);
    EXPECT_EQ(freeTarget.lock.heldDepth(), 0);
    Contender onTarget = contenderOn(freeTarget.lock);
    onTarget.awaitAcquired();
    onTarget.finish();

    Owner heldTarget;
    heldTarget.lock.lock();
    heldTarget.lock.lock();
    held.lock.unlock();
    heldTarget = held;
    EXPECT_EQ(heldTarget.lock.heldDepth(), 2);
    Contender blocked = contenderOn(heldTarget.lock);
    EXPECT_TRUE(blocked.stillWaiting());
    heldTarget.lock.unlock();
    heldTarget.lock.unlock();
    blocked.awaitAcquired();
    blocked.finish();
}

TEST(BaseMutex, TryLockTakesOnlyALockNobodyHolds)
{
    PELKBaseMutex mutex;
    ASSERT_TRUE(mutex.tryLock("reaper"));
    EXPECT_EQ(mutex.heldDepth(), 1);
    // Held by the caller itself: refused, the depth unchanged.
    EXPECT_FALSE(mutex.tryLock());
    EXPECT_EQ(mutex.heldDepth(), 1);

    Contender waiter = contenderOn(mutex);
    EXPECT_TRUE(waiter.stillWaiting());
    mutex.unlock();
    waiter.awaitAcquired();
    EXPECT_FALSE(mutex.tryLock());  // held by another thread
    EXPECT_EQ(mutex.heldDepth(), 0);
    waiter.finish();

    EXPECT_TRUE(mutex.tryLock());
    mutex.unlock();
    EXPECT_EQ(mutex.heldDepth(), 0);
}

TEST(BaseMutex, TryLockAndLockExcludeEachOther)
{
    PELKBaseMutex mutex;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::atomic<int> tried{0};
    const auto critical = [&] {
        if (inside.fetch_add(1) != 0)
            overlap = true;
        std::this_thread::yield();
        inside.fetch_sub(1);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // A trying thread goes on past its turns until one try succeeds:
            // while others wait for the lock every try is refused.
            for (int i = 0; i < 2000 || (t % 2 == 1 && tried.load() == 0); ++i) {
                if (t % 2 == 0) {
                    mutex.lock();
                    critical();
                    mutex.unlock();
                } else if (mutex.tryLock()) {
                    ++tried;
                    critical();
                    mutex.unlock();
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(overlap.load());
    EXPECT_GT(tried.load(), 0);
    EXPECT_EQ(mutex.heldDepth(), 0);
}

// More threads wait at once than the lock keeps entries for in itself: each
// gets the lock in turn, alone and at depth 1, a stray unlock among them
// changes nothing, and the lock is free once all have gone.
TEST(BaseMutex, ManyWaitersAtOnce)
{
    PELKBaseMutex mutex;
    mutex.lock();
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::atomic<int> wrongDepth{0};
    std::vector<std::unique_ptr<Contender>> waiters;
    for (int t = 0; t < 12; ++t)
        waiters.push_back(std::make_unique<Contender>(
            [&] {
                mutex.lock();
                if (inside.fetch_add(1) != 0)
                    overlap = true;
                if (mutex.heldDepth() != 1)
                    ++wrongDepth;
            },
            [&] {
                inside.fetch_sub(1);
                mutex.unlock();
            }));
    EXPECT_TRUE(waiters.front()->stillWaiting());
    std::thread([&] {
        EXPECT_FALSE(mutex.tryLock());
        mutex.unlock("stranger");
    }).join();
    EXPECT_EQ(mutex.heldDepth(), 1);
    for (auto& waiter : waiters)
        waiter->release();
    mutex.unlock();
    for (auto& waiter : waiters)
        waiter->finish();
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(wrongDepth.load(), 0);
    EXPECT_TRUE(mutex.tryLock());
    EXPECT_EQ(mutex.heldDepth(), 1);
    mutex.unlock();
}
