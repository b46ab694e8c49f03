// The loopback accept loops.
#include <array>
#include <cstdio>
#include <exception>

#include "app/app.h"
#include "app/entry.h"
#include "app/entry_wake.h"
#include "app/app_log.h"
#include "foundation/conversions.h"
#include "foundation/trace.h"
#include "net/run_flag.h"
#include "net/socket.h"

namespace {

constexpr std::size_t kRingSlots = 500;

}  // namespace

bool ovListenOn(PELKSocket& listener, int port)
{
    // Port 0 would bind a port of the system's choosing.
    if (port > 0 && listener.listen(port, true) != -1) {
        OVApp::log("Info: Successfully listening for clients on port " + AsString(port));
        return true;
    }
    const std::string line =
        "Critical error: Port " + AsString(port) + " is unavailable for this application.";
    OVApp::log(line);
    // The banner already said "running": standard error says which port and
    // why, for the user and for the launcher's report.
    const std::string reason =
        port > 0 ? listener.getErrorString() : std::string("not a port from 1 to 65535");
    std::fprintf(stderr, "%s %s.\n", line.c_str(), reason.c_str());
    std::fflush(stderr);
    return false;
}

void ovAcceptLoop(PELKSocket& listener, int port, bool wakeable)
{
    // The ring of the accepted connections; each thread gets its own copy of
    // its slot, so the wrap after 500 accepts cannot change what it serves.
    std::array<SafetyArrayStruct, kRingSlots> ring;
    std::size_t i = 0;
    const ovWakeScope wake(wakeable);
    while (isRunning()) {
        const int fd = listener.waitAcceptClient();
        if (fd == -1)
            continue;
        if (!isRunning()) {
            PELKSocket drop(fd);
            break;
        }
        ring[i] = SafetyArrayStruct{fd, listener.getClientIPAddress(), port};
        ovStartConnectionThread(ring[i]);
        i = i + 1 == kRingSlots ? 0 : i + 1;
    }
    if (gVerboseInd.load()) {
        std::printf("Client services terminating on port %d\n", port);
        std::fflush(stdout);
    }
}

void clientWaitLoop(int port, bool wakeable)
{
    PELKSocket listener;
    if (ovListenOn(listener, port))
        ovAcceptLoop(listener, port, wakeable);
}

void* startExtraPorts(void* arg)
{
    pthread_detach(pthread_self());
    try {
        auto* slot = static_cast<OVListenerSlot*>(arg);
        ovAcceptLoop(slot->listener, slot->port, false);
    } catch (const std::exception& error) {
        if (gTrace.beginLine(3))
            gTrace << "startExtraPorts"
                   << " "
                   << "EXCEPTION!!!!! " << error.what() << std::endl;
    }
    return arg;
}
