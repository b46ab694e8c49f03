// OVApp::startup: what the program entry runs once before any listener.
#include <unistd.h>

#include <exception>

#include "app/app.h"
#include "app/app_paths.h"
#include "exchange/legacy_throttle.h"
#include "foundation/timetext.h"
#include "sim/simulator.h"

bool OVApp::startup()
{
    calculateUTCOffset();
    simulator::instance();  // installs the training order entries

    gDataBasePath = appDataPath();  // also reads the version text
    myDocumentsDataPath();
    installPath();

    // Request logs of earlier runs; nothing here writes them any more.
    try {
        for (const char* name : {"SENT.log", "RECV.log", "TEST.log"}) {
            const std::string path = installPath() + name;
            if (fileExists(path))
                ::unlink(path.c_str());
        }
    } catch (const std::exception&) {
        // A failed removal never stops the start.
    }

    gWebBasePath = appDataPath() + "htdocs/";
    gThrottle.loadDefaultThrottle();
    loadSounds();
    playSuspend(true);  // the start signal
    return true;
}
