// OVHandler: the request object's own reply forms. Texts go into the OVR
// body as they are, never escaped: the front end reads them that way.
#include "foundation/conversions.h"
#include "web/handler.h"

namespace {

std::string envelope(int code, const std::string& errorText, const std::string& payload)
{
    return "<OVR><ErrorCode>" + AsString(code, 10) + "</ErrorCode><ErrorText>" + errorText
           + "</ErrorText>" + payload + "</OVR>";
}

}  // namespace

void OVHandler::respondInvalidQuery(const std::string& message, int code)
{
    respondHTTP(code, message.empty() ? "Unrecognized query." : message, "text/xml",
                envelope(code, message, ""));
}

void OVHandler::respondWithError(const std::string& payload, const std::string& errorText, int code)
{
    respondHTTP(code, "Success", "text/xml", envelope(code, errorText, payload));
}

void OVHandler::respondSuccess()
{
    respondHTTP(200, "Success", "text/xml",
                "<OVR><ErrorCode>0</ErrorCode><ErrorText>Success</ErrorText></OVR>");
}
