#pragma once
// The worker set: the background threads that run while the exchange session
// is up, one slot each in the tables of app/app_globals.h, kept alive by a
// monitor per slot and a watchdog that restarts a vanished monitor.
//
// Locks: gWatchdogMutex guards the slot tables (handles, live and pristine
// records). No thread waits for another while it holds it: handles are taken
// under it and joined outside it. Lock order: loginMutex, the mode lock,
// gWatchdogMutex, market locks.
//
// Run condition of every monitor, loop and watchdog: the exchange client it
// took at its start is logged in and the application is not logging out. Each
// holds that client's shared pointer for its whole run.
#include <pthread.h>

#include <memory>
#include <span>

#include "app/app_globals.h"

class pelkBetfairNg;

// One row of the slot table: the slot, its thread routine and the routine's
// name (the trace's and the tests').
struct OVWorkerSlot {
    int slot;
    OVThreadRoutine entry;
    const char* name;
};

// The slots that get a monitor and a worker, in start order (slots 0 and 4
// never appear). (app/worker_slots.cpp)
std::span<const OVWorkerSlot> workerSlotTable();

// ---- thread routines (app/workers.cpp, app/watchdog.cpp) ------------------
// Starts the worker set on a detached thread (startWorkerSet); its argument
// is not read.
void* startAPIThreads(void*);
// A slot's monitor; its argument is the slot's live record.
void* startAndMonitorThread(void* record);
// Slot 0's idle thread: sleeps 100 ms at a time while the session is live.
void* startAPICallsPerSecondResetThread(void*);
// The watchdog (detached); its argument is not read.
void* APIThreadsWatchdog(void*);
// The slot entries (app/worker_slots.cpp); the argument is the slot's live
// record, returned.
void* startAPIGetPricesThread(void* record);      // slot 1
void* startAPIGetPricesThread2(void* record);     // slot 2
void* startAPICheckMarkets(void* record);         // slot 3
void* startPlaceBetsLoop(void* record);           // slot 6
void* startUpdateBetsLoop(void* record);          // slot 7
void* startCancelBetsLoop(void* record);          // slot 8
void* startPlaceBetsLoop2(void* record);          // slot 11
void* startUpdateBetsLoop2(void* record);         // slot 12
void* startToolsLoop(void* record);               // slot 5
void* startCheckMarketStatus(void* record);       // slot 9
void* startCheckBackgroundMarkets(void* record);  // slot 10
void* startGetBetHistoryLoop(void* record);       // slot 13
// Entries nothing starts (slot numbers 2 and 8 for their heartbeats).
void* startAPICheckBetsThread(void* record);
void* startAPICheckCurrentMarketBetsThread(void* record);

// ---- the set as a whole (app/workers.cpp) ----------------------------------
// Starts slot 0's idle thread and one monitor per slot of the table, all
// joinable, under gWatchdogMutex on the calling thread; a slot whose thread
// still exists keeps it. Returns once every handle is filled (a thread that
// cannot be created leaves its handle empty for the watchdog).
void startWorkerSet();
// The stopping half of a logout: sets the logging-out flag (the caller
// normally has already), takes and joins the handles of slots 0-3 and 5-13 in
// slot order, empties them and clears threads_started. Waits as long as the
// slowest worker's current pass; call it holding no market lock and not
// gWatchdogMutex.
void stopWorkerSet();
// Raises the slot's heartbeat under gWatchdogMutex.
void raiseHeartbeat(int slot);
// Starts a monitor on the slot's live record and stores its handle; false,
// the handle left empty, when no thread could be created. Under
// gWatchdogMutex.
bool startMonitor(int slot);
// The run condition: `client` is logged in and no logout is under way.
bool sessionLive(const pelkBetfairNg& client);
// Names the calling thread "<prefix>-NN" with the slot number (diagnostics;
// the tests count threads per slot by these names).
void nameWorkerThread(const char* prefix, int slot);

// The keep-alive refusal's logout, on a detached thread of its own so that it
// can wait for the refusing worker like any other; it logs out `session` only
// while that is still the current client. False when no thread could be
// started. (app/app_login.cpp)
bool startSessionLogout(std::shared_ptr<pelkBetfairNg> session);

// ---- watchdog (app/watchdog.cpp) ---------------------------------------------
// The watchdog's staleness test: starts a detached watchdog when its last
// pass (gWatchdogLastRun, exchange client's clock) is more than 4000 ms old
// or it never ran. True when one was started. Login, the menu build and the
// market-information read call it; any thread may, holding no market lock.
bool startWatchdogIfStale();
// Liveness of a joinable thread handle, never waiting: true when the thread
// has ended, and then it is reaped (the handle must not be used again);
// false while it runs. Call under gWatchdogMutex for slot handles.
bool threadHasEnded(pthread_t thread);
// Watchdogs started by startWatchdogIfStale and not yet ended, counted
// from before their threads run (a diagnostic count for tests).
int runningWatchdogs();
