// OVHandler::fastshutdown: "/shutdownIfRequired", the front end's periodic
// question whether the server should restart.
#include "app/app.h"
#include "web/handler.h"
#include "web/handler_stop.h"
#include "foundation/ovr_reply.h"

namespace {

std::string shutdownReply(bool required)
{
    return required ? ovFixedReply<0, "", "<shutdownRequired>1</shutdownRequired>">
                    : ovFixedReply<0, "", "<shutdownRequired>0</shutdownRequired>">;
}

}  // namespace

void OVHandler::fastshutdown()
{
    if (!gApp.needsRestart()) {
        respondHTTP(200, "Success", "text/xml", shutdownReply(false));
        return;
    }
    gApp.logout();  // its reply is not passed on
    respondHTTP(200, "Success", "text/xml", shutdownReply(true));
    ovHandlerPause(1);
    ovHandlerEnd(0);
}
