/*
 * Keeps clock-difference readings in a ring, where a fourth reading overwrites the oldest, and
 * answers with the largest one held.
 */
#include "exchange/clock_offset.h"

#include <algorithm>

void ngClockOffset::add(int64_t exchangeMinusLocal)
{
    std::lock_guard guard(mLock);
    mReadings[mCount % mReadings.size()] = exchangeMinusLocal;
    ++mCount;
}

int64_t ngClockOffset::value() const
{
    std::lock_guard guard(mLock);
    // Until three readings exist, the unused slots still hold 0 and would beat negative readings:
    // with only -5 held, the answer must be -5.
    const size_t held = std::min(mCount, mReadings.size());
    if (held == 0)
        return 0;
    return *std::max_element(mReadings.begin(), mReadings.begin() + static_cast<long>(held));
}
