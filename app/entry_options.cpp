// The command line and the base-port setting.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app_log.h"
#include "app/entry.h"
#include "foundation/conversions.h"
#include "foundation/trace.h"
#include "market/market_services.h"

namespace {

constexpr int kDefaultPort = 9080;
constexpr int kHighestBasePort = 65535 - 5;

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
    const char* value = std::getenv("OVSRV_BASE_PORT");
    if (!value || !*value)
        return true;
    char* end = nullptr;
    const long port = std::strtol(value, &end, 10);
    if (*end != '\0' || port < 1 || port > kHighestBasePort) {
        std::fprintf(stderr, "OVSRV_BASE_PORT=%s is not a port from 1 to %d; using %d.\n", value,
                     kHighestBasePort, kDefaultPort);
        std::fflush(stderr);
        return false;
    }
    gBasePort = static_cast<int>(port);
    gListenPort = static_cast<int>(port);
    return true;
}

int parseCommandLine(int argc, char** argv)
{
    const std::string usage = usageText(argc > 0 ? argv[0] : nullptr);
    int traceLevel = 0;
    std::string traceFile;
    bool haveTraceFile = false;
    optind = 1;
    int option;
    while ((option = getopt(argc, argv, "hvsp:t:T:")) != -1) {
        switch (option) {
        case 'h':
            std::fputs(usage.c_str(), stdout);
            std::fflush(stdout);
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
