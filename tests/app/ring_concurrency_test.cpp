#include "trading/ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/app.h"

namespace {

// Two producers that wait on a full ring and one consumer: every entry is
// served exactly once, each producer's entries in the order it put them.
TEST(RingConcurrency, TwoProducersOneConsumerLoseAndRepeatNothing)
{
    constexpr int kPerProducer = 20000;
    PELKBaseMutex lock;
    OVRing<const int*, OVApp::kBaseRingSlots> ring(lock);
    std::vector<int> values(2 * kPerProducer);

    auto produce = [&](int producer) {
        for (int i = 0; i < kPerProducer; ++i) {
            const int* entry = &values[producer * kPerProducer + i];
            while (!ring.put(entry))
                std::this_thread::yield();
        }
    };
    std::vector<int> seen(values.size(), 0);
    int lastOf[2] = {-1, -1};
    bool ordered = true;
    std::thread consumer([&] {
        int served = 0;
        const int* out = nullptr;
        while (served < 2 * kPerProducer) {
            if (!ring.take(out)) {
                std::this_thread::yield();
                continue;
            }
            const int index = static_cast<int>(out - values.data());
            ++seen[index];
            const int producer = index / kPerProducer;
            ordered = ordered && index > lastOf[producer];
            lastOf[producer] = index;
            ++served;
        }
    });
    std::thread first(produce, 0);
    std::thread second(produce, 1);
    first.join();
    second.join();
    consumer.join();

    EXPECT_TRUE(ordered);
    for (std::size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], 1) << i;
    EXPECT_TRUE(ring.isEmpty());
}

// A new session empties the ring while two producers and two consumers run:
// each entry is served at most once, an emptied entry is never served (not
// even as an empty one), and the ring ends empty with its indexes met.
TEST(RingConcurrency, EmptyingWhileTwoProducersAndTwoConsumersRunServesNothingTwice)
{
    constexpr int kPerProducer = 20000;
    PELKBaseMutex lock;
    OVRing<const int*, OVApp::kBaseRingSlots> ring(lock);
    std::vector<int> values(2 * kPerProducer);
    std::vector<std::atomic<int>> seen(values.size());
    std::atomic<int> producing{2};
    std::atomic<int> passedOver{0};

    auto produce = [&](int producer) {
        for (int i = 0; i < kPerProducer; ++i) {
            while (!ring.put(&values[producer * kPerProducer + i]))
                std::this_thread::yield();
        }
        --producing;
    };
    auto consume = [&] {
        const int* out = nullptr;
        for (;;) {
            if (!ring.take(out)) {
                if (producing.load() == 0 && ring.isEmpty())
                    return;
                std::this_thread::yield();
            } else if (out == nullptr) {
                ++passedOver;
            } else {
                ++seen[out - values.data()];
            }
        }
    };
    std::thread resetter([&] {
        while (producing.load() != 0) {
            ring.emptySlots();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    std::vector<std::thread> threads;
    threads.emplace_back(consume);
    threads.emplace_back(consume);
    threads.emplace_back(produce, 0);
    threads.emplace_back(produce, 1);
    for (auto& t : threads)
        t.join();
    resetter.join();

    int served = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        ASSERT_LE(seen[i].load(), 1) << i;
        served += seen[i].load();
    }
    EXPECT_LE(served, 2 * kPerProducer);
    EXPECT_EQ(passedOver.load(), 0);
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(ring.readIndex(), ring.writeIndex());
}

}  // namespace
