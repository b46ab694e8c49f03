#include "app/app.h"

#include "app/app_globals.h"
#include "foundation/clock.h"

OVApp& gApp = *new OVApp();

OVApp::OVApp()
{
    setLoggingOut(false);
    gStartupTime.store(pelkClock::now());
}

// Stops no thread, frees no market: the members go, nothing else.
OVApp::~OVApp() = default;
