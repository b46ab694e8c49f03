// OVHandler: the request object's own reply forms. Texts go into the OVR
// body as they are, never escaped: the front end reads them that way.
#include "foundation/ovr_reply.h"
#include "web/handler.h"

void OVHandler::respondInvalidQuery(const std::string& message, int code)
{
    respondHTTP(code, message.empty() ? "Unrecognized query." : message, "text/xml",
                ovReply(code, message));
}

void OVHandler::respondWithError(const std::string& payload, const std::string& errorText, int code)
{
    respondHTTP(code, "Success", "text/xml", ovReply(code, errorText, payload));
}

void OVHandler::respondSuccess()
{
    respondHTTP(200, "Success", "text/xml", ovFixedReply<0, "Success">);
}
