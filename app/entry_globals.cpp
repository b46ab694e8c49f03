// Process-wide state of the program entry; never destroyed.
#include <sys/utsname.h>

#include "app/app.h"
#include "app/entry.h"
#include "foundation/clock.h"
#include "foundation/text.h"
#include "net/run_flag.h"

// Holds the listening ports, the rotation time with its lock, and the operating-system tag that
// getOSName derives from uname.
int gListenPort = 9080;
int gBasePort = 9080;
int gTotalPorts = 5;
time_t gPortTime = pelkClock::now();
PELKMutex gPortMutex;
std::string& gOSName = *new std::string();

// The tag order decides, not the text order: a version naming Ubuntu wins over a release naming
// fedora. With no match the answer is "osx".
std::string ovOSTag(const std::string& system, const std::string& release,
                    const std::string& version)
{
    const std::string texts[] = {ToLower(system), ToLower(release), ToLower(version)};
    for (const char* tag : {"ubuntu", "fedora", "suse"}) {
        for (const std::string& text : texts) {
            if (text.find(tag) != std::string::npos)
                return tag;
        }
    }
    return "osx";
}

void getOSName()
{
    utsname names{};
    if (uname(&names) != 0) {
        // A failed uname leaves no names to search, so the fallback tag is set directly.
        gOSName = "osx";
        return;
    }
    gOSName = ovOSTag(names.sysname, names.release, names.version);
}

bool isRunning() { return gIsRunningInd.load() != 0; }

OVApp* getApp() { return &gApp; }
