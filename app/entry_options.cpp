// The command line and the base-port setting.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/app_log.h"
#include "app/entry.h"
#include "foundation/conversions.h"
#include "foundation/env_setting.h"
#include "foundation/trace.h"
#include "market/market_services.h"

namespace {

// Turns the base-port setting and the command line into process-wide settings. ovsrvMain reads the
// base port first, so a later "-p" replaces gListenPort and leaves gBasePort alone. Parsing either
// prints the usage and returns 1, or starts the trace, prints the start text and returns 0.
std::string usageText(const char* program)
{
    const std::string path = program ? program : "";
    return "\nusage: " + path
           + " [-h] [-p port] [-A AuditPath] [-L LogPath]\n"
             "-h             - simple help, this text.\n"
             "-p port        - server listening port (default 9080).\n"
             "-t traceLevel  - (0-5) 0=none, (default 0).\n"
             "-T traceFile   - default "
           + gTrace.getTraceFile() + "\n";
}

}  // namespace

bool ovReadBasePortSetting()
{
    bool refused = false;
    if (const std::optional<int> port = readBasePortSetting(refused)) {
        // With 9100 the extra loops get 9100 to 9104 and the main loop 9105. Without a value both
        // globals keep what they had.
        gBasePort = *port;
        gListenPort = *port;
    }
    return !refused;
}

int parseCommandLine(int argc, char** argv)
{
    // Built before any option is read, so it names the trace file in force before "-T".
    const std::string usage = usageText(argc > 0 ? argv[0] : nullptr);
    int traceLevel = 0;
    std::string traceFile;
    bool haveTraceFile = false;
    // getopt keeps its position in this global; without the reset a second call in one process
    // would not scan from the first argument.
    optind = 1;
    int option;
    while ((option = getopt(argc, argv, "hvsp:t:T:")) != -1) {
        switch (option) {
        case 'h':
            std::fputs(usage.c_str(), stdout);
            std::fflush(stdout);
            // Options after "-h" stay unread and the trace is not initialised.
            return 1;
        case 'v': gVerboseInd.store(true); break;
        case 's': gBetSimulator.store(true); break;
        case 'p': gListenPort = AsInt(optarg); break;
        case 't': traceLevel = AsInt(optarg); break;
        case 'T':
            traceFile = optarg;
            haveTraceFile = true;
            break;
        default: break;  // getopt has said why on standard error
        }
    }
    // Runs after the loop so that "-t" and "-T" work in either order.
    gTrace.init(traceLevel, haveTraceFile ? traceFile.c_str() : nullptr);
    if (gBetSimulator.load()) {
        std::puts("Simulation is ON");
    } else {
        std::puts("Orvello Nova is running.");
        // The first port of the base range, which "-p" leaves in place.
        std::printf("Launch your browser and visit http://127.0.0.1:%d to start trading.\n",
                    gBasePort);
    }
    std::fflush(stdout);
    return 0;
}
