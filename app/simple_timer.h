#pragma once
// An interval timer on the calendar clock, shared by every caller of the
// operation it spaces: of callers that race past the interval, one wins.
#include <atomic>
#include <ctime>

class SimpleTimer {
public:
    explicit SimpleTimer(int intervalSeconds = 120)
        : mInterval(intervalSeconds)
    {
    }
    SimpleTimer(const SimpleTimer&) = delete;
    SimpleTimer& operator=(const SimpleTimer&) = delete;

    // True, restarting the interval at now, when now is later than the last
    // elapse plus the interval, or earlier than the last elapse (the clock
    // was set back); else false. The first call is true.
    bool elapsed();

private:
    const int mInterval;
    std::atomic<time_t> mLast{0};
};
