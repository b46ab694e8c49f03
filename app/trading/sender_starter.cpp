/*
 * Starts a sender run for an order ring, through the replaceable starter if one is set, else on a
 * new thread running that ring's stored entry.
 */
#include "app/trading/sender_starter.h"

#include <pthread.h>

#include <array>
#include <atomic>

namespace {

std::atomic<OVSenderStarter> gStarter{nullptr};
std::array<std::atomic<OVSenderEntry>, 3> gEntries{};

int startDetachedThread(OVOrderRing ring)
{
    const OVSenderEntry entry = gEntries[static_cast<int>(ring)].load();
    // No entry stored yet: -1 stays distinct from pthread_create's positive error numbers.
    if (entry == nullptr)
        return -1;
    pthread_t thread;
    return pthread_create(&thread, nullptr, entry, nullptr);  // the entry detaches itself
}

}  // namespace

int startSenderRun(OVOrderRing ring)
{
    // Loaded once, so a concurrent swap to nullptr cannot fall between test and call.
    const OVSenderStarter starter = gStarter.load();
    return starter != nullptr ? starter(ring) : startDetachedThread(ring);
}

// Returns the previous starter, so a caller can put it back; nullptr restores the thread path.
OVSenderStarter setSenderStarter(OVSenderStarter starter) { return gStarter.exchange(starter); }

void setSenderEntry(OVOrderRing ring, OVSenderEntry entry)
{
    gEntries[static_cast<int>(ring)].store(entry);
}
