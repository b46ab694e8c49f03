#pragma once
// The launcher's one-request HTTP client to the local server, and the two
// ways it reads a "/getStatus" reply. Every request uses a connection of
// its own and blocks its caller until the reply is read, the request fails
// or a time-out passes; none is kept.
#include <chrono>
#include <string>

// The server's address: 127.0.0.1 and port 9080, or the port of
// OVSRV_BASE_PORT, the test-only setting that `ovsrv` reads too (it moves
// the server's ports; a value that is no port from 1 to 65530 is refused
// with a line on standard error, as the server refuses it). Read once.
int launcherServerPort();
std::string launcherServerAddress();  // "127.0.0.1:<port>"
std::string launcherServerUrl();      // "http://127.0.0.1:<port>"

struct LauncherRequestTimeouts {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds reply{5000};  // from the request sent to the body's end
};

// The time-outs of one request path: "/logoff" and "/shutdown" answer only
// once a logout has joined the server's workers, so they get 30 s.
LauncherRequestTimeouts launcherTimeoutsFor(const std::string& path);

struct LauncherReply {
    enum class Outcome {
        Answered,  // an HTTP reply came; `body` holds its body (possibly empty)
        Refused,   // nothing listens there
        TimedOut,  // no connection or no complete reply within the time-outs
        Failed     // reset, closed without a reply, or not an HTTP reply
    };
    Outcome outcome = Outcome::Failed;
    int status = 0;      // the HTTP status when answered
    std::string body;    // the body when answered; "" otherwise
    std::string reason;  // what went wrong, for messages; "" when answered
};

// Bodies longer than this are cut here: no server reply comes near it, and
// another program on the port must not fill the launcher's memory.
inline constexpr size_t kLauncherMaxBody = 1 << 20;

// One GET of `path` (absolute, no query) on 127.0.0.1:`port`.
LauncherReply launcherRequest(int port, const std::string& path,
                              const LauncherRequestTimeouts& timeouts);

// The reply body of one GET of `path` to the server, or "" when the request
// failed on the network or timed out. The reply's status is not examined.
std::string httpGet(const std::string& path);

// A status reply means a running server when it is not empty, and a
// logged-in one when it holds "LoggedIn=true" (exactly, with case).
bool launcherReplyRunning(const std::string& body);
bool launcherReplyLoggedIn(const std::string& body);

// The first line of a reply body (or any outside text) as it may be shown
// on a terminal: control characters become '?', a long line is cut.
std::string launcherReplyLine(const std::string& body);
