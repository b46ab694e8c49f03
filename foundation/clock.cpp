/*
 * Serves calendar time from one of two sources chosen by gFrozen: a stored instant, or the system
 * clock plus an offset. The calendar readings all derive from nowMicroseconds, and the setters
 * store their value before they switch the flag. The monotonic readings come from steady_clock and
 * ignore both freeze and offset.
 */
#include "foundation/clock.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<bool> gFrozen{false};
std::atomic<int64_t> gFrozenMicroseconds{0};
std::atomic<int64_t> gOffsetMicroseconds{0};

int64_t systemMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

int64_t pelkClock::nowMicroseconds()
{
    if (gFrozen.load(std::memory_order_acquire))
        return gFrozenMicroseconds.load(std::memory_order_relaxed);
    return systemMicroseconds() + gOffsetMicroseconds.load(std::memory_order_relaxed);
}

int64_t pelkClock::nowMilliseconds()
{
    const int64_t us = nowMicroseconds();
    // Rounds down, not towards zero, so that times before the epoch keep their order: -1
    // microsecond gives -1 and -1001 gives -2.
    return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

time_t pelkClock::now()
{
    const int64_t us = nowMicroseconds();
    return static_cast<time_t>(us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000));
}

// Both fields from one reading, so a second that turns meanwhile cannot
// tear them apart.
timeval pelkClock::nowTimeval()
{
    const int64_t us = nowMicroseconds();
    const time_t seconds =
        static_cast<time_t>(us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000));
    timeval tv{};
    tv.tv_sec = seconds;
    // Seconds rounded down keep this within 0..999999: -1 microsecond splits into second -1 and
    // 999999 microseconds.
    tv.tv_usec = static_cast<suseconds_t>(us - static_cast<int64_t>(seconds) * 1000000);
    return tv;
}

void pelkClock::freezeAt(int64_t microsecondsSinceEpoch)
{
    // The instant goes first: the release store below pairs with the reader's acquire load, so
    // whoever sees the flag set also sees this value.
    gFrozenMicroseconds.store(microsecondsSinceEpoch, std::memory_order_relaxed);
    gFrozen.store(true, std::memory_order_release);
}

void pelkClock::freezeAtSeconds(time_t secondsSinceEpoch)
{
    freezeAt(static_cast<int64_t>(secondsSinceEpoch) * 1000000);
}

void pelkClock::setOffset(int64_t microseconds)
{
    gOffsetMicroseconds.store(microseconds, std::memory_order_relaxed);
    gFrozen.store(false, std::memory_order_release);
}

void pelkClock::useRealTime() { setOffset(0); }

int64_t pelkClock::monotonicMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t pelkClock::monotonicMilliseconds() { return monotonicMicroseconds() / 1000; }
