#pragma once
// The event view's replies for the failures of the event's catalogue call.
#include <string>

// The whole reply for a getMenuMarkets code of -1 to -4, or for a missing
// list (any other code).
std::string eventMarketsFailure(int code);
