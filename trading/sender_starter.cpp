#include "trading/sender_starter.h"

#include "trading/sender_runs.h"

#include <pthread.h>

#include <array>
#include <atomic>

namespace {

std::atomic<OVSenderStarter> gStarter{nullptr};
std::array<std::atomic<OVSenderEntry>, 3> gEntries{};

int startDetachedThread(OVOrderRing ring)
{
    const OVSenderEntry entry = gEntries[static_cast<int>(ring)].load();
    if (entry == nullptr)
        return -1;
    // Counted before the thread exists: a wait for idle cannot miss it.
    // The entry lowers the count when its run returns.
    OVSenderRuns::begin();
    pthread_t thread;
    const int result =
        pthread_create(&thread, nullptr, entry, nullptr);  // the entry detaches itself
    if (result != 0)
        OVSenderRuns::end();
    return result;
}

}  // namespace

int startSenderRun(OVOrderRing ring)
{
    const OVSenderStarter starter = gStarter.load();
    return starter != nullptr ? starter(ring) : startDetachedThread(ring);
}

int startSenderThread(OVOrderRing ring) { return startDetachedThread(ring); }

OVSenderStarter setSenderStarter(OVSenderStarter starter) { return gStarter.exchange(starter); }

void setSenderEntry(OVOrderRing ring, OVSenderEntry entry)
{
    gEntries[static_cast<int>(ring)].store(entry);
}
