/*
 * Forwards to pelkClock's shared functions and keeps no state of its own, so overlapping objects
 * drive one clock and the first one destroyed returns it to real time.
 */
#pragma once
#include <cstdint>
#include <ctime>

#include "foundation/clock.h"

// Freezes the calendar clock for the life of the object.
class FrozenClock {
public:
    explicit FrozenClock(time_t secondsSinceEpoch)
    {
        pelkClock::freezeAtSeconds(secondsSinceEpoch);
    }
    ~FrozenClock() { pelkClock::useRealTime(); }
    FrozenClock(const FrozenClock&) = delete;
    FrozenClock& operator=(const FrozenClock&) = delete;

    void set(time_t secondsSinceEpoch) { pelkClock::freezeAtSeconds(secondsSinceEpoch); }
    void advanceMicroseconds(int64_t us) { pelkClock::freezeAt(pelkClock::nowMicroseconds() + us); }
};
