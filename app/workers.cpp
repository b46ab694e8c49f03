// The worker set as a whole: the pristine records, the start of slot 0 and
// the monitors, a monitor's restart of its worker, and the stop that a
// logout runs.
#include "app/workers.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "app/app.h"
#include "exchange/betfair_ng.h"
#include "foundation/trace.h"
#include "net/socket.h"

namespace {

// A new thread carries its creator's name until it is named: the creator
// names it at once, and the thread itself again first thing.
void nameThread(pthread_t thread, const char* prefix, int slot)
{
    // Linux limits a thread name to 16 bytes with its terminator. "ov-wrk" with slot 5 gives
    // "ov-wrk-05", and snprintf would cut a longer prefix to fit.
    char name[16];
    std::snprintf(name, sizeof name, "%s-%02d", prefix, slot);
    pthread_setname_np(thread, name);
}

constexpr int kRestartPauseUs = 54'000;
constexpr int kIdlePauseUs = 100'000;
constexpr int kIdleSlot = 0;

// Under gWatchdogMutex: slot 0's idle thread, unless it still runs.
void startIdleThread()
{
    std::optional<pthread_t>& handle = gThreadIds[kIdleSlot];
    if (handle && !threadHasEnded(*handle))
        return;
    // threadHasEnded has already reaped the old thread, so its handle must go even if the creation
    // below fails; a later join on it would be invalid.
    handle.reset();
    pthread_t thread;
    if (pthread_create(&thread, nullptr, startAPICallsPerSecondResetThread, nullptr) == 0)
        handle = thread;
}

// Taking and emptying in one locked step means a handle goes to one caller only, so no thread is
// joined twice. The lock is released on return, before the join: workers need it to raise their
// heartbeats and could not finish otherwise.
std::optional<pthread_t> takeHandle(int slot)
{
    std::lock_guard hold(gWatchdogMutex);
    return std::exchange(gThreadIds[static_cast<std::size_t>(slot)], std::nullopt);
}

}  // namespace

bool sessionLive(const pelkBetfairNg& client)
{
    return client.isLoggedIn() && !gApp.isLoggingOut();
}

void nameWorkerThread(const char* prefix, int slot) { nameThread(pthread_self(), prefix, slot); }

void raiseHeartbeat(int slot)
{
    std::lock_guard hold(gWatchdogMutex);
    ++gThreadArgs[static_cast<std::size_t>(slot)].heartbeat;
}

void OVApp::initThreads()
{
    std::lock_guard hold(gWatchdogMutex);
    for (const OVWorkerSlot& row : workerSlotTable())
        gThreadCopyArgs[static_cast<std::size_t>(row.slot)] = {row.slot, row.entry, 0};
}

bool startMonitor(int slot)
{
    const auto index = static_cast<std::size_t>(slot);
    pthread_t thread;
    // The new monitor first takes gWatchdogMutex to read its record. As the caller holds it, the
    // monitor waits until its handle is stored and the lock released.
    if (pthread_create(&thread, nullptr, startAndMonitorThread, &gThreadArgs[index]) != 0)
        return false;
    nameThread(thread, "ov-mon", slot);
    gThreadIds[index] = thread;
    return true;
}

void startWorkerSet()
{
    std::lock_guard hold(gWatchdogMutex);
    startIdleThread();
    for (const OVWorkerSlot& row : workerSlotTable()) {
        const auto index = static_cast<std::size_t>(row.slot);
        std::optional<pthread_t>& handle = gThreadIds[index];
        // A slot whose monitor still runs keeps its record and heartbeat count too; only an ended
        // or empty slot is reset.
        if (handle && !threadHasEnded(*handle))
            continue;
        handle.reset();
        // Written before the monitor starts, since the monitor takes its slot and entry from this
        // record.
        gThreadArgs[index] = {row.slot, row.entry, 0};
        startMonitor(row.slot);
    }
}

void* startAPIThreads(void*)
{
    pthread_detach(pthread_self());
    startWorkerSet();
    return nullptr;
}

void stopWorkerSet()
{
    // Must come before the joins: it makes sessionLive false, which ends the loops and stops the
    // monitors from starting new workers. Without it the first join could wait as long as the
    // login lasts.
    gApp.setLoggingOut(true);
    for (int slot = 0; slot < kWorkerSlots; ++slot) {
        if (slot == 4)
            continue;
        if (gTrace.beginLine(3))
            gTrace << "logout Stopping thread " << slot << std::endl;
        // The handle is the monitor's, and a monitor joins its worker before it ends, so this one
        // join covers both threads.
        if (std::optional<pthread_t> thread = takeHandle(slot))
            pthread_join(*thread, nullptr);
    }
    threads_started.store(false);
}

void* startAndMonitorThread(void* argument)
{
    auto* record = static_cast<ThreadArgsStruct*>(argument);
    int slot = 0;
    OVThreadRoutine entry = nullptr;
    {
        // Slot and entry are copied once under the lock, so the restart loop below needs no lock
        // to use them.
        std::lock_guard hold(gWatchdogMutex);
        slot = record->slot;
        entry = record->entry;
    }
    nameWorkerThread("ov-mon", slot);
    try {
        const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
        // Whatever ended the worker, be it an error result, an exception or a failed thread
        // creation, the monitor waits 54 ms and tries again while the session is live. Once it is
        // not, the worker's end is also the monitor's.
        while (sessionLive(*client)) {
            pthread_t worker;
            if (entry && pthread_create(&worker, nullptr, entry, record) == 0) {
                // The handle stays valid even if the worker has already finished, because it is
                // not joined until the next line.
                nameThread(worker, "ov-wrk", slot);
                pthread_join(worker, nullptr);
            }
            PELKSocket::takeABreak(0, kRestartPauseUs);
        }
    } catch (const std::exception& error) {
        if (gTrace.beginLine(3))
            gTrace << "startAndMonitorThread " << error.what() << std::endl;
    }
    return nullptr;
}

void* startAPICallsPerSecondResetThread(void*)
{
    pthread_setname_np(pthread_self(), "ov-idle-00");
    try {
        const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
        while (sessionLive(*client))
            PELKSocket::takeABreak(0, kIdlePauseUs);
    } catch (const std::exception& error) {
        if (gTrace.beginLine(3))
            gTrace << "startAPICallsPerSecondResetThread " << error.what() << std::endl;
    }
    return nullptr;
}
