#pragma once
// The ladder requests being served: one per market at a time (a second
// window on the same market is sent away), any number of markets at once.
// Requests of different markets never wait for each other here.
// Process-wide, never destroyed.
#include <map>
#include <set>
#include <utility>

#include "foundation/mutex.h"

// Guards the rest of this file's state. Never held while a market is locked
// or while sleeping.
extern PELKBaseMutex& getLadderPricesMutex;
// Market number -> the next ladder reply of that market is a full one.
extern std::map<long long, bool>& needNonDelta;
// The (market number, exchange id) of every request being served.
extern std::set<std::pair<long long, int>>& gLadderRequests;
