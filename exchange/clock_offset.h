#pragma once
// The exchange's clock against this PC's, from the Date of its replies:
// exchange time = local time + value(). A reply that was slow to arrive
// reads the exchange's clock as earlier than it is (never later), so the
// largest of the last three readings is kept: one slow reply moves nothing.
// Safe from any thread.
#include <array>
#include <cstdint>
#include <mutex>

class ngClockOffset {
public:
    // One reading: the exchange's Date minus the local time it arrived.
    void add(int64_t exchangeMinusLocal);
    int64_t value() const;

private:
    mutable std::mutex mLock;
    std::array<int64_t, 3> mReadings{};
    size_t mCount = 0;  // readings taken, all time
};
