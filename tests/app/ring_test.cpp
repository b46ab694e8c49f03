/*
 * Checks the ring on a single thread: order of service, wrapping indexes, refusal when full and
 * emptying. The typed tests run once for each of the application's ring sizes, the plain ones on a
 * ring of four slots. Entries are pointers into a vector, so comparing addresses shows exactly
 * which entry came out. Equal indexes occur both in an empty and in a full ring, so the tests also
 * ask isEmpty(), isFull() or size().
 */
#include "trading/ring.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/app.h"

namespace {

// The application's two ring sizes, over plain pointers.
template <std::size_t Slots>
struct RingOf {
    using Ring = OVRing<const int*, Slots>;
    // Declared before the ring, which is built on it and so must be destroyed first.
    PELKBaseMutex lock;
    Ring ring{lock};
    // Never resized, so the addresses put in the ring stay valid. The tests go up to entry Slots +
    // 1, and at() throws beyond the end.
    std::vector<int> values = std::vector<int>(2 * Slots + 2);
    const int* entry(std::size_t i) const { return &values.at(i); }
};

template <typename T>
class Ring : public ::testing::Test {
protected:
    T r;
};

using Sizes = ::testing::Types<RingOf<OVApp::kBaseRingSlots>, RingOf<OVApp::kOrderRingSlots>>;
TYPED_TEST_SUITE(Ring, Sizes);

TYPED_TEST(Ring, IndexesWrapAfterTheLastSlot)
{
    auto& ring = this->r.ring;
    // ring is a reference, and kSlots can be named only on the type behind it.
    constexpr std::size_t n = std::remove_reference_t<decltype(ring)>::kSlots;
    const int* out = nullptr;
    // Walk both indexes to the last slot, then one more step each.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        ASSERT_TRUE(ring.put(this->r.entry(i)));
        ASSERT_TRUE(ring.take(out));
        ASSERT_EQ(out, this->r.entry(i));
    }
    EXPECT_EQ(ring.writeIndex(), n - 1);
    EXPECT_EQ(ring.readIndex(), n - 1);
    // This entry goes into the last slot, n - 1, and the write index wraps to 0. The next one
    // lands in slot 0 and moves the index to 1.
    ASSERT_TRUE(ring.put(this->r.entry(n)));
    EXPECT_EQ(ring.writeIndex(), 0u);
    ASSERT_TRUE(ring.put(this->r.entry(n + 1)));
    EXPECT_EQ(ring.writeIndex(), 1u);
    ASSERT_TRUE(ring.take(out));
    EXPECT_EQ(out, this->r.entry(n));
    EXPECT_EQ(ring.readIndex(), 0u);
    ASSERT_TRUE(ring.take(out));
    EXPECT_EQ(out, this->r.entry(n + 1));
    EXPECT_TRUE(ring.isEmpty());
}

TYPED_TEST(Ring, FullRingIsServedInOrderAndRefusesMore)
{
    auto& ring = this->r.ring;
    constexpr std::size_t n = std::remove_reference_t<decltype(ring)>::kSlots;
    // Start off slot 0, so the full ring's indexes meet mid-ring.
    const int* out = nullptr;
    ASSERT_TRUE(ring.put(this->r.entry(0)));
    ASSERT_TRUE(ring.take(out));
    // Puts n entries starting at slot 1, so the write index goes once around and is back at 1,
    // where the read index waits.
    for (std::size_t i = 1; i <= n; ++i)
        ASSERT_TRUE(ring.put(this->r.entry(i))) << i;
    EXPECT_EQ(ring.readIndex(), ring.writeIndex());
    EXPECT_TRUE(ring.isFull());
    EXPECT_FALSE(ring.isEmpty());
    EXPECT_EQ(ring.size(), n);

    EXPECT_FALSE(ring.put(this->r.entry(n + 1)));  // refused, nothing overwritten
    EXPECT_EQ(ring.size(), n);
    for (std::size_t i = 1; i <= n; ++i) {
        ASSERT_TRUE(ring.take(out));
        ASSERT_EQ(out, this->r.entry(i)) << i;
    }
    EXPECT_TRUE(ring.isEmpty());
    // Set to a known entry first, so a refused take that wrote to out would be noticed.
    out = this->r.entry(0);
    EXPECT_FALSE(ring.take(out));
    EXPECT_EQ(out, this->r.entry(0));  // left alone
}

TYPED_TEST(Ring, EmptiedRingIsEmptyAndServesLaterEntriesInOrder)
{
    auto& ring = this->r.ring;
    for (std::size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(ring.put(this->r.entry(i)));
    ring.emptySlots();
    // Nothing counts as queued any more (a mode switch asks this).
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(ring.size(), 0u);
    EXPECT_EQ(ring.readIndex(), ring.writeIndex());
    const int* out = this->r.entry(0);
    EXPECT_FALSE(ring.take(out));
    // The three entries put before the emptying must not turn up ahead of these two.
    ASSERT_TRUE(ring.put(this->r.entry(3)));
    ASSERT_TRUE(ring.put(this->r.entry(4)));

    std::vector<const int*> served;
    while (ring.take(out))
        served.push_back(out);
    EXPECT_EQ(served, (std::vector<const int*>{this->r.entry(3), this->r.entry(4)}));
    // Every slot is usable again.
    for (std::size_t i = 0; i < std::remove_reference_t<decltype(ring)>::kSlots; ++i)
        ASSERT_TRUE(ring.put(this->r.entry(i % 5)));
    EXPECT_TRUE(ring.isFull());
}

// The ring has room, so false here means there was no entry. A caller that repeats put until it
// succeeds would never finish with a null.
TEST(Ring, NoEntryIsRefused)
{
    PELKBaseMutex lock;
    OVRing<const int*, 4> ring(lock);
    EXPECT_FALSE(ring.put(nullptr));
    EXPECT_TRUE(ring.isEmpty());
}

TEST(Ring, OperationsNestInsideTheRingLock)
{
    // A batch sender holds the ring's lock for its whole run.
    PELKBaseMutex lock;
    OVRing<const int*, 4> ring(lock);
    int value = 1;
    const int* out = nullptr;
    // put and take are called by the thread that already holds the lock, so they must not block on
    // it.
    lock.lock();
    EXPECT_TRUE(ring.put(&value));
    EXPECT_TRUE(ring.take(out));
    lock.unlock();
    EXPECT_EQ(out, &value);
    // The ring works with the caller's lock itself, which is what lets a caller group several
    // operations.
    EXPECT_EQ(&ring.lock(), &lock);
}

}  // namespace
