// The place, update and cancel loops: their rings are sent by short-lived
// threads of the trading engine, so a pass only shows the slot alive.
#include <memory>

#include "app/app.h"
#include "app/workers.h"
#include "exchange/betfair_ng.h"
#include "net/socket.h"

namespace {

constexpr int kPassPauseUs = 300'000;
constexpr int kExitPauseUs = 54'000;

void heartbeatLoop(int slot)
{
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    while (sessionLive(*client)) {
        raiseHeartbeat(slot);
        PELKSocket::takeABreak(0, kPassPauseUs);
    }
    PELKSocket::takeABreak(0, kExitPauseUs);
}

}  // namespace

void OVApp::APIPlaceBetsLoop(int slot) { heartbeatLoop(slot); }

void OVApp::APIUpdateBetsLoop(int slot) { heartbeatLoop(slot); }

void OVApp::APICancelBetsLoop(int slot) { heartbeatLoop(slot); }
