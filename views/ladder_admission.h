#pragma once
// The ladder request being served: the ladder view admits one request at a
// time, as the one shared scratch pad (gLadderSP) is the admitted request's
// alone. Process-wide, never destroyed.
#include <map>

#include "foundation/mutex.h"

// Serialises ladder requests; guards the rest of this file's state. Never
// held while a market is locked or while sleeping.
extern PELKBaseMutex& getLadderPricesMutex;
// Market number -> the next ladder reply of that market is a full one.
extern std::map<long long, bool>& needNonDelta;
// Whether a request is admitted, and its market.
extern bool gGettingLadderPrices;
extern long long gMarketId;
extern int gExchangeId;
