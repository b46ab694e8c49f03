#include "app/app.h"

#include "app/app_globals.h"
#include "app/app_seams.h"
#include "exchange/betfair_ng.h"
#include "foundation/clock.h"
#include "sim/simulator.h"

namespace {

// The layers below reach the application, the exchange client and the
// simulator through their entries from the moment the application exists:
// every services table is filled before any of them is called.
OVApp& makeApp()
{
    OVApp& app = *new OVApp();
    ovInstallAppEntries();
    pelkBetfairNg::installServices();
    simulator::installServices();
    return app;
}

}  // namespace

OVApp& gApp = makeApp();

OVApp::OVApp()
{
    setLoggingOut(false);
    gStartupTime.store(pelkClock::now());
}

// Stops no thread, frees no market: the members go, nothing else.
OVApp::~OVApp() = default;
