// OVHandler: what serves a parsed request, and the stop command "/die".
// "/shutdownIfRequired" is in handler_fastshutdown.cpp.
#include "foundation/trace.h"
#include "net/run_flag.h"
#include "web/handler.h"
#include "web/handler_stop.h"
#include "web/loopback_guard.h"

bool OVHandler::processQuery()
{
    if (!parseQueryHeader())
        return false;
    if (gTrace.beginLine(4))
        gTrace << "processQuery"
               << " " << requestPath << std::endl;
    // Before anything runs: a refused request changes nothing.
    switch (ovCheckLoopbackRequest(headerLines, ovIsCommandPath(requestPath),
                                   OVListeningPorts::current())) {
    case OVGuardVerdict::pass: break;
    case OVGuardVerdict::hostNotAllowed:
        respondInvalidQuery("Host not allowed.", 403);
        return false;
    case OVGuardVerdict::crossSite:
        respondInvalidQuery("Cross-site request refused.", 403);
        return false;
    }
    if (const auto command = commandTable.find(requestPath); command != commandTable.end())
        return (this->*(command->second))();
    if (requestPath == "/die") {
        die();
        return false;
    }
    if (requestPath == "/shutdownIfRequired") {
        fastshutdown();
        return true;
    }
    return getFile();
}

void OVHandler::die()
{
    gIsRunningInd.store(0);
    ovHandlerPause(1);
    ovHandlerEnd(0);
}
