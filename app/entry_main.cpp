// The server program, in start-up order.
#include <pthread.h>
#include <time.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <exception>

#include "app/app.h"
#include "app/app_globals.h"
#include "app/app_log.h"
#include "app/app_paths.h"
#include "app/connection_entry.h"
#include "app/entry.h"
#include "foundation/trace.h"
#include "net/process_end.h"
#include "net/run_flag.h"
#include "net/server_limits.h"
#include "net/tls_init.h"
#include "storage/sqlite.h"

namespace {

// The audit log's end. Each line is one write under the log's lock, which
// is the process-wide base lock: wait a little for a line in progress, never
// for a holder that is stuck elsewhere (the end must not hang).
void endAuditLog()
{
    PELKBaseMutex& lock = *PELKBaseMutex::instance();
    for (int i = 0; i < 100; ++i) {
        if (lock.tryLock()) {
            lock.unlock();
            return;
        }
        timespec pause{0, 5'000'000L};
        nanosleep(&pause, nullptr);
    }
}

void startDetached(void* (*entry)(void*), void* arg)
{
    pthread_t thread;
    pthread_create(&thread, nullptr, entry, arg);  // each entry detaches itself
}

}  // namespace

int ovsrvMain(int argc, char** argv)
{
    // Before any thread: every thread inherits the mask, so only the signal
    // thread ever takes a stop signal.
    ovBlockStopSignals();
    pelkSetProcessEndHook(endAuditLog);
    ovReadBasePortSetting();
    pelkServerLimits::readEnvironment();
    LWTrace::readRotationSetting();
    pelkSqlite::readBusyWaitSetting();

    if (parseCommandLine(argc, argv) == 1) {
        OVApp::log("Critical error: Invalid startup parameters. Application terminating!");
        pelkEndProcess(0);
        return 0;
    }

    regHand(SIGINT, ovEmptySignalHandler);
    regHand(SIGTERM, ovEmptySignalHandler);
    regHand(SIGKILL, ovEmptySignalHandler);  // refused by the system
    pelkIgnoreBrokenPipe();
    ovStartSignalThread();

    getOSName();
    OVApp::log("Info: Initialising cryptographic systems.");
    gDataBasePath = OVApp::appDataPath();
    OVApp::myDocumentsDataPath();
    OVApp::installPath();
    gWebBasePath = OVApp::appDataPath() + "htdocs/";
    qkCrypto::instance(1);
    gApp.startup();
    ovInstallServices();

    startDetached(startAndMonitorBaseThread, nullptr);
    OVApp::log("Info: Preparing to listen for browser connections.");
    // Every port is bound before any is served: a port that cannot be had
    // ends the program with its reason, never a server that runs without it.
    // Slot 5 is the main loop's; the detached loops use theirs to the end.
    auto* slots = new OVListenerSlot[6];
    slots[5].port = gListenPort > INT_MAX - 5 ? -1 : gListenPort + 5;  // "-p" takes any int
    for (int i = 0; i < 5; ++i)
        slots[i].port = gBasePort + i;
    for (const int i : {5, 0, 1, 2, 3, 4}) {
        if (!ovListenOn(slots[i].listener, slots[i].port)) {
            OVApp::log("Warning: Application terminating!");
            OVApp::log("Orvello ... bye!", true);
            pelkEndProcess(1);
            return 1;
        }
    }
    for (int i = 0; i < 5; ++i)
        startDetached(startExtraPorts, &slots[i]);
    try {
        ovAcceptLoop(slots[5].listener, slots[5].port, true);
    } catch (const std::exception& error) {
        if (gTrace.beginLine(3))
            gTrace << "main"
                   << " "
                   << "EXCEPTION!!!!! " << error.what() << std::endl;
    }

    OVApp::log("Warning: Application terminating!");
    OVApp::log("Orvello ... bye!", true);
    pelkEndProcess(0);
    return 0;
}
