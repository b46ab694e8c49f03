#include "app/app.h"

#include "app/app_globals.h"
#include "app/app_seams.h"
#include "foundation/clock.h"

namespace {

// The layers below reach the application through its entries from the
// moment it exists.
OVApp& makeApp()
{
    OVApp& app = *new OVApp();
    ovInstallAppEntries();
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
