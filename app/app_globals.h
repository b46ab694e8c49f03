#pragma once
// Process-wide state of the application core. None of it is ever destroyed:
// detached threads outlive main and may still use it while the process ends.
#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>

#include "foundation/mutex.h"
#include "foundation/ovr_reply.h"

// Guards the worker slot tables below: heartbeats, the pristine records, the
// starting of the worker set and the watchdog's test and restart of a slot.
extern PELKBaseMutex& gWatchdogMutex;
// The audit log's lock: as every PELKMutex, the one process-wide base lock.
extern PELKMutex gLogMutex;
// Serialises exchange logins.
extern PELKBaseMutex& loginMutex;

// Flags read without a lock.
extern std::atomic<time_t> gStartupTime;  // set by the application object's constructor
extern std::atomic<bool> gIsLoggingOut;
extern std::atomic<bool> gPauseAPI;        // reported only; nothing consults it
extern std::atomic<bool> loggedIn;         // the login's own record of the session
extern std::atomic<bool> threads_started;  // the worker set runs for this session

// ---- worker slot tables (data only; guarded by gWatchdogMutex) ----------

inline constexpr int kWorkerSlots = 14;

using OVThreadRoutine = void* (*)(void*);

// One worker slot. Its monitor and its worker get a pointer to the slot's
// live record.
struct ThreadArgsStruct {
    int slot = 0;
    OVThreadRoutine entry = nullptr;
    long heartbeat = 0;  // raised once per pass of the slot's loop
};

// Slot 0: the idle thread; slots 1-3 and 5-13: the slot's monitor; slot 4
// unused. Empty: the slot has no thread.
extern std::array<std::optional<pthread_t>, kWorkerSlots> gThreadIds;
extern std::array<ThreadArgsStruct, kWorkerSlots> gThreadArgs;      // live records
extern std::array<ThreadArgsStruct, kWorkerSlots> gThreadCopyArgs;  // pristine records
// The exchange client clock (ngClock, milliseconds) at the start of the
// watchdog's last pass; 0 before the first.
extern std::atomic<int64_t> gWatchdogLastRun;
