#include "app/app_globals.h"

// Heap objects behind references, never freed; the flags and tables need no
// destructor.
PELKBaseMutex& gWatchdogMutex = *new PELKBaseMutex();
PELKMutex gLogMutex;
PELKBaseMutex& loginMutex = *new PELKBaseMutex();

std::atomic<time_t> gStartupTime{0};
std::atomic<bool> gIsLoggingOut{false};
std::atomic<bool> gPauseAPI{false};
std::atomic<bool> loggedIn{false};
std::atomic<bool> threads_started{false};

std::array<std::optional<pthread_t>, kWorkerSlots> gThreadIds{};
std::array<ThreadArgsStruct, kWorkerSlots> gThreadArgs{};
std::array<ThreadArgsStruct, kWorkerSlots> gThreadCopyArgs{};
std::atomic<int64_t> gWatchdogLastRun{0};
