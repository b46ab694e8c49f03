// The re-entrant lock's owner table under churn: more threads than it keeps
// entries for in itself, each taking it nested, trying it, and leaving in
// turns, so entries are erased from the inline part and the overflow in
// every order while others wait.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/mutex.h"

TEST(BaseMutexOwners, NestedTakesAndTriesAmongManyWaiters)
{
    PELKBaseMutex mutex;
    std::atomic<int> inside{0};
    std::atomic<int> faults{0};
    std::atomic<int> tried{0};
    long shared = 0;  // guarded by mutex: TSan sees any overlap
    constexpr int kThreads = 11;
    constexpr int kRounds = 1500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const int depth = 1 + (round + t) % 3;
                bool taken = true;
                if ((round + t) % 5 == 0) {
                    taken = mutex.tryLock();
                    tried += taken;
                    if (taken)
                        for (int d = 1; d < depth; ++d)
                            mutex.lock();
                } else {
                    for (int d = 0; d < depth; ++d)
                        mutex.lock();
                }
                if (!taken) {
                    if (mutex.heldDepth() != 0)
                        ++faults;
                    continue;
                }
                if (inside.fetch_add(1) != 0)
                    ++faults;
                if (mutex.heldDepth() != depth)
                    ++faults;
                ++shared;
                inside.fetch_sub(1);
                for (int d = depth; d > 0; --d) {
                    mutex.unlock();
                    if (mutex.heldDepth() != d - 1)
                        ++faults;
                }
                mutex.unlock("not held");  // a stray unlock changes nothing
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(mutex.heldDepth(), 0);
    ASSERT_TRUE(mutex.tryLock());
    EXPECT_EQ(mutex.heldDepth(), 1);
    mutex.unlock();
    EXPECT_GE(shared, static_cast<long>(kThreads) * kRounds * 4 / 5);
}
