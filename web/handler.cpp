// OVHandler: construction and the read loop.
#include "web/handler.h"

#include <cstdint>

#include "foundation/conversions.h"
#include "foundation/timetext.h"
#include "foundation/trace.h"

namespace {

constexpr char kBlankLine[] = "\r\n\r\n";
// At the start of a header line: the text inside another header's value
// (a cookie that any page on 127.0.0.1 may set) declares nothing.
constexpr char kContentLength[] = "\r\nContent-Length: ";

}  // namespace

OVHandler::OVHandler(int descriptor)
    : PELKSocket(descriptor),
      commandTable(ovCommandTable())
{
}

OVHandler::~OVHandler() = default;

bool OVHandler::requestComplete(bool& refused)
{
    refused = false;
    const size_t blank = requestBuffer.find(kBlankLine);
    // A header block of exactly the bound may still lack 3 bytes of its end.
    if (blank == std::string::npos && requestBuffer.size() < kMaxHeaderBytes + 4)
        return false;
    if (blank == std::string::npos || blank > kMaxHeaderBytes) {
        respondInvalidQuery("Request header too large.", 431);
        refused = true;
        return false;
    }
    // The declared length is read from the header block's own lines only: a
    // body, a pipelined request or a header value that mentions one must not
    // hold this request back.
    const size_t headerEnd = blank + 4;
    long declared = 0;
    const size_t length = requestBuffer.find(kContentLength);
    if (length != std::string::npos && length < blank)
        declared = AsLong(requestBuffer.c_str() + length + sizeof kContentLength - 1);
    if (declared <= 0)
        return true;
    // AsLong saturates, so a length past 32 bits is over the bound too.
    if (static_cast<unsigned long>(declared) > kMaxRequestBytes - headerEnd) {
        respondInvalidQuery("Request too large.", 413);
        refused = true;
        return false;
    }
    return requestBuffer.size() >= headerEnd + static_cast<size_t>(declared);
}

void OVHandler::run()
{
    std::string chunk;
    for (;;) {
        *this >> chunk;
        if (chunk.empty())
            break;
        requestBuffer += chunk;
        bool refused = false;
        if (!requestComplete(refused)) {
            if (refused)
                break;
            continue;
        }
        const int64_t started = timeNowInMilliseconds();
        if (!processQuery())
            break;
        if (gTrace.beginLine(5))
            gTrace << "run"
                   << " "
                   << "processQuery took " << (timeNowInMilliseconds() - started) << "ms."
                   << std::endl;
        requestBuffer.clear();
    }
    takeABreak(0, 200);
}
