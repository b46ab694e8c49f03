// Stop signals: taken by one thread with sigwait, never by a handler, so the
// steps below may print, allocate and read the clock.
#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>

#include "app/app_log.h"
#include "app/entry.h"
#include "app/entry_wake.h"
#include "foundation/timetext.h"
#include "net/run_flag.h"

namespace {

// The registered main loop; guarded by its mutex so that pthread_kill never
// names a thread that has left its scope.
struct WakeTarget {
    std::mutex mutex;
    // The thread field means something only while this is true.
    bool active = false;
    pthread_t thread{};
};

// Never destroyed, because the detached signal thread may still use it while the process ends.
WakeTarget& wakeTarget()
{
    static WakeTarget& target = *new WakeTarget();
    return target;
}

// Blocking and sigwait share this one set, so a signal that is waited for is also blocked.
sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void* signalThread(void*)
{
    const sigset_t set = stopSignals();
    for (;;) {
        int signalNumber = 0;
        if (sigwait(&set, &signalNumber) != 0)
            continue;
        mainhandler(signalNumber);
        // Returns once the main loop has left its scope; a further stop signal stays pending until
        // then.
        ovWakeMainLoop();
    }
    return nullptr;
}

void sleep100ms()
{
    timespec pause{0, 100'000'000L};
    // nanosleep writes the time left back into pause, so an interrupted sleep resumes and does not
    // start over.
    while (nanosleep(&pause, &pause) == -1 && errno == EINTR) {
    }
}

}  // namespace

void ovEmptySignalHandler(int) {}

// With false nothing is registered, so a loop that must not be woken can hold a scope too.
ovWakeScope::ovWakeScope(bool active)
    : mActive(active)
{
    if (!mActive)
        return;
    WakeTarget& target = wakeTarget();
    std::lock_guard hold(target.mutex);
    target.active = true;
    target.thread = pthread_self();
}

ovWakeScope::~ovWakeScope()
{
    if (!mActive)
        return;
    WakeTarget& target = wakeTarget();
    // Waits for a pthread_kill in progress, so the thread cannot end while it is being signalled.
    std::lock_guard hold(target.mutex);
    target.active = false;
}

// Without a handler, the default action of SIGUSR1 would end the process. With no flags set, an
// interrupted wait can return with EINTR.
void ovInstallWakeHandler()
{
    struct sigaction action = {};
    action.sa_handler = ovEmptySignalHandler;
    sigemptyset(&action.sa_mask);
    sigaction(kOvWakeSignal, &action, nullptr);
}

void ovWakeMainLoop()
{
    WakeTarget& target = wakeTarget();
    while (!gIsRunningInd.load()) {
        {
            // Held for one signal only and released before the sleep, so the scope's destructor
            // does not wait out the 100 ms.
            std::lock_guard hold(target.mutex);
            if (!target.active)
                return;
            pthread_kill(target.thread, kOvWakeSignal);
        }
        sleep100ms();
    }
}

// Returns sigaction's result: 0 when installed, -1 when refused, as for SIGKILL.
int regHand(int signalNumber, void (*handler)(int))
{
    if (gVerboseInd.load()) {
        std::puts("Handler registered");
        std::fflush(stdout);
    }
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    return sigaction(signalNumber, &action, nullptr);
}

void mainhandler(int)
{
    // The flag is already down on a repeated signal, which therefore changes nothing and at most
    // prints a line.
    if (!gIsRunningInd.load()) {
        if (gVerboseInd.load()) {
            std::printf("\nStop doing that! I heard you the first time.\n");
            std::fflush(stdout);
        }
        return;
    }
    // The lines first: once the flag drops, the main loop may end the
    // process before this thread prints.
    if (gVerboseInd.load()) {
        std::printf("\nReceived termination signal at %s\n", NowStringGMT().c_str());
        std::printf("Requesting graceful shutdown of all Orvello threads.\n");
        std::printf("This may take up to 3 minutes. Please wait.\n");
        std::fflush(stdout);
    }
    gIsRunningInd.store(0);
}

void ovBlockStopSignals()
{
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool ovStartSignalThread()
{
    // Comes before the thread starts, since that thread may send the wake signal as soon as it
    // runs.
    ovInstallWakeHandler();
    pthread_t thread;
    if (pthread_create(&thread, nullptr, signalThread, nullptr) != 0)
        return false;
    pthread_detach(thread);
    return true;
}
