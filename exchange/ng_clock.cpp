#include "exchange/ng_clock.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "foundation/clock.h"
#include "net/socket.h"

namespace {

enum class Mode { real, offset, virtualTime };

std::atomic<Mode> gMode{Mode::real};
std::atomic<int64_t> gOffsetMilliseconds{0};
// The virtual reading is its start plus the sleeps since, in unsigned
// milliseconds: it wraps at the top as the pacers' arithmetic expects. The
// sleeps are kept in microseconds apart, so any start can be represented.
std::atomic<uint64_t> gVirtualStartMilliseconds{0};
std::atomic<uint64_t> gVirtualElapsedMicroseconds{0};

// The virtual mode's record of sleeps. Created on first use and never
// destroyed: detached threads may sleep after main returns.
struct SleepRecord {
    std::mutex lock;
    std::deque<int64_t> sleeps;
};

SleepRecord& sleepRecord()
{
    static SleepRecord* const record = new SleepRecord;
    return *record;
}

void record(int64_t microseconds)
{
    SleepRecord& r = sleepRecord();
    std::lock_guard guard(r.lock);
    if (r.sleeps.size() >= ngClock::kMaxRecordedSleeps)
        r.sleeps.pop_front();
    r.sleeps.push_back(microseconds);
}

void clearRecord()
{
    SleepRecord& r = sleepRecord();
    std::lock_guard guard(r.lock);
    r.sleeps.clear();
}

// The length the socket's sleep gives to its arguments.
int64_t sleepLength(int seconds, int microseconds)
{
    if (microseconds < 0)
        microseconds = 50'000;
    if (seconds < 0)
        seconds = 0;
    if (seconds <= 0 && microseconds <= 0)
        microseconds = 500;
    return static_cast<int64_t>(seconds) * 1'000'000 + microseconds;
}

// Sleeps for real outside the virtual mode; in it, moves the clock on and
// tells whether it did.
bool moveVirtualClock(int seconds, int microseconds)
{
    if (gMode.load(std::memory_order_acquire) != Mode::virtualTime) {
        PELKSocket::takeABreak(seconds, microseconds);
        return false;
    }
    const int64_t length = sleepLength(seconds, microseconds);
    gVirtualElapsedMicroseconds.fetch_add(static_cast<uint64_t>(length), std::memory_order_acq_rel);
    record(length);
    return true;
}

}  // namespace

uint64_t ngClock::nowMilliseconds()
{
    switch (gMode.load(std::memory_order_acquire)) {
    case Mode::virtualTime:
        return gVirtualStartMilliseconds.load(std::memory_order_acquire)
               + gVirtualElapsedMicroseconds.load(std::memory_order_acquire) / 1000;
    case Mode::offset:
        return static_cast<uint64_t>(pelkClock::monotonicMilliseconds())
               + static_cast<uint64_t>(gOffsetMilliseconds.load(std::memory_order_relaxed));
    case Mode::real: break;
    }
    return static_cast<uint64_t>(pelkClock::monotonicMilliseconds());
}

void ngClock::takeABreak(int seconds, int microseconds)
{
    if (moveVirtualClock(seconds, microseconds))
        std::this_thread::yield();
}

void ngClock::pauseBeforeRetry(int seconds, int microseconds)
{
    if (moveVirtualClock(seconds, microseconds))
        PELKSocket::takeABreak(0, 1000);
}

void ngClock::useRealTime()
{
    gOffsetMilliseconds.store(0, std::memory_order_relaxed);
    gMode.store(Mode::real, std::memory_order_release);
}

void ngClock::setOffset(int64_t milliseconds)
{
    gOffsetMilliseconds.store(milliseconds, std::memory_order_relaxed);
    gMode.store(Mode::offset, std::memory_order_release);
}

void ngClock::useVirtualTime(uint64_t startMilliseconds)
{
    gVirtualElapsedMicroseconds.store(0, std::memory_order_release);
    gVirtualStartMilliseconds.store(startMilliseconds, std::memory_order_release);
    clearRecord();
    gMode.store(Mode::virtualTime, std::memory_order_release);
}

std::vector<int64_t> ngClock::takeRecordedSleeps()
{
    SleepRecord& r = sleepRecord();
    std::lock_guard guard(r.lock);
    std::vector<int64_t> sleeps(r.sleeps.begin(), r.sleeps.end());
    r.sleeps.clear();
    return sleeps;
}
