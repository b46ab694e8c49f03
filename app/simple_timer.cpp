#include "app/simple_timer.h"

#include "foundation/clock.h"

bool SimpleTimer::elapsed()
{
    const time_t now = pelkClock::now();
    time_t last = mLast.load();
    return now > last + mInterval && mLast.compare_exchange_strong(last, now);
}
