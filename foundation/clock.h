#pragma once
// The one source of calendar time. Every "now" (dates, ages, time stamps)
// is read here so tests can offset or freeze it. Waits, sleeps and
// time-outs measured in a loop use the monotonic readings instead: a frozen
// calendar clock would make them endless.
#include <sys/time.h>

#include <cstdint>
#include <ctime>

class pelkClock {
public:
    static time_t now();  // seconds since the epoch
    static int64_t nowMilliseconds();
    static int64_t nowMicroseconds();
    static timeval nowTimeval();

    // Test modes; safe to switch from any thread.
    static void freezeAt(int64_t microsecondsSinceEpoch);
    static void freezeAtSeconds(time_t secondsSinceEpoch);
    static void setOffset(int64_t microseconds);  // added to the real time
    static void useRealTime();

    static int64_t monotonicMilliseconds();
    static int64_t monotonicMicroseconds();
};
