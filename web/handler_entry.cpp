#include "web/handler_entry.h"

#include <pthread.h>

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
    // Named as the other threads are, so a profile tells them apart.
    pthread_setname_np(pthread_self(), "ov-conn");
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
