#include "app/ring.h"

#include <gtest/gtest.h>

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

}  // namespace
