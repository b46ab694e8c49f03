// The base thread: runs the commands that connections hand over, one at a
// time, and the monitor that restarts it.
#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <exception>
#include <mutex>

#include "app/app.h"
#include "app/app_globals.h"
#include "app/base_handoff.h"
#include "app/entry.h"
#include "foundation/trace.h"
#include "net/run_flag.h"
#include "net/socket.h"

namespace {

constexpr long kPollNs = 2'000'000L;

void pause2ms()
{
    timespec pause{0, kPollNs};
    while (nanosleep(&pause, &pause) == -1 && errno == EINTR) {
    }
}

// Marks every queued hand-off done without running it.
void abandonPending(OVApp::BaseRing& ring)
{
    OVBaseHandOff* handOff = nullptr;
    while (ring.take(handOff)) {
        if (handOff)
            handOff->done.store(true);
        handOff = nullptr;
    }
}

}  // namespace

void OVBaseHandOff::waitDone() const
{
    while (!done.load())
        pause2ms();
}

void OVApp::APIBaseThreadLoop(int index)
{
    while (gIsRunningInd.load()) {
        {
            std::lock_guard hold(gWatchdogMutex);
            ++gThreadArgs[static_cast<std::size_t>(index)].heartbeat;
        }
        OVBaseHandOff* handOff = nullptr;
        if (!mBaseRing.take(handOff)) {
            PELKSocket::takeABreak(0, OVBaseHandOffPolls::idleWaitUs.load());
            continue;
        }
        if (!handOff)
            continue;  // an emptied slot
        handOff->ran.store(true);
        try {
            if (handOff->command)
                handOff->command();
        } catch (...) {
            handOff->done.store(true);  // its owner may free it from here on
            if (!gIsRunningInd.load())
                abandonPending(mBaseRing);  // no new base thread will come
            throw;
        }
        handOff->done.store(true);
    }
    abandonPending(mBaseRing);
}

bool OVApp::handToBaseThread(OVBaseHandOff* handOff)
{
    if (!handOff)
        return false;
    while (gIsRunningInd.load()) {
        if (mBaseRing.put(handOff)) {
            // A loop that ended between the test and the put no longer
            // serves the ring: nobody would set the flag.
            if (!gIsRunningInd.load())
                abandonPending(mBaseRing);
            return true;
        }
        pause2ms();  // full: never overwrite a waiting hand-off
    }
    return false;
}

std::string OVApp::pauseAPI()
{
    gPauseAPI.store(true);
    return OVRsuccess;
}

std::string OVApp::resumeAPI()
{
    gPauseAPI.store(false);
    return OVRsuccess;
}

std::string OVApp::APIPaused() { return gPauseAPI.load() ? "true" : "false"; }

void* startAPIBaseThread(void* arg)
{
    try {
        gApp.APIBaseThreadLoop(0);
    } catch (const std::exception& error) {
        if (gTrace.beginLine(3))
            gTrace << "startAPIBaseThread"
                   << " "
                   << "EXCEPTION!!!!! " << error.what() << std::endl;
    } catch (...) {
        if (gTrace.beginLine(3))
            gTrace << "startAPIBaseThread"
                   << " "
                   << "EXCEPTION!!!!! "
                   << "unknown exception" << std::endl;
    }
    return arg;
}

void* startAndMonitorBaseThread(void* arg)
{
    pthread_detach(pthread_self());
    while (gIsRunningInd.load()) {
        pthread_t base;
        if (pthread_create(&base, nullptr, startAPIBaseThread, nullptr) != 0) {
            PELKSocket::takeABreak(
                0, OVBaseHandOffPolls::idleWaitUs.load());  // no spin while threads are short
            continue;
        }
        pthread_join(base, nullptr);
    }
    // A base thread that threw just before the stop left its ring to no
    // successor: end what is still queued there.
    abandonPending(gApp.mBaseRing);
    return arg;
}
