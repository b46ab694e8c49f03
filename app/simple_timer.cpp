#include "app/simple_timer.h"

#include "foundation/clock.h"

bool SimpleTimer::elapsed()
{
    const time_t now = pelkClock::now();
    time_t last = mLast.load();
    // A clock set back behind the last elapse restarts the interval there.
    return (now > last + mInterval || now < last) && mLast.compare_exchange_strong(last, now);
}
