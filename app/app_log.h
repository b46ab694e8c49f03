#pragma once
// The verbose switch: set by the command line before any thread starts;
// OVApp::log writes nothing while it is off.
#include <atomic>

extern std::atomic<bool> gVerboseInd;
