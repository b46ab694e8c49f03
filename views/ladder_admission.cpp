#include "views/ladder_admission.h"

// Heap objects behind references, never freed.
PELKBaseMutex& getLadderPricesMutex = *new PELKBaseMutex();
std::map<long long, bool>& needNonDelta = *new std::map<long long, bool>();

bool gGettingLadderPrices = false;
long long gMarketId = 0;
int gExchangeId = 0;
