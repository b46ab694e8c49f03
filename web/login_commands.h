#pragma once
// The maximum call rate the user chose: 15 at start, restored from the data
// file "MaxPollRate" by every "/login". Reported and set by other commands;
// no pacing reads it. Each write is one store, the last wins.
#include <atomic>

extern std::atomic<int> gMaxRate;
