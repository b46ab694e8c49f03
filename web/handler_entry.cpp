#include "web/handler_entry.h"

#include <exception>
#include <memory>

#include "app/connection_entry.h"
#include "foundation/trace.h"
#include "web/handler.h"

namespace {

void traceDropped(const char* what)
{
    if (gTrace.beginLine(3))
        gTrace << "startClientHandlerThread"
               << " "
               << "EXCEPTION!!!!! " << what << std::endl;
}

}  // namespace

void ovServeBrowserConnection(int fd, const std::string& clientIP, int port)
{
    // Whatever may throw comes before the socket holds the descriptor: the
    // shared table's first build and the allocation of the object.
    ovCommandTable();
    const std::unique_ptr<OVHandler> handler(new OVHandler(fd));
    try {
        handler->setClientIPAddress(clientIP);
        handler->setClientPort(port);
        handler->run();
    } catch (const std::exception& error) {
        traceDropped(error.what());
    } catch (...) {
        traceDropped("unknown exception");
    }
}

void ovInstallBrowserHandler() { ovConnectionServices::install(ovServeBrowserConnection); }
