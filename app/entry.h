#pragma once
// The server program's entry: command line, signals, the six loopback accept
// loops, the base thread and its monitor, and the orderly end. ovsrvMain is
// the whole program; `main` (web/main/) installs the request handler and
// calls it.
//
// Ports: the main accept loop listens on gListenPort + 5, the five extra ones
// on gBasePort + 0 .. + 4. The environment setting OVSRV_BASE_PORT (tests and
// the launcher's tests only; read once at start, unset: 9080) moves all six:
// it sets both gBasePort and gListenPort. "-p" then moves the main loop alone.
//
// Signals: ovBlockStopSignals blocks SIGINT and SIGTERM in the calling thread
// (and so in every thread it starts); one signal thread takes them with
// sigwait and runs mainhandler there, where printing and reading the clock
// are safe, then wakes the main accept loop.
#include <ctime>
#include <string>

#include "foundation/mutex.h"
#include "net/socket.h"

class OVApp;

extern int gListenPort;  // first port of the rotation range
extern int gBasePort;    // first extra listener; rotated under gPortMutex
extern int gTotalPorts;
extern time_t gPortTime;  // last rotation, under gPortMutex
extern PELKMutex gPortMutex;
extern std::string& gOSName;  // "osx", "ubuntu", "fedora" or "suse"

// One accepted connection handed to its thread.
struct SafetyArrayStruct {
    int fd = -1;
    std::string clientIP;
    int port = 0;  // the accepting port, not the client's
};

// The whole program; returns only when a test replaced the process end.
int ovsrvMain(int argc, char** argv);

// Reads OVSRV_BASE_PORT into gBasePort and gListenPort. A value that is not
// a port from 1 to 65530 is refused with a line on standard error (false).
bool ovReadBasePortSetting();

// 1 when "-h" was given (usage printed), else 0.
int parseCommandLine(int argc, char** argv);

// Signals.
int regHand(int signalNumber, void (*handler)(int));
void mainhandler(int signalNumber);
// Async-signal-safe: does nothing. What main installs for the stop signals
// (they stay blocked; the signal thread takes them).
void ovEmptySignalHandler(int signalNumber);
void ovBlockStopSignals();
// Starts the detached thread that takes SIGINT and SIGTERM; the caller has
// blocked them (ovBlockStopSignals) in every thread first.
bool ovStartSignalThread();

// The operating-system tag of the three uname texts, and its setter.
std::string ovOSTag(const std::string& system, const std::string& release,
                    const std::string& version);
void getOSName();

bool isRunning();
OVApp* getApp();

// Listens on 127.0.0.1:port and logs it; when the port cannot be listened
// on (port 0 included) logs the critical line and writes it with the reason
// on standard error, and returns false.
bool ovListenOn(PELKSocket& listener, int port);
// Accepts on a listening socket until the run flag is cleared. `wakeable`:
// the signal thread may interrupt this thread's waits (the main loop).
void ovAcceptLoop(PELKSocket& listener, int port, bool wakeable);
// Both: returns at once when the port cannot be listened on.
void clientWaitLoop(int port, bool wakeable = false);

// A bound listener handed to its accept loop's thread; never destroyed.
struct OVListenerSlot {
    PELKSocket listener;
    int port = 0;
};

// Thread entries.
void* startExtraPorts(void* listenerSlot);  // an OVListenerSlot
void* startAndMonitorBaseThread(void* arg);
void* startAPIBaseThread(void* arg);
void* startClientHandlerThread(void* slot);
// Starts a detached connection thread on its own copy of the slot; when the
// thread cannot start, or pelkServerLimits' connection cap is reached,
// closes the descriptor and traces it.
void ovStartConnectionThread(const SafetyArrayStruct& slot);
