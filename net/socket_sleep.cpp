// PELKSocket::takeABreak, the process's sleep.
#include <time.h>

#include <cerrno>

#include "net/run_flag.h"
#include "net/socket.h"

namespace {

constexpr long kNanosPerSecond = 1'000'000'000L;

timespec addTo(timespec t, int seconds, int microseconds)
{
    t.tv_sec += seconds;
    t.tv_nsec += static_cast<long>(microseconds) * 1000L;
    t.tv_sec += t.tv_nsec / kNanosPerSecond;
    t.tv_nsec %= kNanosPerSecond;
    return t;
}

long long nanosUntil(const timespec& deadline)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (deadline.tv_sec - now.tv_sec) * static_cast<long long>(kNanosPerSecond)
           + (deadline.tv_nsec - now.tv_nsec);
}

}  // namespace

// Sleeps on the monotonic clock towards one deadline, so a signal that
// interrupts the sleep while the server runs does not shorten or lengthen it.
void PELKSocket::takeABreak(int seconds, int microseconds)
{
    if (microseconds < 0)
        microseconds = 50'000;
    if (seconds < 0)
        seconds = 0;
    if (seconds <= 0 && microseconds <= 0)
        microseconds = 500;

    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline = addTo(deadline, seconds, microseconds);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        if (!gIsRunningInd.load() || nanosUntil(deadline) < 100'000)
            return;
    }
}
