#pragma once
// The exchange client's clock: the one source of its waits and ages (call
// pacing, keep-alive ages, in-flight stamps, loop intervals). It is not a
// calendar: readings are monotonic milliseconds, so a calendar step can
// neither stall the client nor release a burst of calls.
//
// Process-wide; every member is safe to call, and the mode safe to switch,
// from any thread.
//
// Modes:
//  - real (default): monotonic milliseconds; sleeps are the socket's sleep;
//  - offset: real readings plus a fixed offset; sleeps stay real, so ages
//    and intervals can be aged without waiting;
//  - virtual: the clock stands still except that every sleep moves it on by
//    the sleep's length (for all threads), records the length and returns
//    at once, having only yielded the processor: a paced call costs no real
//    time. A sleep before a retry (pauseBeforeRetry) also pauses about 1 ms
//    of real time, so a thread that retries in a loop cannot run the clock
//    far ahead while another is between two steps of its own.
#include <cstddef>
#include <cstdint>
#include <vector>

class ngClock {
public:
    // Where the virtual clock starts: far from 0, where "0" means "never".
    static constexpr uint64_t kVirtualStartMilliseconds = 1'000'000'000;

    static uint64_t nowMilliseconds();

    // Sleeps as PELKSocket::takeABreak does, lengths included: -1
    // microseconds is 50 ms, both at 0 or below 500 us.
    static void takeABreak(int seconds, int microseconds);
    // The same sleep where the caller asks again for something another
    // thread holds.
    static void pauseBeforeRetry(int seconds, int microseconds);

    static void useRealTime();
    static void setOffset(int64_t milliseconds);
    static void useVirtualTime(uint64_t startMilliseconds = kVirtualStartMilliseconds);

    // The sleeps of the virtual mode since it was last set or since the last
    // call, in microseconds, oldest first; the record is then emptied. It
    // keeps the latest kMaxRecordedSleeps only.
    static std::vector<int64_t> takeRecordedSleeps();
    static constexpr size_t kMaxRecordedSleeps = 65536;
};
