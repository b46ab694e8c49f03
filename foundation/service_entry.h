#pragma once
// One entry of a services table that a higher layer installs at start-up:
// a function pointer in an atomic slot, read from any thread.
#include <atomic>

// Stores `entry` in `slot`, or `fallback` (the answer while nothing above
// is installed) when `entry` is null.
template <typename Entry>
void ovInstallServiceEntry(std::atomic<Entry>& slot, Entry entry, Entry fallback)
{
    slot.store(entry != nullptr ? entry : fallback);
}
