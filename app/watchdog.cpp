// The watchdog: gives every slot of the table whose monitor has ended a new
// one, every 2 s while the session is live. Detached; more than one may run,
// each slot's test and restart happening under gWatchdogMutex.
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "app/app.h"
#include "app/workers.h"
#include "exchange/betfair_ng.h"
#include "exchange/ng_clock.h"
#include "net/socket.h"

namespace {

constexpr uint64_t kStaleAfterMs = 4000;
constexpr int kPassSeconds = 2;

// Watchdogs started and not yet ended: counted from before their thread
// is created, so a caller waiting for none never sees 0 while one has yet
// to start.
std::atomic<int> gWatchdogs{0};

// A started watchdog's thread: its count goes when it ends.
void* countedWatchdog(void* argument)
{
    struct Uncount {
        ~Uncount() { gWatchdogs.fetch_sub(1); }
    } uncount;
    return APIThreadsWatchdog(argument);
}

// Under gWatchdogMutex: a slot whose monitor has ended (or that has none)
// gets a new one from its pristine record. A slot never filled by
// initThreads is left alone.
void reviveSlot(int slot)
{
    const auto index = static_cast<std::size_t>(slot);
    std::optional<pthread_t>& handle = gThreadIds[index];
    if (handle) {
        if (!threadHasEnded(*handle))
            return;
        handle.reset();
    }
    if (!gThreadCopyArgs[index].entry)
        return;
    gThreadArgs[index] = gThreadCopyArgs[index];
    startMonitor(slot);
}

}  // namespace

bool threadHasEnded(pthread_t thread)
{
    // pthread_kill(t, 0) answers 0 for an ended thread not yet joined;
    // tryjoin reaps it instead and answers EBUSY only while it runs.
    return pthread_tryjoin_np(thread, nullptr) != EBUSY;
}

int runningWatchdogs() { return gWatchdogs.load(); }

void* APIThreadsWatchdog(void*)
{
    pthread_setname_np(pthread_self(), "ov-watchdog");
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    while (sessionLive(*client)) {
        gWatchdogLastRun.store(static_cast<int64_t>(ngClock::nowMilliseconds()));
        for (const OVWorkerSlot& row : workerSlotTable()) {
            std::lock_guard hold(gWatchdogMutex);
            if (gApp.isLoggingOut())
                break;
            reviveSlot(row.slot);
        }
        PELKSocket::takeABreak(kPassSeconds, 0);
    }
    return nullptr;
}

bool startWatchdogIfStale()
{
    const int64_t last = gWatchdogLastRun.load();
    const auto now = static_cast<int64_t>(ngClock::nowMilliseconds());
    if (last != 0 && now - last <= static_cast<int64_t>(kStaleAfterMs))
        return false;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    gWatchdogs.fetch_add(1);
    const bool started = pthread_create(&thread, &attributes, countedWatchdog, nullptr) == 0;
    if (!started)
        gWatchdogs.fetch_sub(1);
    pthread_attr_destroy(&attributes);
    return started;
}
