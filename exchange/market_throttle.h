#pragma once
// One pacer: holds the calls of one market number and operation (or, as the
// global pacer, of every paced call) to a number of calls per second.
//
// Times are readings of ngClock in milliseconds; differences are taken in
// unsigned 64-bit arithmetic on purpose: a pacer idle for more than one
// interval waits a whole interval, not zero, and a last time of 0 means
// "never called".
//
// Thread-safe. Every request runs under the pacer's own lock, its sleeps
// included, so callers of one pacer queue on that lock. getStats reads a
// copy of the two statistics kept under a lock of its own, never held
// across a sleep, so a view may ask while a caller sleeps here.
#include <cstdint>
#include <mutex>
#include <optional>

class ngMarketThrottleAPI {
public:
    // The requests of waitForTimeSlot, told apart by the argument. The named
    // requests below are the same without the codes.
    static constexpr uint64_t kWait = 0;     // wait for a slot; returns the grant time
    static constexpr uint64_t kReserve = 1;  // reserve; returns kBusy or the time
    // Any other argument is a time granted by the global pacer, recorded as
    // a call at that time; it ends the reservation and is returned.
    static constexpr uint64_t kBusy = 1;  // another caller holds the reservation

    // A reservation older than this may be broken by the next caller.
    static constexpr uint64_t kStaleReservationMilliseconds = 2000;
    // No sleep is shorter than this.
    static constexpr int kMinimumSleepMicroseconds = 18'000;

    // Throws std::invalid_argument unless callsPerSecond is at least 1.
    ngMarketThrottleAPI(long marketNumber, int callsPerSecond, int id);
    ngMarketThrottleAPI(const ngMarketThrottleAPI&) = delete;
    ngMarketThrottleAPI& operator=(const ngMarketThrottleAPI&) = delete;

    uint64_t waitForTimeSlot(uint64_t request);

    // The three requests by name, free of the argument's in-band codes (a
    // time of 0 or 1 is a time here).
    uint64_t wait();
    std::optional<uint64_t> tryReserve();  // nothing while another caller holds it
    uint64_t stamp(uint64_t grantTime);

    // Never waits for a sleeping request.
    void getStats(int& callsLastSecond, double& average) const;

    long marketNumber() const { return mMarketNumber; }
    int callsPerSecond() const { return mCallsPerSecond; }
    uint64_t interval() const { return mInterval; }
    int id() const { return mId; }

    // The mutable members, read together under the lock.
    struct Snapshot {
        uint64_t windowStart;
        uint64_t lastTime;
        uint64_t totalCalls;
        uint64_t reservationTime;
        int callsThisSecond;
        int callsLastSecond;
        double average;
        bool reserved;
    };
    Snapshot snapshot() const;

private:
    // Under mLock.
    uint64_t waitLocked();
    std::optional<uint64_t> reserveLocked();
    uint64_t stampLocked(uint64_t grantTime);

    // The wait before the next call at `now`, limited to one interval.
    uint64_t remainingAt(uint64_t now) const;
    static void sleepFor(uint64_t remainingMilliseconds);
    void rollWindow(uint64_t now);
    void countCall(uint64_t at);
    // Copies the two statistics for getStats; under mLock.
    void publishStats();

    const long mMarketNumber;
    const int mCallsPerSecond;
    const uint64_t mInterval;
    const int mId;

    mutable std::mutex mLock;  // guards everything below
    uint64_t mWindowStart;
    uint64_t mLastTime = 0;
    uint64_t mTotalCalls = 0;
    uint64_t mReservationTime = 0;
    int mCallsThisSecond = 0;
    int mCallsLastSecond = 0;
    double mAverage = 0;
    bool mReserved = false;

    mutable std::mutex mStatsLock;  // guards the copies below; a leaf lock
    int mPublishedCalls = 0;
    double mPublishedAverage = 0;
};
