/*
 * Keeps one process-wide count of runs in flight and its highest value, both guarded by a single
 * mutex. begin() and end() must be paired around each run; the end() that brings the count to zero
 * wakes the threads sleeping in waitIdle().
 */
#include "trading/sender_runs.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

// Process-wide, never destroyed: detached sender threads may end after main.
struct Runs {
    std::mutex lock;
    std::condition_variable idle;
    int inFlight = 0;
    int peak = 0;
};

Runs& runs()
{
    static Runs* const state = new Runs;
    return *state;
}

}  // namespace

namespace OVSenderRuns {

void begin()
{
    Runs& state = runs();
    std::lock_guard hold(state.lock);
    ++state.inFlight;
    state.peak = std::max(state.peak, state.inFlight);
}

void end()
{
    Runs& state = runs();
    std::lock_guard hold(state.lock);
    // An unmatched end() leaves the count at zero; a negative count would keep waitIdle() from
    // seeing zero again.
    if (state.inFlight > 0 && --state.inFlight == 0)
        state.idle.notify_all();
}

int inFlight()
{
    Runs& state = runs();
    std::lock_guard hold(state.lock);
    return state.inFlight;
}

int peak()
{
    Runs& state = runs();
    std::lock_guard hold(state.lock);
    return state.peak;
}

void resetPeak()
{
    Runs& state = runs();
    std::lock_guard hold(state.lock);
    // Restarts from the runs still going: with 2 in flight the new peak is 2, not 0.
    state.peak = state.inFlight;
}

bool waitIdle(std::chrono::milliseconds timeout)
{
    Runs& state = runs();
    std::unique_lock hold(state.lock);
    // The predicate is tested before sleeping and after each wake, so an idle process returns at
    // once and a run begun meanwhile prolongs the wait.
    return state.idle.wait_for(hold, timeout, [&] { return state.inFlight == 0; });
}

}  // namespace OVSenderRuns
