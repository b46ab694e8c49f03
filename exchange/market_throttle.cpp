#include "exchange/market_throttle.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "exchange/ng_clock.h"

namespace {

constexpr uint64_t kWindowMilliseconds = 1000;
// A market pacer's first reservation counts its last call this long ago.
constexpr uint64_t kFirstReservationBackdate = 200;

int checkedRate(int callsPerSecond)
{
    if (callsPerSecond < 1)
        throw std::invalid_argument("pacer rate must be at least 1 call per second, not "
                                    + std::to_string(callsPerSecond));
    return callsPerSecond;
}

}  // namespace

ngMarketThrottleAPI::ngMarketThrottleAPI(long marketNumber, int callsPerSecond, int id)
    : mMarketNumber(marketNumber),
      mCallsPerSecond(checkedRate(callsPerSecond)),
      mInterval(1000 / static_cast<uint64_t>(callsPerSecond)),
      mId(id),
      mWindowStart(ngClock::nowMilliseconds())
{
}

uint64_t ngMarketThrottleAPI::waitForTimeSlot(uint64_t request)
{
    if (request == kWait)
        return wait();
    if (request == kReserve)
        return tryReserve().value_or(kBusy);
    return stamp(request);
}

uint64_t ngMarketThrottleAPI::wait()
{
    std::lock_guard guard(mLock);
    return waitLocked();
}

std::optional<uint64_t> ngMarketThrottleAPI::tryReserve()
{
    std::lock_guard guard(mLock);
    return reserveLocked();
}

uint64_t ngMarketThrottleAPI::stamp(uint64_t grantTime)
{
    std::lock_guard guard(mLock);
    return stampLocked(grantTime);
}

uint64_t ngMarketThrottleAPI::waitLocked()
{
    const uint64_t remaining = remainingAt(ngClock::nowMilliseconds());
    if (remaining != 0) {
        sleepFor(remaining);
        // The interval in seconds, in integer division: 0 for every rate
        // above one call per second, so this only halves the average.
        mAverage = (static_cast<double>(mInterval / 1000) + mAverage) / 2;
        publishStats();
    }
    const uint64_t now = ngClock::nowMilliseconds();
    rollWindow(now);
    countCall(now);
    return now;
}

std::optional<uint64_t> ngMarketThrottleAPI::reserveLocked()
{
    uint64_t now = ngClock::nowMilliseconds();
    if (mReserved) {
        if (now - mReservationTime <= kStaleReservationMilliseconds)
            return std::nullopt;
        // The holder has gone quiet: break its reservation and let this
        // caller through without waiting here. The holder's stamp, should
        // it come, still counts.
        mReserved = false;
        return now;
    }
    if (mLastTime == 0)
        mLastTime = now - kFirstReservationBackdate;
    mReservationTime = now;
    const uint64_t remaining = remainingAt(now);
    if (remaining != 0)
        sleepFor(remaining);
    now = ngClock::nowMilliseconds();
    rollWindow(now);
    mLastTime = now;
    mReserved = true;
    return now;
}

uint64_t ngMarketThrottleAPI::stampLocked(uint64_t grantTime)
{
    // A late stamp of a broken reservation may come after another caller's
    // later one; its gap would wrap to some 1.8e19 ms. Such a call's wait is
    // unknown, so it leaves the average as it was, but still counts. Older
    // is judged modulo 2^64, as every other difference here: a grant just
    // past the clock's wrap is later than a reservation just before it.
    const uint64_t sinceLast = grantTime - mLastTime;
    if (static_cast<int64_t>(sinceLast) >= 0) {
        const double gap = static_cast<double>(sinceLast);
        mAverage = (mAverage + gap) / 2;
        if (mAverage > 10 * gap)
            mAverage = gap;
        publishStats();
    }
    countCall(grantTime);
    return grantTime;
}

void ngMarketThrottleAPI::getStats(int& callsLastSecond, double& average) const
{
    std::lock_guard guard(mStatsLock);
    callsLastSecond = mPublishedCalls;
    average = mPublishedAverage;
}

void ngMarketThrottleAPI::publishStats()
{
    std::lock_guard guard(mStatsLock);
    mPublishedCalls = mCallsLastSecond;
    mPublishedAverage = mAverage;
}

ngMarketThrottleAPI::Snapshot ngMarketThrottleAPI::snapshot() const
{
    std::lock_guard guard(mLock);
    return {mWindowStart,     mLastTime,        mTotalCalls, mReservationTime,
            mCallsThisSecond, mCallsLastSecond, mAverage,    mReserved};
}

uint64_t ngMarketThrottleAPI::remainingAt(uint64_t now) const
{
    // Wraps when more than one interval has passed; the limit then makes it
    // a whole interval.
    const uint64_t remaining = mInterval - (now - mLastTime);
    return std::min(remaining, mInterval);
}

void ngMarketThrottleAPI::sleepFor(uint64_t remainingMilliseconds)
{
    // remaining never exceeds one interval, at most 1000 ms.
    const int microseconds = static_cast<int>(remainingMilliseconds * 1000);
    ngClock::takeABreak(0, std::max(microseconds, kMinimumSleepMicroseconds));
}

void ngMarketThrottleAPI::rollWindow(uint64_t now)
{
    if (now - mWindowStart >= kWindowMilliseconds) {
        mWindowStart = now;
        mCallsLastSecond = mCallsThisSecond;
        mCallsThisSecond = 0;
        publishStats();
    }
}

void ngMarketThrottleAPI::countCall(uint64_t at)
{
    mLastTime = at;
    ++mCallsThisSecond;
    ++mTotalCalls;
    mReserved = false;
}
