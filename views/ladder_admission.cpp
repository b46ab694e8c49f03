#include "views/ladder_admission.h"

// Heap objects behind references, never freed.
PELKBaseMutex& getLadderPricesMutex = *new PELKBaseMutex();
std::map<long long, bool>& needNonDelta = *new std::map<long long, bool>();
std::set<std::pair<long long, int>>& gLadderRequests = *new std::set<std::pair<long long, int>>();
