#pragma once
// The main accept loop's wake-up: while an ovWakeScope(true) lives, the
// signal thread interrupts its thread's waits after a stop signal, again
// every 100 ms until the scope ends (a wake landing between the loop's flag
// test and its wait is lost).
#include <pthread.h>

#include <csignal>

class ovWakeScope {
public:
    explicit ovWakeScope(bool active);
    ~ovWakeScope();
    ovWakeScope(const ovWakeScope&) = delete;
    ovWakeScope& operator=(const ovWakeScope&) = delete;

private:
    bool mActive;
};

// The signal that interrupts a wait; its handler does nothing.
inline constexpr int kOvWakeSignal = SIGUSR1;
// Installs the empty handler of the wake signal (no SA_RESTART).
void ovInstallWakeHandler();
// Wakes the registered thread until it leaves its scope or the run flag is
// set again. Called by the signal thread.
void ovWakeMainLoop();
