// OVHandler: construction and the read loop.
#include "web/handler.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "foundation/timetext.h"
#include "foundation/trace.h"
#include "net/server_limits.h"
#include "web/request_headers.h"

namespace {

constexpr char kBlankLine[] = "\r\n\r\n";
// How long the close after the last reply waits for the peer's own close,
// reading what it still sends (so the system does not reset the reply).
constexpr int kCloseDrainMilliseconds = 500;

}  // namespace

OVHandler::OVHandler(int descriptor)
    : PELKSocket(descriptor),
      servedConnection(descriptor),
      commandTable(ovCommandTable())
{
}

OVHandler::~OVHandler() = default;

long OVHandler::declaredBodyBytes(std::size_t blank) const
{
    // Read from the header block's own lines only: a body, a pipelined
    // request or a header value that mentions a length must not hold a
    // request back.
    const std::optional<std::string_view> length =
        ovHeaderValue(std::string_view(requestBuffer).substr(0, blank), "Content-Length");
    return length ? AsLong(std::string(*length)) : 0;
}

bool OVHandler::requestComplete(bool& refused, bool& closing)
{
    refused = false;
    closing = false;
    const size_t blank = requestBuffer.find(kBlankLine);
    // A header block of exactly the bound may still lack 3 bytes of its end.
    if (blank == std::string::npos && requestBuffer.size() < kMaxHeaderBytes + 4)
        return false;
    if (blank == std::string::npos || blank > kMaxHeaderBytes) {
        respondInvalidQuery("Request header too large.", 431);
        refused = true;
        return false;
    }
    // Only a declared length frames a body here: a chunked body's framing
    // would be read as parameters or as a request of its own. Both lines,
    // and whether the client asks to close, are looked for in one pass over
    // the head.
    constexpr std::string_view kFraming[] = {"Transfer-Encoding", "Content-Length", "Connection"};
    std::optional<std::string_view> framing[3];
    ovHeaderValues(std::string_view(requestBuffer).substr(0, blank), kFraming, framing, 3);
    if (framing[0]) {
        respondInvalidQuery("Length required.", 411);
        refused = true;
        return false;
    }
    const size_t headerEnd = blank + 4;
    const long declared = framing[1] ? AsLong(std::string(*framing[1])) : 0;
    closing = ovConnectionValueAsksToClose(framing[2]);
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

bool OVHandler::holdNewBytes(std::size_t bytes)
{
    if (requestBudget.take(bytes))
        return true;
    // A whole head that declares no body (a bet, a poll) waits for nothing
    // more and is served at once: uploads filling the bound cannot starve it.
    const size_t blank = requestBuffer.find(kBlankLine);
    if (blank != std::string::npos && blank <= kMaxHeaderBytes && declaredBodyBytes(blank) <= 0)
        return true;
    if (gTrace.beginLine(3))
        gTrace << "run"
               << " unfinished requests hold " << OVRequestBudget::total() << " bytes; closing"
               << std::endl;
    respondInvalidQuery("Server busy.", 503);
    return false;
}

int OVHandler::readWaitSeconds(int idleSeconds, int64_t requestStartMs) const
{
    if (requestBuffer.empty())
        return idleSeconds;
    const int64_t left = requestStartMs + pelkServerLimits::current().requestSeconds * int64_t{1000}
                         - pelkClock::monotonicMilliseconds();
    if (left <= 0)
        return 0;
    const int64_t seconds = (left + 999) / 1000;
    return seconds < idleSeconds ? static_cast<int>(seconds) : idleSeconds;
}

void OVHandler::endRequest()
{
    requestBuffer.clear();
    // A large request's buffer is not kept for the small ones that follow.
    if (requestBuffer.capacity() > kMaxHeaderBytes)
        requestBuffer.shrink_to_fit();
    requestBudget.release();
}

void OVHandler::run()
{
    const int idleSeconds = getTimeout();
    int64_t requestStartMs = 0;
    for (;;) {
        // A request's head and body have one deadline from its first byte,
        // however slowly they trickle in.
        const int wait = readWaitSeconds(idleSeconds, requestStartMs);
        if (wait == 0) {
            if (gTrace.beginLine(4))
                gTrace << "run"
                       << " request not complete at its deadline; closing" << std::endl;
            respondInvalidQuery("Request timed out.", 408);
            break;
        }
        setTimeout(wait);
        const size_t held = requestBuffer.size();
        readAppend(requestBuffer);
        const size_t got = requestBuffer.size() - held;
        if (got == 0)
            break;
        if (held == 0)
            requestStartMs = pelkClock::monotonicMilliseconds();
        if (!holdNewBytes(got))
            break;
        bool refused = false;
        bool closing = false;
        if (!requestComplete(refused, closing)) {
            if (refused)
                break;
            continue;
        }
        setTimeout(idleSeconds);
        servedConnection.serving();
        // A client that asks to close gets its reply, then the close.
        setKeepAlive(!closing);
        // The calendar clock is read only for the trace line that shows it.
        const bool timed = LWTrace::passes(5);
        const int64_t started = timed ? timeNowInMilliseconds() : 0;
        if (!processQuery())
            break;
        if (timed && gTrace.beginLine(5))
            gTrace << "run"
                   << " "
                   << "processQuery took " << (timeNowInMilliseconds() - started) << "ms."
                   << std::endl;
        endRequest();
        if (closing)
            break;
        servedConnection.waiting();
    }
    endRequest();
    if (const int pause = closePauseUs.load(); pause > 0)
        takeABreak(0, pause);  // takes a break of its own for 0
    servedConnection.leave();  // before the descriptor's number can be reused
    closeGracefully(kCloseDrainMilliseconds);
}
