#pragma once
// Scoped modes of the exchange client's clock for tests. A fixture that
// passes through paced calls without testing pacing holds a VirtualNgClock:
// its sleeps move the clock on instead of taking real time. Tests of ages
// and intervals hold an OffsetNgClock instead and pace in real time.
#include <cstdint>
#include <vector>

#include "exchange/ng_clock.h"

class VirtualNgClock {
public:
    explicit VirtualNgClock(uint64_t startMilliseconds = ngClock::kVirtualStartMilliseconds)
    {
        ngClock::useVirtualTime(startMilliseconds);
    }
    ~VirtualNgClock() { ngClock::useRealTime(); }
    VirtualNgClock(const VirtualNgClock&) = delete;
    VirtualNgClock& operator=(const VirtualNgClock&) = delete;

    // Sleeps taken since the last call, in milliseconds, oldest first;
    // advance() is not among them.
    std::vector<int64_t> sleepsMs()
    {
        keepRecorded();
        std::vector<int64_t> ms;
        for (int64_t us : mKept)
            ms.push_back(us / 1000);
        mKept.clear();
        return ms;
    }

    // Moves the clock on as a sleep of that length would. Only while no
    // other thread sleeps on it: its record entry is dropped as the last.
    void advance(int64_t milliseconds)
    {
        if (milliseconds <= 0)
            return;
        keepRecorded();
        ngClock::takeABreak(static_cast<int>(milliseconds / 1000),
                            static_cast<int>(milliseconds % 1000) * 1000);
        ngClock::takeRecordedSleeps();
    }

private:
    void keepRecorded()
    {
        for (int64_t us : ngClock::takeRecordedSleeps())
            mKept.push_back(us);
    }

    std::vector<int64_t> mKept;
};

class OffsetNgClock {
public:
    explicit OffsetNgClock(int64_t milliseconds = 0) { ngClock::setOffset(milliseconds); }
    ~OffsetNgClock() { ngClock::useRealTime(); }
    OffsetNgClock(const OffsetNgClock&) = delete;
    OffsetNgClock& operator=(const OffsetNgClock&) = delete;

    void set(int64_t milliseconds) const { ngClock::setOffset(milliseconds); }
};
