// OVHandler: what serves a parsed request, and the stop command "/die".
// "/shutdownIfRequired" is in handler_fastshutdown.cpp.
#include "app/app.h"
#include "foundation/trace.h"
#include "net/run_flag.h"
#include "web/handler.h"
#include "web/handler_stop.h"
#include "web/loopback_guard.h"

bool OVHandler::processQuery()
{
    if (!parseQueryHeader())
        return false;
    // One look-up of the path serves the guard and the dispatch.
    const auto command = commandTable.find(requestPath);
    const bool isCommand = command != commandTable.end() || ovIsCommandPath(requestPath);
    // Before anything runs: a refused request changes nothing.
    const OVGuardVerdict verdict =
        ovCheckLoopbackRequest(headerLines, isCommand, OVListeningPorts::current());
    if (verdict != OVGuardVerdict::pass) {
        if (gTrace.beginLine(4))
            gTrace << "processQuery"
                   << " refused " << requestPath << std::endl;
        respondInvalidQuery(verdict == OVGuardVerdict::hostNotAllowed
                                ? "Host not allowed."
                                : "Cross-site request refused.",
                            403);
        return false;
    }
    if (gTrace.beginLine(4))
        gTrace << "processQuery"
               << " " << requestPath << std::endl;
    if (command != commandTable.end())
        return (this->*(command->second))();
    if (requestPath == "/die") {
        die();
        return false;
    }
    if (requestPath == "/shutdownIfRequired") {
        fastshutdown();
        return true;
    }
    if (requestPath == "/login")
        return runInOtherThread();
    if (needsSessionOnBaseThread(requestPath)) {
        if (gApp.isLoggingOut() || gApp.isLoggedOut())
            return false;
        return runInOtherThread();
    }
    return getFile();
}

void OVHandler::die()
{
    gIsRunningInd.store(0);
    ovHandlerPause(1);
    ovHandlerEnd(0);
}
